#include "board/board_discovery.hpp"

#include <gtest/gtest.h>

#include "fake_hid.hpp"

namespace usbio2 {
namespace {

using testing::FakeDevice;
using testing::FakeHidLayer;

std::vector<std::string> paths(const BoardList& list) {
    std::vector<std::string> result;
    for (const BoardEntry& entry : list) {
        result.push_back(entry.devicePath.string());
    }
    return result;
}

TEST(FindBoards, NoInterfacesGivesAnEmptyList) {
    FakeHidLayer hid;
    BoardList list;
    EXPECT_EQ(findBoards(hid, list), 0);
    EXPECT_TRUE(list.empty());
}

class FindBoardsAmongDecoys : public ::testing::TestWithParam<bool> {};

// Whether or not the layer honours the filter, only boards are listed, both
// products alike, in the layer's order.
TEST_P(FindBoardsAmongDecoys, KeepsBothProductsInOrderAndDropsOthers) {
    FakeHidLayer hid;
    hid.ignoreFilter = GetParam();
    hid.addDevice("mouse", 0x046D, 0xC077);
    hid.addBoard("b21", 0x0121);
    hid.addDevice("other-product", 0x1352, 0x0122);
    hid.addDevice("other-vendor", 0x1353, 0x0120);
    hid.addBoard("b20", 0x0120);

    BoardList list;
    EXPECT_EQ(findBoards(hid, list), 2);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"b21", "b20"}));
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"list"}));
}

INSTANTIATE_TEST_SUITE_P(Filter, FindBoardsAmongDecoys, ::testing::Bool());

// Boards wired by port keep their index however they were plugged in: the
// layer lists them in node order, which follows plug order.
TEST(FindBoards, OrdersBoardsByUsbPlaceAndPutsTheOthersAfterInLayerOrder) {
    FakeHidLayer hid;
    hid.addBoard("uhid-a").usbInterface = "";
    hid.addBoard("bus3").usbInterface = "3-1:1.0";
    hid.addBoard("bus1-port10").usbInterface = "1-1.10:1.0";
    hid.addDevice("mouse", 0x046D, 0xC077).usbInterface = "1-1.1:1.0";
    hid.addBoard("bluetooth").usbInterface = "hci0:256";
    hid.addBoard("bus1-port2").usbInterface = "1-1.2:1.0";
    hid.addBoard("uhid-b").usbInterface = "";
    hid.addBoard("bus1-port2-if1").usbInterface = "1-1.2:1.1";

    BoardList list;
    EXPECT_EQ(findBoards(hid, list), 7);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"bus1-port2", "bus1-port2-if1", "bus1-port10",
                                                     "bus3", "uhid-a", "bluetooth", "uhid-b"}));
}

// A board with a keyboard collection besides its own: Windows lists the
// keyboard as an interface of its own with the board's IDs and short
// reports. Only the interface that carries the exchange is counted, so the
// board after it keeps index 1, whether or not the board is held elsewhere.
TEST(FindBoards, ABoardsKeyboardCollectionDoesNotShiftTheNextBoard) {
    for (bool busy : {false, true}) {
        FakeHidLayer hid;
        FakeDevice& board = hid.addBoard("board0");
        if (busy) {
            board.openError = OpenError::busy;
        }
        hid.addBoard("board0-keyboard").listedLengths = ReportLengths{9, 2};
        hid.addBoard("board1");
        BoardList list;
        EXPECT_EQ(findBoards(hid, list), 2) << "busy " << busy;
        EXPECT_EQ(paths(list), (std::vector<std::string>{"board0", "board1"})) << "busy " << busy;
    }
}

struct LengthsCase {
    std::optional<ReportLengths> listed;
    bool counted;
};

void PrintTo(const LengthsCase& c, std::ostream* os) {
    if (c.listed) {
        *os << "input " << c.listed->input << ", output " << c.listed->output;
    } else {
        *os << "lengths unknown";
    }
}

class FindBoardsByLengths : public ::testing::TestWithParam<LengthsCase> {};

// An interface is counted when its reports carry a report-ID byte and 64
// bytes each way. One whose lengths cannot be learned is counted too, so
// that a board never hands its index on for that.
TEST_P(FindBoardsByLengths, CountsInterfacesThatCarryTheExchange) {
    const LengthsCase& c = GetParam();
    FakeHidLayer hid;
    hid.addBoard("candidate").listedLengths = c.listed;
    hid.addBoard("next");
    BoardList list;
    findBoards(hid, list);
    EXPECT_EQ(paths(list), c.counted ? (std::vector<std::string>{"candidate", "next"})
                                     : (std::vector<std::string>{"next"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FindBoardsByLengths,
    ::testing::Values(LengthsCase{ReportLengths{65, 65}, true},
                      LengthsCase{ReportLengths{65, 129}, true},
                      LengthsCase{ReportLengths{129, 65}, true},
                      LengthsCase{ReportLengths{64, 65}, false},
                      LengthsCase{ReportLengths{65, 64}, false},
                      LengthsCase{ReportLengths{9, 2}, false},
                      LengthsCase{ReportLengths{65, 0}, false},
                      LengthsCase{ReportLengths{0, 0}, false},
                      LengthsCase{std::nullopt, true}));

TEST(FindBoards, AsksTheLayerForBoardsOnly) {
    FakeHidLayer hid;
    BoardList list;
    findBoards(hid, list);
    ASSERT_NE(hid.lastFilter, nullptr);
    EXPECT_TRUE(hid.lastFilter(0x1352, 0x0120));
    EXPECT_TRUE(hid.lastFilter(0x1352, 0x0121));
    EXPECT_FALSE(hid.lastFilter(0x1352, 0x0001));
    EXPECT_FALSE(hid.lastFilter(0x046D, 0x0120));
}

TEST(FindBoards, CountsOnlyWhatItAppended) {
    FakeHidLayer hid;
    hid.addBoard("b");
    BoardList list{BoardEntry{"earlier", 0x0120, "earlier"}};
    EXPECT_EQ(findBoards(hid, list), 1);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"earlier", "b"}));
    releaseBoards(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace usbio2
