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
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 0);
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
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 2);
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
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 7);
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
        std::optional<IndexDoubt> doubt;
        EXPECT_EQ(findBoards(hid, list, doubt), 2) << "busy " << busy;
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
// bytes each way. One whose lengths cannot be learned is not, and puts the
// index of the board after it in doubt, as it may or may not be a board.
TEST_P(FindBoardsByLengths, CountsInterfacesThatCarryTheExchange) {
    const LengthsCase& c = GetParam();
    FakeHidLayer hid;
    hid.addBoard("candidate").listedLengths = c.listed;
    hid.addBoard("next");
    BoardList list;
    std::optional<IndexDoubt> doubt;
    findBoards(hid, list, doubt);
    EXPECT_EQ(paths(list), c.counted ? (std::vector<std::string>{"candidate", "next"})
                                     : (std::vector<std::string>{"next"}));
    EXPECT_EQ(doubt.has_value(), !c.listed);
    if (doubt) {
        EXPECT_EQ(doubt->firstIndex, 0u);
        EXPECT_EQ(doubt->kind, ListingDoubt::Kind::device);
        EXPECT_EQ(doubt->what, "candidate");
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FindBoardsByLengths,
                         ::testing::Values(LengthsCase{ReportLengths{65, 65}, true},
                                           LengthsCase{ReportLengths{65, 129}, true},
                                           LengthsCase{ReportLengths{129, 65}, true},
                                           LengthsCase{ReportLengths{64, 65}, false},
                                           LengthsCase{ReportLengths{65, 64}, false},
                                           LengthsCase{ReportLengths{9, 2}, false},
                                           LengthsCase{ReportLengths{65, 0}, false},
                                           LengthsCase{ReportLengths{0, 0}, false},
                                           LengthsCase{std::nullopt, false}));

// An interface in doubt stands where it would stand as a board: boards
// sorted before it keep their indices, the others are in doubt.
TEST(FindBoards, AnInterfaceInDoubtTakesItsPlaceAmongTheBoards) {
    FakeHidLayer hid;
    hid.addBoard("unplaced").usbInterface = "";
    hid.addBoard("bus3").usbInterface = "3-1:1.0";
    FakeDevice& unknown = hid.addBoard("bus2-unknown-lengths");
    unknown.usbInterface = "2-1:1.0";
    unknown.listedLengths = std::optional<ReportLengths>{};
    hid.addBoard("bus1").usbInterface = "1-1:1.0";
    hid.addBoard("bus2-later-unknown-lengths").listedLengths = std::optional<ReportLengths>{};

    BoardList list;
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 3);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"bus1", "bus3", "unplaced"}));
    ASSERT_TRUE(doubt.has_value());
    EXPECT_EQ(doubt->firstIndex, 1u);
    EXPECT_EQ(doubt->what, "bus2-unknown-lengths");
}

struct ListingCutCase {
    const char* name;
    std::size_t listedBefore;
    bool placed;  // the boards have USB places
    std::size_t firstIndex;
};

void PrintTo(const ListingCutCase& c, std::ostream* os) { *os << c.name; }

class FindBoardsAfterACut : public ::testing::TestWithParam<ListingCutCase> {};

// The listing of b0, a mouse, b1 and b2 was cut short after `listedBefore`
// of them. What it missed may come after them in the platform's order, but
// may take any USB place, so every board with a place is in doubt; past the
// last board, more boards may be present than were found.
TEST_P(FindBoardsAfterACut, PutsInDoubtEveryBoardWhatItMissedCouldComeBefore) {
    const ListingCutCase& c = GetParam();
    FakeHidLayer hid;
    hid.ignoreFilter = true;
    hid.addBoard("b0");
    hid.addDevice("mouse", 0x046D, 0xC077);
    hid.addBoard("b1");
    hid.addBoard("b2");
    if (c.placed) {
        hid.device("b0").usbInterface = "1-1:1.0";
        hid.device("b1").usbInterface = "1-2:1.0";
        hid.device("b2").usbInterface = "1-3:1.0";
    }
    hid.listingDoubt = ListingDoubt{ListingDoubt::Kind::listing, "the listing", c.listedBefore};

    BoardList list;
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 3);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"b0", "b1", "b2"}));
    ASSERT_TRUE(doubt.has_value());
    EXPECT_EQ(doubt->firstIndex, c.firstIndex);
    EXPECT_EQ(doubt->kind, ListingDoubt::Kind::listing);
    EXPECT_EQ(doubt->what, "the listing");
}

INSTANTIATE_TEST_SUITE_P(Cuts, FindBoardsAfterACut,
                         ::testing::Values(ListingCutCase{"at the start", 0, false, 0},
                                           ListingCutCase{"after b0", 1, false, 1},
                                           ListingCutCase{"after the mouse", 2, false, 1},
                                           ListingCutCase{"after b1", 3, false, 2},
                                           ListingCutCase{"after all", 4, false, 3},
                                           ListingCutCase{"after all, boards placed", 4, true, 0}));

TEST(FindBoards, AsksTheLayerForBoardsOnly) {
    FakeHidLayer hid;
    BoardList list;
    std::optional<IndexDoubt> doubt;
    findBoards(hid, list, doubt);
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
    std::optional<IndexDoubt> doubt;
    EXPECT_EQ(findBoards(hid, list, doubt), 1);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"earlier", "b"}));
    releaseBoards(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace usbio2
