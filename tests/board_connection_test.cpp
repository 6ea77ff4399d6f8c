/*
 * Tests opening, exchanging with and closing one board through a fake HID layer. The fake logs
 * each call as text in `hid.calls`, serves reads from a queue of reports and runs a clock moved
 * only by timeouts and set costs, so elapsed times compare exactly. The exchange tests check the
 * bytes written, that reports with another tag are dropped, and that a short or failed write or
 * read ends the exchange. They also check that one deadline from the write's start bounds write
 * and reply together. The open tests check that a device no longer matching its listed entry is
 * closed unwritten, and that a held board is closed before another opens.
 */
#include "board/board_connection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "fake_hid.hpp"

namespace usbio2 {
namespace {

using testing::boardReply;
using testing::FakeDevice;
using testing::FakeHidLayer;
using testing::FakeRead;

// Each test gets a fresh fake layer with one board named "board", a closed connection and a zeroed
// reply.
class ExchangeTest : public ::testing::Test {
  protected:
    // The open is checked with EXPECT rather than ASSERT, so a failed open still goes on to the
    // exchange, which then returns false on the closed connection.
    bool openAndExchange(std::int32_t port1 = 5, std::int32_t port2 = 6) {
        EXPECT_TRUE(openBoard(hid, connection, hid.entry("board")));
        return exchange(connection, buildPortCommand(port1, port2), reply);
    }

