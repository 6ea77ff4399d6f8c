// The end-to-end table. A row names the devices present in hidraw order, the
// tool's arguments, the exact standard output and exit code, and every
// command each device must have received; a device given no writes must
// receive none. "{node:K}" in an expected output stands for device K's node
// (its device path on Windows), "{location:K}" for its USB location ("-" off
// USB). Each row runs with its boards made through uhid and again as USB
// boards on dummy_hcd, unless it names one transport alone and says why. The
// rows that run with uhid boards run against the Windows build under Wine
// too, where a row says so if Windows orders its boards otherwise.
#include "scenario.hpp"

#include <algorithm>

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string kNotFound = "USB-IO2が見つかりません\n";
const std::string kCommunicationError = "通信エラーが発生しました\n";
const std::string kValueLimit = "1個のデバイスに2個以上の出力は設定できません\n";
const std::string kIndexLimit = "4個以上の指定はサポートしていません";  // no line ending
const std::string kNegativeIndex = "デバイス番号は0から3の範囲で指定してください\n";

const std::string kCountBefore = "USB-IO2の接続数 ";
const std::string kCountAfter = "個";

std::string connected(int count) {
    return kCountBefore + std::to_string(count) + kCountAfter + "\n";
}

bool isCountLine(const std::string& line) {
    if (!line.starts_with(kCountBefore) || !line.ends_with(kCountAfter)) {
        return false;
    }
    const std::string digits =
        line.substr(kCountBefore.size(), line.size() - kCountBefore.size() - kCountAfter.size());
    return !digits.empty() &&
           std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

std::string noAccess(int device) {
    return "{node:" + std::to_string(device) +
           "} を開く権限がありません (udevルール 60-usbio2.rules を入れてください)\n";
}

DeviceRow board(std::vector<PortValues> writes = {}, std::uint16_t product = kBoardProduct) {
    return {{kBoardVendor, product, Behaviour::answers}, std::move(writes)};
}

DeviceRow faulty(Behaviour behaviour, std::vector<PortValues> writes = {}) {
    return {{kBoardVendor, kBoardProduct, behaviour}, std::move(writes)};
}

DeviceRow rootOnly(DeviceRow row) {
    row.rootOnly = true;
    return row;
}

// Answers like a board, so a tool that took it for one would be caught by
// the commands it received rather than by a time-out.
DeviceRow decoy(std::uint16_t vendor, std::uint16_t product) {
    return {{vendor, product, Behaviour::answers}, {}};
}

// Plugged into this bus over USB, whatever the order the row makes it in.
DeviceRow onBus(int bus, DeviceRow row) {
    row.usbBus = bus;
    return row;
}

std::vector<DeviceRow> untouchedBoards(int count) {
    return std::vector<DeviceRow>(static_cast<std::size_t>(count), board());
}

std::vector<DeviceRow> operator+(std::vector<DeviceRow> left, const std::vector<DeviceRow>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The tool gives up 1000 ms after it began to send; a tool that waited twice
// would end past the upper bound.
const ReplyWait kFullTimeLimit{950ms, 1200ms};
// The board goes 200 ms after the command; the tool must end as soon as its
// read fails.
const ReplyWait kAtOnce{0ms, 350ms};

// The bounds on a row that waits for nothing of its own, each the slowest
// such run measured over the transport plus a margin (doc/DEVELOPING.md).
// A USB board's first open costs usbhid a sleep of its own, and the guest
// clock runs in real time while the guest sleeps, so a loaded host
// stretches it. Under Wine the whole run holds Wine's start, which reads
// Wine's files from the host and so varies with the host's load; what
// follows the tool's first output (its echo of the arguments, before
// discovery) varies far less.
const RunBound kUhidRun{100ms};
const RunBound kUsbRun{250ms};
const RunBound kWineRun{5000ms, 250ms};
const RunBound kFakeRun{10ms};

// usbhid gives a write the board does not take 5 s, and nothing cuts that
// short; the tool's own limits come on top of it.
constexpr auto kUsbWriteLimit = 6500ms;

const LeftOut kNoBoardForUsb{Transport::usb, "no board, so nothing to put on a USB bus"};
const LeftOut kFourUsbBoards{Transport::usb, "usb_f_hid makes at most four boards"};

// Where a uhid device cannot stage the row, the Windows build under Wine,
// which meets uhid devices, cannot either.
std::vector<LeftOut> notThroughUhid(const std::string& reason) {
    return {{Transport::uhid, reason}, {Transport::wine, "its boards are uhid devices: " + reason}};
}

const LeftOut kWineOwnsNodes{Transport::wine,
                             "Wine opens every hidraw node itself, for all its programs, as it "
                             "takes the device in, so the node's owner does not decide what the "
                             "tool may open"};

// A USB board's link holds this many output reports that the board has not
// read; the host's next write waits for room.
const std::vector<PortValues> kFullLink{{0xF0, 0x0F}, {0xF1, 0x0F}, {0xF2, 0x0F}, {0xF3, 0x0F}};

// Stopped taking output reports with its link full: what it holds is what an
// earlier program wrote, never the tool's command.
DeviceRow stuck() {
    DeviceRow row = faulty(Behaviour::neverReads, kFullLink);
    row.sentBefore = kFullLink;
    return row;
}

std::vector<Scenario> makeTable() {
    std::vector<Scenario> rows = {
        // Counting and the presence check.
        {.name = "no arguments, one board: count only",
         .devices = {board()},
         .expectedOutput = connected(1)},
        // No board, so nothing to put on USB.
        {.name = "no arguments, no board",
         .expectedOutput = kNotFound,
         .expectedExitCode = 1,
         .leftOut = {kNoBoardForUsb}},
        {.name = "only decoys: not found, none written",
         .devices = {decoy(0x1353, 0x0120), decoy(0x1352, 0x0122), decoy(0x1352, 0x0000)},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + kNotFound,
         .expectedExitCode = 1,
         .leftOut = {kNoBoardForUsb}},
        {.name = "/s2 1 with two boards: not found, none written",
         .devices = untouchedBoards(2),
         .arguments = {"/s2", "1"},
         .expectedOutput = "2: 1,0\n" + kNotFound,
         .expectedExitCode = 1},

        // Discovery: decoys in front of and between both product IDs.
        {.name = "decoys skipped, both product IDs are boards",
         .devices = {decoy(0x1353, 0x0120), board({{1, 2}}, kBoardProductB), decoy(0x1352, 0x0122),
                     board({{3, 4}}, kBoardProduct), decoy(0x0120, 0x1352)},
         .arguments = {"1", "2", "/s1", "3", "4"},
         .expectedOutput = "0: 1,2\n1: 3,4\n" + connected(2),
         .windowsOrder = WindowsOrder{.boards = {3, 1}}},

        // Which board gets which values.
        {.name = "5 6 writes board 0 only",
         .devices = {board({{5, 6}}), board()},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(2)},
        {.name = "/s1 255 gives port 2 a 0",
         .devices = {board(), board({{255, 0}})},
         .arguments = {"/s1", "255"},
         .expectedOutput = "1: ff,0\n" + connected(2)},
        {.name = "3 4 /s1 5 writes board 0, then board 1",
         .devices = {board({{3, 4}}), board({{5, 0}})},
         .arguments = {"3", "4", "/s1", "5"},
         .expectedOutput = "0: 3,4\n1: 5,0\n" + connected(2)},
        {.name = "/s1 alone sets both ports to 0",
         .devices = {board(), board({{0, 0}})},
         .arguments = {"/s1"},
         .expectedOutput = "1: 0,0\n" + connected(2)},
        {.name = "/s1 1 2 /s1 3 keeps the earlier port 2",
         .devices = {board(), board({{3, 2}})},
         .arguments = {"/s1", "1", "2", "/s1", "3"},
         .expectedOutput = "1: 3,2\n" + connected(2)},
        {.name = "/s3 1 with five boards writes board 3 only",
         .devices = untouchedBoards(3) + std::vector{board({{1, 0}}), board()},
         .arguments = {"/s3", "1"},
         .expectedOutput = "3: 1,0\n" + connected(5),
         .leftOut = {kFourUsbBoards}},
        {.name = "boards past the fourth untouched",
         .devices =
             std::vector{board({{1, 0}}), board({{2, 0}}), board({{3, 0}}), board({{4, 0}})} +
             untouchedBoards(2),
         .arguments = {"/s0", "1", "/s1", "2", "/s2", "3", "/s3", "4"},
         .expectedOutput = "0: 1,0\n1: 2,0\n2: 3,0\n3: 4,0\n" + connected(6),
         .leftOut = {kFourUsbBoards}},
        {.name = "7 /s2 1 2 /t500 writes boards 0 and 2, then waits",
         .devices = {board({{7, 0}}), board(), board({{1, 2}})},
         .arguments = {"7", "/s2", "1", "2", "/t500"},
         .expectedOutput = "0: 7,0\n2: 1,2\n" + connected(3),
         .replyWait = ReplyWait{500ms, 700ms},
         .minimumRunTime = 500ms},
        {.name = "/t1000 counts, writes nothing, waits",
         .devices = {board()},
         .arguments = {"/t1000"},
         .expectedOutput = connected(1),
         .minimumRunTime = 1000ms,
         // The count comes before the wait, so the wait is timed from it.
         .endAfterOutput = ReplyWait{1000ms, 1200ms}},

        // What reaches the board from a value.
        {.name = "256 511 send their low 8 bits",
         .devices = {board({{0x00, 0xFF}})},
         .arguments = {"256", "511"},
         .expectedOutput = "0: 100,1ff\n" + connected(1)},
        {.name = "-1 sends ff",
         .devices = {board({{0xFF, 0x00}})},
         .arguments = {"-1"},
         .expectedOutput = "0: ffffffff,0\n" + connected(1)},
        {.name = "full-width digits in the C locale",
         .devices = {board(), board({{12, 3}})},
         .arguments = {"/s１", "１２", "３"},
         .expectedOutput = "1: c,3\n" + connected(2)},
        {.name = "/S1 is a value for board 0",
         .devices = {board({{0, 0}})},
         .arguments = {"/S1"},
         .expectedOutput = "0: 0,0\n" + connected(1)},

        // Argument errors stop before any board is touched.
        {.name = "1 2 3: value limit, none written",
         .devices = {board()},
         .arguments = {"1", "2", "3"},
         .expectedOutput = kValueLimit,
         .expectedExitCode = 1},
        {.name = "/s4: index limit without line ending, none written",
         .devices = untouchedBoards(2),
         .arguments = {"1", "/s4", "2"},
         .expectedOutput = kIndexLimit,
         .expectedExitCode = 1},
        {.name = "/s-1: rejected, none written",
         .devices = {board()},
         .arguments = {"/s-1", "5"},
         .expectedOutput = kNegativeIndex,
         .expectedExitCode = 1},

        // Replies that are not the reply.
        {.name = "stale report with another tag is dropped",
         .devices = {faulty(Behaviour::staleReport, {{5, 6}})},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(1),
         .leftOut = {{Transport::usb,
                      "usbhid drops whatever a USB board sent before the tool's open, so no "
                      "stale report can be waiting for the tool there"},
                     {Transport::wine,
                      "Wine holds the node open from when it takes the device in and gives "
                      "each new handle an empty queue, and the device cannot tell when the "
                      "tool opens it: a stale report never reaches the tool, so the row would "
                      "pass whatever the tool does with one"}}},
        {.name = "report with another tag first, reply later",
         .devices = {faulty(Behaviour::wrongTagFirst, {{5, 6}}), board({{7, 8}})},
         .arguments = {"5", "6", "/s1", "7", "8"},
         .expectedOutput = "0: 5,6\n1: 7,8\n" + connected(2)},
        {.name = "flood of reports with another tag, reply later",
         .devices = {faulty(Behaviour::wrongTagFlood, {{5, 6}})},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(1)},
        {.name = "only reports with another tag: communication error",
         .devices = {faulty(Behaviour::wrongTagOnly, {{5, 6}})},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(1) + kCommunicationError,
         .expectedExitCode = 2,
         .replyWait = kFullTimeLimit},

        // Boards that stop talking.
        {.name = "silent board: error after the time limit, later board untouched",
         .devices = {board({{1, 0}}), faulty(Behaviour::silent, {{2, 0}}), board()},
         .arguments = {"1", "/s1", "2", "/s2", "3"},
         .expectedOutput = "0: 1,0\n1: 2,0\n2: 3,0\n" + connected(3) + kCommunicationError,
         .expectedExitCode = 2,
         .replyWait = kFullTimeLimit},
        {.name = "board unplugged while the tool waits: error at once",
         .devices = {faulty(Behaviour::vanishes, {{5, 6}}), board()},
         .arguments = {"5", "6", "/s1", "1"},
         .expectedOutput = "0: 5,6\n1: 1,0\n" + connected(2) + kCommunicationError,
         .expectedExitCode = 2,
         .replyWait = kAtOnce},

        // A board that went between discovery and its turn: the node the tool
        // found it under now belongs to another board, which must not be
        // written. (A device that will not give its IDs once opened cannot be
        // staged here: sysfs names the HID device behind every node that
        // still exists, and one removed right after the tool's open races the
        // tool's own questions, so the outcome would be either of two.)
        {.name = "board 1 replaced while board 0 answers: not found, the new board untouched",
         .devices = {board({{1, 2}}), board()},
         .arguments = {"/s0", "1", "2", "/s1", "3", "4"},
         .expectedOutput = "0: 1,2\n1: 3,4\n" + connected(2) + kNotFound,
         .expectedExitCode = 1,
         .replacement = Replacement{.trigger = 0, .removed = 1, .made = board()}},

        // Nodes this user may not open.
        {.name = "unprivileged user with access writes the board",
         .devices = {board({{5, 6}})},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(1),
         .unprivileged = true,
         .leftOut = {kWineOwnsNodes}},
        {.name = "root-only board 0 as nobody: not found, no other board written",
         .devices = {rootOnly(board()), board()},
         .arguments = {"5", "6"},
         .expectedOutput = "0: 5,6\n" + connected(2) + kNotFound + noAccess(0),
         .expectedExitCode = 1,
         .unprivileged = true,
         .leftOut = {kWineOwnsNodes}},
        {.name = "root-only board 1 as nobody: board 0 keeps its values",
         .devices = {board({{1, 0}}), rootOnly(board())},
         .arguments = {"1", "/s1", "2"},
         .expectedOutput = "0: 1,0\n1: 2,0\n" + connected(2) + kNotFound + noAccess(1),
         .expectedExitCode = 1,
         .unprivileged = true,
         .leftOut = {kWineOwnsNodes}},

        // The informational words.
        {.name = "--help with boards present writes none",
         .devices = untouchedBoards(2),
         .arguments = {"--help"},
         .expectedOutput = "使い方: usbio2-write ",
         .outputIsPrefix = true},
        {.name = "--help among other arguments is a value",
         .devices = {board({{0, 5}})},
         .arguments = {"--help", "5"},
         .expectedOutput = "0: 0,5\n" + connected(1)},
        {.name = "--list shows the boards in index order, writes none",
         .devices = {decoy(0x1353, 0x0120), board({}, kBoardProductB), decoy(0x1352, 0x0122),
                     board({}, kBoardProduct), decoy(0x0120, 0x1352)},
         .arguments = {"--list"},
         .expectedOutput = "0: 1352:0121 {node:1} {location:1} vboard1\n"
                           "1: 1352:0120 {node:3} {location:3} vboard3\n",
         .windowsOrder =
             WindowsOrder{
                 .boards = {3, 1},
                 .expectedOutput =
                     "0: 1352:0120 {node:3} - vboard3\n1: 1352:0121 {node:1} - vboard1\n"}},

        // What only boards on a USB bus show.
        {.name = "board that takes no output report: communication error within usbhid's limit",
         .devices = {stuck(), board()},
         .arguments = {"5", "6", "/s1", "1"},
         .expectedOutput = "0: 5,6\n1: 1,0\n" + connected(2) + kCommunicationError,
         .expectedExitCode = 2,
         .maximumRunTime = kUsbWriteLimit,
         .leftOut = notThroughUhid("a uhid device takes every output report")},
        {.name =
             "board that never reads: the command waits in its link, error after the time limit",
         .devices = {faulty(Behaviour::neverReads, {{5, 6}}), board()},
         .arguments = {"5", "6", "/s1", "1"},
         .expectedOutput = "0: 5,6\n1: 1,0\n" + connected(2) + kCommunicationError,
         .expectedExitCode = 2,
         // The board never takes the command, so the run is timed as a whole:
         // the time limit, and the tool's start, discovery and open.
         .minimumRunTime = kFullTimeLimit.atLeast,
         .maximumRunTime = 1300ms,
         .leftOut = notThroughUhid("a uhid device takes every output report")},
        {.name = "boards plugged into buses 3, 1, 4, 2: /s1 writes the board at 2-1",
         .devices = {onBus(3, board()), onBus(1, board()), onBus(4, board()),
                     onBus(2, board({{5, 0}}))},
         .arguments = {"/s1", "5"},
         .expectedOutput = "1: 5,0\n" + connected(4),
         .leftOut = notThroughUhid("uhid devices have no USB location")},
    };
    return rows;
}

}  // namespace

const std::vector<Scenario>& scenarioTable() {
    static const std::vector<Scenario> table = makeTable();
    return table;
}

RunBound defaultRunBound(Transport transport) {
    switch (transport) {
        case Transport::uhid:
            return kUhidRun;
        case Transport::usb:
            return kUsbRun;
        case Transport::wine:
            return kWineRun;
        case Transport::fake:
            return kFakeRun;
    }
    return kUhidRun;
}

bool carriesMessage(const std::string& output) {
    std::size_t begin = 0;
    while (begin < output.size()) {
        const std::size_t end = std::min(output.find('\n', begin), output.size());
        const std::string line = output.substr(begin, end - begin);
        const bool ascii =
            std::ranges::all_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii && !isCountLine(line)) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

const LeftOut* leftOutOf(const Scenario& row, Transport transport) {
    const auto found = std::ranges::find(row.leftOut, transport, &LeftOut::transport);
    return found == row.leftOut.end() ? nullptr : &*found;
}

std::vector<DeviceRow> allDevices(const Scenario& row) {
    std::vector<DeviceRow> devices = row.devices;
    if (row.replacement) {
        devices.push_back(row.replacement->made);
    }
    return devices;
}

Command portCommand(PortValues ports) {
    Command command{};
    command[0] = 0x20;
    command[1] = 0x01;
    command[2] = ports.port1;
    command[3] = 0x02;
    command[4] = ports.port2;
    return command;  // byte 63, the tag, is 0
}

}  // namespace e2e
