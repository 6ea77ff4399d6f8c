#include "cli/run_sequence.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/messages.hpp"
#include "cli/text_encoding.hpp"
#include "fake_hid.hpp"
#include "recording_output.hpp"

// What a run does beyond the end-to-end table's rows, which the unit tests
// play through the fake too (scenario_table_test.cpp): the calls made, the
// waits skipped, boards busy or gone, and what the table cannot stage.
namespace usbio2 {
namespace {

using testing::FakeHidLayer;
using testing::FakeRead;
using testing::RecordingOutput;

using Reports = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> portReport(std::uint8_t port1, std::uint8_t port2) {
    std::vector<std::uint8_t> report(kReportSize, 0);
    report[1] = 0x20, report[2] = 0x01, report[3] = port1, report[4] = 0x02, report[5] = port2;
    return report;
}

class RunTest : public ::testing::Test {
  protected:
    int run(const std::wstring& line) {
        std::wistringstream in(line);
        std::vector<std::wstring> arguments;
        for (std::wstring word; in >> word;) {
            arguments.push_back(word);
        }
        return runTool(arguments, env);
    }

    void addBoards(int count) {
        for (int i = 0; i < count; ++i) {
            hid.addBoard(std::string("b").append(std::to_string(i)), i % 2 == 0 ? 0x0120 : 0x0121);
        }
    }

    // Calls that touched a device, without the list.
    std::vector<std::string> deviceCalls() const {
        std::vector<std::string> result;
        for (const std::string& call : hid.calls) {
            if (call != "list") {
                result.push_back(call);
            }
        }
        return result;
    }