    FakeHidLayer hid;
    // Declared after `hid` because members are built in declaration order, so the layer exists
    // when the board is added to it.
    FakeDevice& board = hid.addBoard("board");
    BoardConnection connection;
    Reply reply{};
};

TEST_F(ExchangeTest, WritesTheFramedCommandAndTakesTheMatchingReply) {
    board.reads.push_back({ReadStatus::ok, boardReply(0x00)});
    board.reads.front().report[10] = 0x77;
    // Once silent, the board gives nothing beyond the queued report, so the single read in the
    // call log shows that report was taken.
    board.silent = true;

    ASSERT_TRUE(openAndExchange(5, 6));
    ASSERT_EQ(board.written.size(), 1u);
    std::vector<std::uint8_t> expected(kReportSize, 0);
    // Byte 0 is the report ID and stays 0, and the command follows from byte 1. Port1's value 5 is
    // at byte 3 and port2's value 6 is at byte 5, and the rest up to kReportSize is zero padding.
    expected[1] = 0x20, expected[2] = 0x01, expected[3] = 0x05, expected[4] = 0x02,
    expected[5] = 0x06;
    EXPECT_EQ(board.written[0], expected);
    EXPECT_EQ(reply[9], 0x77);  // reply bytes come without the report-ID byte
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open board", "write board", "read board"}));
}

// The queued report's tag 0x05 is not the command's, so it is read and dropped and exchange reads
// again; the second "read board" shows that the wrong tag did not end the exchange.
TEST_F(ExchangeTest, DropsAStaleReportWithAnotherTag) {
    board.reads.push_back({ReadStatus::ok, boardReply(0x05)});
    EXPECT_TRUE(openAndExchange());
    EXPECT_EQ(hid.calls,
              (std::vector<std::string>{"open board", "write board", "read board", "read board"}));
}

TEST_F(ExchangeTest, ShortWriteFailsWithoutReading) {
    // A write that reports 64 bytes, fewer than the report it was given, fails the exchange before
    // any read.
    board.writeResult = std::optional<std::size_t>{64};
    EXPECT_FALSE(openAndExchange());
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open board", "write board"}));
}

TEST_F(ExchangeTest, FailedWriteFailsWithoutReading) {
    // An empty optional makes the write report failure instead of a byte count.
    board.writeResult = std::optional<std::size_t>{};
    EXPECT_FALSE(openAndExchange());
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open board", "write board"}));
}

TEST_F(ExchangeTest, FailedReadEndsTheExchange) {
    board.reads.push_back({ReadStatus::failed, {}});
    EXPECT_FALSE(openAndExchange());
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open board", "write board", "read board"}));
}

TEST_F(ExchangeTest, ShortReportEndsTheExchange) {
    // A read that succeeds but yields 64 bytes, one short of a report-ID byte plus 64 data bytes,
    // ends the exchange as a failure.
    board.reads.push_back({ReadStatus::ok, std::vector<std::uint8_t>(64, 0)});
    EXPECT_FALSE(openAndExchange());
}

TEST_F(ExchangeTest, SilentBoardTimesOutAfterTheLimit) {
    board.silent = true;
    const auto start = hid.now();
    EXPECT_FALSE(openAndExchange());
    // The fake clock moves by exactly the timeout a silent read is given, so elapsed time equals
    // the limit rather than merely staying under it.
    EXPECT_EQ(hid.now() - start, kExchangeTimeLimit);
}

// Reports with the wrong tag keep coming: the limit still holds, counted from
// the write, not from the latest report.
TEST_F(ExchangeTest, FloodOfWrongTagsDoesNotExtendTheLimit) {
    // Each read costs 7 ms. Against the 1000 ms limit the deadline cases show, only about 143 of
    // the 1000 wrong reports can be read before time runs out.
    hid.readCost = std::chrono::milliseconds(7);
    for (int i = 0; i < 1000; ++i) {
        board.reads.push_back({ReadStatus::ok, boardReply(0x42)});
    }
    EXPECT_FALSE(openAndExchange());
    // The clock may pass the limit only by the cost of the read under way when the deadline came.
    // A limit restarted by each report would let 1000 reads run to 7000 ms.
    EXPECT_LE(hid.now().time_since_epoch(), kExchangeTimeLimit + hid.readCost);
    // More than 800 reports still queued shows the reads stopped at the deadline instead of
    // draining the queue.
    EXPECT_GT(board.reads.size(), 800u);
}

// The exchange keeps reading past 100 wrong tags and succeeds once a matching report comes within
// the limit.
TEST_F(ExchangeTest, RightTagAfterManyWrongOnesWithinTheLimit) {
    for (int i = 0; i < 100; ++i) {
        board.reads.push_back({ReadStatus::ok, boardReply(0x42)});
    }
    EXPECT_TRUE(openAndExchange());
}

// One deadline scenario: how long the write takes, whether the board takes writes and answers, the
// expected result, the timeouts the fake saw, and the time the exchange took.
struct DeadlineCase {
    const char* name;
    std::chrono::milliseconds writeCost;
    bool takesWrites;
    bool answers;
    bool succeeds;
    std::vector<std::chrono::milliseconds> timeouts;  // given to the write, then each read
    std::chrono::milliseconds elapsed;
};

// Lets gtest name a failing case by its text instead of dumping its bytes.
void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

// Inherits the exchange fixture, so each case starts from the same fresh layer and board.
class DeadlineTest : public ExchangeTest, public ::testing::WithParamInterface<DeadlineCase> {};

// One deadline from the start of the write covers the write and the reply:
// what the write takes, the reply wait loses, and the whole exchange ends
// within the limit unless a write that cannot be cut short overran it.
TEST_P(DeadlineTest, WriteAndReplyShareOneDeadline) {
    const DeadlineCase& c = GetParam();
    board.writeCost = c.writeCost;
    board.takesWrites = c.takesWrites;
    board.silent = !c.answers;
    EXPECT_TRUE(openBoard(hid, connection, hid.entry("board")));
    // Timed from after the open, so only the exchange is measured.
    const auto start = hid.now();
    EXPECT_EQ(exchange(connection, buildPortCommand(1, 2), reply), c.succeeds);
    // Each read gets what the write left of the limit: a 300 ms write leaves 700 ms and a 999 ms
    // write leaves 1 ms. A write ending at or past 1000 ms leaves nothing, so no read is made.
    EXPECT_EQ(board.timeouts, c.timeouts);
    EXPECT_EQ(hid.now() - start, c.elapsed);
}

using std::chrono::milliseconds;

// In "write never taken", the exchange ends after the write's own 1000 ms timeout with no read,
// even though the board would answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeadlineTest,
    ::testing::Values(DeadlineCase{"quick write, silent board",
                                   milliseconds(0),
                                   true,
                                   false,
                                   false,
                                   {milliseconds(1000), milliseconds(1000)},
                                   milliseconds(1000)},
                      DeadlineCase{"slow write, silent board",
                                   milliseconds(300),
                                   true,
                                   false,
                                   false,
                                   {milliseconds(1000), milliseconds(700)},
                                   milliseconds(1000)},
                      DeadlineCase{"slow write, answer",
                                   milliseconds(300),
                                   true,
                                   true,
                                   true,
                                   {milliseconds(1000), milliseconds(700)},
                                   milliseconds(301)},
                      DeadlineCase{"write never taken",
                                   milliseconds(0),
                                   false,
                                   true,
                                   false,
                                   {milliseconds(1000)},
                                   milliseconds(1000)},
                      DeadlineCase{"write ends just in time",
                                   milliseconds(999),
                                   true,
                                   true,
                                   true,
                                   {milliseconds(1000), milliseconds(1)},
                                   milliseconds(1000)},
                      DeadlineCase{"write ends at the deadline",
                                   milliseconds(1000),
                                   true,
                                   true,
                                   false,
                                   {milliseconds(1000)},
                                   milliseconds(1000)},
                      // A Linux USB board that takes no report: the kernel ends the write
                      // after its own 5 s, and no read follows.
                      DeadlineCase{"write overruns the deadline",
                                   milliseconds(5000),
                                   true,
                                   true,
                                   false,
                                   {milliseconds(1000)},
                                   milliseconds(5000)}),
    [](const ::testing::TestParamInfo<DeadlineCase>& testCase) {
        // Test names must be identifiers, so each character that is not a letter or digit becomes
        // '_'; "slow write, answer" gives "slow_write__answer".
        std::string name = testCase.param.name;
        std::ranges::replace_if(
            name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

// The input and output report lengths the device declares, and whether the exchange is expected to
// write.
struct LengthCase {
    std::size_t input;
    std::size_t output;
    bool sent;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << "input " << c.input << ", output " << c.output;
}

class DeclaredLengthTest : public ExchangeTest, public ::testing::WithParamInterface<LengthCase> {};

// Declared lengths shorter than a report-ID byte and 64 data bytes are never
// written or read past; longer ones are zero-padded.
TEST_P(DeclaredLengthTest, RefusesShortReportsBeforeSending) {
    const LengthCase c = GetParam();
    // Sets the declared lengths; the queued reply is as long as the declared input.
    board.lengths = {c.input, c.output};
    board.reads.push_back({ReadStatus::ok, [&] {
                               auto report = std::vector<std::uint8_t>(c.input, 0);
                               return report;
                           }()});
    // 65 bytes each way, a report-ID byte and 64 data bytes, is the least that is sent. 64 on
    // either side, or 0 and 0, is refused before any write.
    EXPECT_EQ(openAndExchange(), c.sent);
    EXPECT_EQ(board.written.size(), c.sent ? 1u : 0u);
    if (c.sent) {
        // With an output length of 129, the written report is 129 bytes: the command followed by
        // zeros.
        EXPECT_EQ(board.written[0].size(), c.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DeclaredLengthTest,
                         ::testing::Values(LengthCase{65, 65, true}, LengthCase{64, 65, false},
                                           LengthCase{65, 64, false}, LengthCase{0, 0, false},
                                           LengthCase{65, 129, true}));

TEST(OpenBoard, ReportsWhyTheDeviceCouldNotBeOpened) {
    FakeHidLayer hid;
    hid.addBoard("locked").openError = OpenError::accessDenied;
    BoardConnection connection;
    const OpenBoardResult result = openBoard(hid, connection, hid.entry("locked"));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, OpenError::accessDenied);
    // The failed open leaves the connection closed, and exchange on it returns false.
    EXPECT_FALSE(connection.isOpen());
    Reply reply{};
    EXPECT_FALSE(exchange(connection, buildPortCommand(1, 2), reply));
}

// A device found on a listed board's path after discovery, described by the IDs and the kernel
// name it shows when opened.
struct ImpostorCase {
    const char* name;
    // Going by the cases, an empty outer value keeps the listed IDs, and an engaged but empty
    // inner value is a device that tells no IDs.
    std::optional<std::optional<HidIds>> openedIds;
    std::optional<std::string> openedIdentity;
};

void PrintTo(const ImpostorCase& c, std::ostream* os) { *os << c.name; }

class OpenImpostorTest : public ::testing::TestWithParam<ImpostorCase> {};

// The path of a listed board now leads to some other device, or to one that
// will not say what it is: it is not found, closed again, and never written.
TEST_P(OpenImpostorTest, IsNotFoundAndClosedUntouched) {
    const ImpostorCase& c = GetParam();
    FakeHidLayer hid;
    FakeDevice& board = hid.addBoard("hidraw1");
    board.identity = "0003:1352:0120.0004";
    // The entry is taken before the device changes, so it holds what discovery saw, and openBoard
    // has to compare it with what it finds on opening.
    const BoardEntry listed = hid.entry("hidraw1");
    board.openedIds = c.openedIds;
    board.openedIdentity = c.openedIdentity;

    BoardConnection connection;
    const OpenBoardResult result = openBoard(hid, connection, listed);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, OpenError::notFound);
    EXPECT_FALSE(connection.isOpen());
    Reply reply{};
    EXPECT_FALSE(exchange(connection, buildPortCommand(1, 2), reply));
    EXPECT_TRUE(board.written.empty());
    // The call log shows an open and then a close, with no write or read.
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open hidraw1", "close hidraw1"}));
}

// "keyboard" differs in IDs. The other cases keep or withhold the IDs and are refused on the name
// alone: a different trailing number, a longer one, a different product part, or no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenImpostorTest,
    ::testing::Values(ImpostorCase{"keyboard", HidIds{0x046D, 0xC31C}, "0003:046D:C31C.0007"},
                      ImpostorCase{"another board", std::nullopt, "0003:1352:0120.0005"},
                      // The kernel numbers HID devices on: a name that shares all but its
                      // last digits is another device.
                      ImpostorCase{"another board, number one digit longer", std::nullopt,
                                   "0003:1352:0120.00041"},
                      ImpostorCase{"the product of the other board kind", std::nullopt,
                                   "0003:1352:0121.0004"},
                      ImpostorCase{"a device that cannot be named", std::nullopt, ""},
                      ImpostorCase{"IDs not told", std::optional<HidIds>{}, std::nullopt},
                      ImpostorCase{"IDs not told, name gone too", std::optional<HidIds>{}, ""}));

// The counterpart to the impostor cases: an unchanged device under its listed name opens and stays
// open.
TEST(OpenBoard, OpensTheBoardDiscoveryFound) {
    FakeHidLayer hid;
    hid.addBoard("hidraw1").identity = "0003:1352:0120.0004";
    BoardConnection connection;
    EXPECT_TRUE(openBoard(hid, connection, hid.entry("hidraw1")));
    EXPECT_TRUE(connection.isOpen());
}

// The second close finds the connection already closed and makes no call to the layer, as the
// single "close board" shows.
TEST(CloseBoard, SecondCloseDoesNothing) {
    FakeHidLayer hid;
    hid.addBoard("board");
    BoardConnection connection;
    ASSERT_TRUE(openBoard(hid, connection, hid.entry("board")));
    closeBoard(connection);
    closeBoard(connection);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open board", "close board"}));
}

// Opening on a connection that already holds a board closes that board before the new open.
TEST(OpenBoard, ClosesTheBoardItHeldBefore) {
    FakeHidLayer hid;
    hid.addBoard("a");
    hid.addBoard("b");
    BoardConnection connection;
    ASSERT_TRUE(openBoard(hid, connection, hid.entry("a")));
    ASSERT_TRUE(openBoard(hid, connection, hid.entry("b")));
    EXPECT_EQ(hid.calls, (std::vector<std::string>{"open a", "close a", "open b"}));
}

}  // namespace
}  // namespace usbio2