    FakeHidLayer hid;
    RecordingOutput out;
    std::vector<std::chrono::milliseconds> sleeps;
    RunEnvironment env{
        .hid = hid,
        .out = out,
        .sleep = [this](std::chrono::milliseconds ms) { sleeps.push_back(ms); },
    };
};

TEST_F(RunTest, WritesSelectedBoardsInOrderWithExactBytes) {
    addBoards(2);
    EXPECT_EQ(run(L"3 4 /s1 5"), kExitSuccess);
    EXPECT_EQ(out.written, echoLine(0, 3, 4) + echoLine(1, 5, 0) + countMessage(2));
    EXPECT_EQ(deviceCalls(),
              (std::vector<std::string>{"open b0", "write b0", "read b0", "close b0", "open b1",
                                        "write b1", "read b1", "close b1"}));
    EXPECT_EQ(hid.device("b0").written, (Reports{portReport(3, 4)}));
    EXPECT_EQ(hid.device("b1").written, (Reports{portReport(5, 0)}));
}

TEST_F(RunTest, NegativeOrZeroWaitIsNoWait) {
    addBoards(1);
    EXPECT_EQ(run(L"/t-5 1"), kExitSuccess);
    EXPECT_EQ(run(L"/t0 1"), kExitSuccess);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(RunTest, OpenFailureAfterAnEarlierBoardWasWritten) {
    addBoards(2);
    hid.device("b1").openError = OpenError::notFound;  // unplugged since discovery
    EXPECT_EQ(run(L"/s0 1 /s1 2 /t50"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written,
              echoLine(0, 1, 0) + echoLine(1, 2, 0) + countMessage(2) + notFoundMessage());
    EXPECT_EQ(hid.device("b0").written.size(), 1u);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(RunTest, FailedExchangeStopsWithCommunicationError) {
    addBoards(3);
    hid.device("b1").reads.push_back(FakeRead{ReadStatus::failed, {}});
    EXPECT_EQ(run(L"/s0 1 /s1 2 /s2 3 /t50"), kExitCommunication);
    EXPECT_EQ(out.written, echoLine(0, 1, 0) + echoLine(1, 2, 0) + echoLine(2, 3, 0) +
                               countMessage(3) + communicationErrorMessage());
    EXPECT_TRUE(hid.device("b2").written.empty());
    EXPECT_TRUE(sleeps.empty());
    // The board that failed is closed all the same.
    EXPECT_EQ(hid.calls.back(), "close b1");
}

TEST_F(RunTest, ArgumentErrorsEndBeforeAnyBoardIsLookedFor) {
    addBoards(1);
    struct Case {
        std::wstring arguments;
        std::wstring output;
    };
    for (const Case& c :
         {Case{L"1 2 3", valueLimitMessage()}, Case{L"/s4", indexLimitMessage()},
          Case{L"5 /s9", indexLimitMessage()}, Case{L"/s-1 5", negativeIndexMessage()}}) {
        out.written.clear();
        EXPECT_EQ(run(c.arguments), kExitArgumentOrBoard);
        EXPECT_EQ(out.written, c.output);
    }
    EXPECT_TRUE(hid.calls.empty());
}

// Boards are ordered by USB place, and one this user may not open keeps its
// place among them: skipping it would hand its index to the next board.
TEST_F(RunTest, LockedBoardKeepsItsIndexInUsbOrder) {
    hid.addBoard("on-bus3").usbInterface = "3-1:1.0";
    hid.addBoard("locked-on-bus2").usbInterface = "2-1:1.0";
    hid.addBoard("on-bus1").usbInterface = "1-1:1.0";
    hid.device("locked-on-bus2").openError = OpenError::accessDenied;

    EXPECT_EQ(run(L"/s2 7"), kExitSuccess);
    EXPECT_EQ(hid.device("on-bus3").written, (Reports{portReport(7, 0)}));

    out.written.clear();
    EXPECT_EQ(run(L"/s1 8"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written, echoLine(1, 8, 0) + countMessage(3) + notFoundMessage() +
                               permissionHint(L"locked-on-bus2", false));
    EXPECT_EQ(hid.device("on-bus3").written.size(), 1u);
    EXPECT_TRUE(hid.device("on-bus1").written.empty());
}

// A board that another program holds is still listed, since identifying it
// needs no access. Selecting it gives the not-found message with the hint
// that another program holds it, and writes nothing: the board after it
// neither moves into its index nor is written.
TEST_F(RunTest, BusyBoardKeepsItsIndexAndNoOtherBoardIsWritten) {
    addBoards(3);
    hid.device("b1").openError = OpenError::busy;
    EXPECT_EQ(run(L"/s1 7"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written,
              echoLine(1, 7, 0) + countMessage(3) + notFoundMessage() + busyHint(L"b1"));
    EXPECT_EQ(deviceCalls(), (std::vector<std::string>{"open b1"}));
    EXPECT_TRUE(hid.device("b0").written.empty());
    EXPECT_TRUE(hid.device("b2").written.empty());

    // The board after it keeps index 2.
    out.written.clear();
    EXPECT_EQ(run(L"/s2 9"), kExitSuccess);
    EXPECT_EQ(out.written, echoLine(2, 9, 0) + countMessage(3));
    EXPECT_TRUE(hid.device("b1").written.empty());
    EXPECT_EQ(hid.device("b2").written, (Reports{portReport(9, 0)}));
}

// The node of board 1 went to a keyboard between discovery and the write.
TEST_F(RunTest, NodeReusedByAnotherDeviceIsNeverWritten) {
    addBoards(2);
    hid.device("b1").openedIds = HidIds{0x046D, 0xC31C};
    EXPECT_EQ(run(L"/s0 1 /s1 2"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written,
              echoLine(0, 1, 0) + echoLine(1, 2, 0) + countMessage(2) + notFoundMessage());
    EXPECT_EQ(hid.device("b0").written.size(), 1u);
    EXPECT_TRUE(hid.device("b1").written.empty());
    EXPECT_EQ(hid.calls.back(), "close b1");
}

// Board 1 was replaced between discovery and its write (a hub reset hands
// node numbers out afresh), and another board now sits behind its node. It
// has a board's IDs, but is not the board found: nothing is written to it,
// nor to any board after it.
TEST_F(RunTest, NodeHandedToAnotherBoardIsNeverWrittenNorAnyLaterBoard) {
    addBoards(3);
    hid.device("b1").openedIdentity = "id:a board plugged in since";
    EXPECT_EQ(run(L"/s0 1 /s1 2 /s2 3"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written, echoLine(0, 1, 0) + echoLine(1, 2, 0) + echoLine(2, 3, 0) +
                               countMessage(3) + notFoundMessage());
    EXPECT_EQ(hid.device("b0").written, (Reports{portReport(1, 0)}));
    EXPECT_TRUE(hid.device("b1").written.empty());
    EXPECT_TRUE(hid.device("b2").written.empty());
    EXPECT_EQ(deviceCalls(), (std::vector<std::string>{"open b0", "write b0", "read b0", "close b0",
                                                       "open b1", "close b1"}));
}

struct DoubtCase {
    const char* name;
    std::wstring arguments;
    int exitCode;
    std::vector<std::string> written;  // the boards written
};

void PrintTo(const DoubtCase& c, std::ostream* os) { *os << c.name; }

class IndexDoubtTest : public RunTest, public ::testing::WithParamInterface<DoubtCase> {};

// Between boards b0 and b2 an interface with a board's IDs whose report
// lengths cannot be learned: it may be a board at index 1, or none, with b2
// at index 1. No board at or past index 1 is written, and a run naming one
// writes none at all, not even b0.
TEST_P(IndexDoubtTest, NoBoardIsWrittenWhileTheIndexNamedIsInDoubt) {
    const DoubtCase& c = GetParam();
    addBoards(4);
    hid.device("b1").listedLengths = std::optional<ReportLengths>{};
    const int exitCode = run(c.arguments);
    EXPECT_EQ(exitCode, c.exitCode);
    if (exitCode == kExitArgumentOrBoard) {
        EXPECT_TRUE(out.written.ends_with(notFoundMessage() + indexDoubtHint(L"b1", false)))
            << pathText(out.written);
    }
    std::vector<std::string> written;
    for (const char* path : {"b0", "b1", "b2", "b3"}) {
        if (!hid.device(path).written.empty()) {
            written.push_back(path);
        }
    }
    EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexDoubtTest,
    ::testing::Values(DoubtCase{"doubt after the board named", L"/s0 5", kExitSuccess, {"b0"}},
                      DoubtCase{"doubt on the board named", L"/s1 5", kExitArgumentOrBoard, {}},
                      DoubtCase{"doubt before the board named", L"/s2 5", kExitArgumentOrBoard, {}},
                      DoubtCase{
                          "a board before it named too", L"/s0 1 /s2 5", kExitArgumentOrBoard, {}},
                      DoubtCase{"past the boards found", L"/s3 5", kExitArgumentOrBoard, {}},
                      DoubtCase{"nothing named, only board 0 counted", L"", kExitSuccess, {}}),
    [](const ::testing::TestParamInfo<DoubtCase>& doubtCase) {
        return std::to_string(doubtCase.index);
    });

// A listing cut short after b0 and b1: boards past them may be missing, so
// a run naming index 2 gets the not-found message with a hint naming the
// listing, while board 1 is still written.
TEST_F(RunTest, AListingCutShortNamesTheListingAndWritesNothingPastIt) {
    addBoards(2);
    hid.listingDoubt = ListingDoubt{ListingDoubt::Kind::listing, "HID {x}", 2};
    EXPECT_EQ(run(L"/s2 5"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written,
              echoLine(2, 5, 0) + notFoundMessage() + indexDoubtHint(L"HID {x}", true));

    out.written.clear();
    EXPECT_EQ(run(L"/s1 5"), kExitSuccess);
    EXPECT_EQ(out.written, echoLine(1, 5, 0) + countMessage(2));
    EXPECT_EQ(hid.device("b1").written, (Reports{portReport(5, 0)}));
    EXPECT_TRUE(hid.device("b0").written.empty());
}

// --list shows only the boards whose indices are certain, then names the
// doubt, and fails.
TEST_F(RunTest, ListShowsOnlyTheBoardsBeforeTheDoubt) {
    addBoards(3);
    hid.device("b1").listedLengths = std::optional<ReportLengths>{};
    EXPECT_EQ(run(L"--list"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written,
              boardListLine(0, 0x1352, 0x0120, L"b0", L"", L"") + indexDoubtHint(L"b1", false));

    hid.device("b0").listedLengths = std::optional<ReportLengths>{};
    out.written.clear();
    EXPECT_EQ(run(L"--list"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written, notFoundMessage() + indexDoubtHint(L"b0", false));
}

TEST_F(RunTest, OtherOpenFailuresGiveNoHint) {
    addBoards(1);
    for (OpenError error : {OpenError::notFound, OpenError::failed}) {
        out.written.clear();
        hid.device("b0").openError = error;
        EXPECT_EQ(run(L"1"), kExitArgumentOrBoard);
        EXPECT_EQ(out.written, echoLine(0, 1, 0) + countMessage(1) + notFoundMessage());
    }
}

// A user asking for help must never drive board 0's outputs to 0.
TEST_F(RunTest, HelpAndVersionTouchNoBoard) {
    addBoards(2);
    for (const wchar_t* word : {L"--help", L"-h", L"/?"}) {
        out.written.clear();
        EXPECT_EQ(run(word), kExitSuccess) << word;
        EXPECT_EQ(out.written, helpText()) << word;
    }
    out.written.clear();
    EXPECT_EQ(run(L"--version"), kExitSuccess);
    EXPECT_EQ(out.written, versionLine());
    EXPECT_TRUE(hid.calls.empty());
}

// Anywhere but alone, the words are values like any other.
TEST_F(RunTest, InformationalWordsWithOtherArgumentsAreValues) {
    addBoards(1);
    EXPECT_EQ(run(L"--help 5"), kExitSuccess);
    EXPECT_EQ(out.written, echoLine(0, 0, 5) + countMessage(1));
    EXPECT_EQ(hid.device("b0").written, (Reports{portReport(0, 5)}));
    EXPECT_EQ(run(L"--list --version 1"), kExitArgumentOrBoard);  // a third value
    EXPECT_EQ(run(L"--LIST"), kExitSuccess);                      // case matters
    EXPECT_EQ(hid.device("b0").written.size(), 2u);
}

TEST_F(RunTest, ListShowsEveryBoardInOrderAndWritesNothing) {
    addBoards(5);
    hid.addDevice("mouse", 0x046D, 0xC077);
    hid.device("b0").details = {"1-1.2", "SN-0"};
    hid.device("b3").details = {"", "\xE6\x9D\xBF"};  // a UTF-8 serial number
    EXPECT_EQ(run(L"--list"), kExitSuccess);
    EXPECT_EQ(out.written, boardListLine(0, 0x1352, 0x0120, L"b0", L"1-1.2", L"SN-0") +
                               boardListLine(1, 0x1352, 0x0121, L"b1", L"", L"") +
                               boardListLine(2, 0x1352, 0x0120, L"b2", L"", L"") +
                               boardListLine(3, 0x1352, 0x0121, L"b3", L"", L"\u677F") +
                               boardListLine(4, 0x1352, 0x0120, L"b4", L"", L""));
    EXPECT_EQ(out.written.substr(0, out.written.find(L'\n')), L"0: 1352:0120 b0 1-1.2 SN-0");
    EXPECT_EQ(deviceCalls(), (std::vector<std::string>{"describe b0", "describe b1", "describe b2",
                                                       "describe b3", "describe b4"}));
}

TEST_F(RunTest, ListWithoutBoardsIsNotFound) {
    hid.addDevice("mouse", 0x046D, 0xC077);
    EXPECT_EQ(run(L"--list"), kExitArgumentOrBoard);
    EXPECT_EQ(out.written, notFoundMessage());
}

}  // namespace
}  // namespace usbio2
