// One row of the end-to-end table: the devices present, how the tool is run,
// and everything it must (and must not) have done.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_kind.hpp"

namespace e2e {

struct DeviceRow {
    DeviceSpec kind;
    std::vector<PortValues> expectedWrites;  // the commands it must receive, in order
    bool rootOnly = false;  // its node stays root's own when the tool runs as nobody
    // Over USB, the bus it is plugged into (always at port 1); 0 takes the
    // next bus, so boards made in row order also sit in bus order.
    int usbBus = 0;
    // Commands written to its node before the tool runs, as by an earlier
    // program; they count among what it receives.
    std::vector<PortValues> sentBefore{};
};

// Bounds on how long the tool ran on after the last command a board received.
struct ReplyWait {
    std::chrono::milliseconds atLeast{0};
    std::chrono::milliseconds atMost{0};
};

// Where Windows gives the boards other indices than the row's order does:
// Windows lists HID interfaces sorted by device path, that is by product ID
// and then by serial number.
struct WindowsOrder {
    std::vector<std::size_t> boards{};            // device indices, the board at index 0 first
    std::optional<std::string> expectedOutput{};  // when the output changes too
};

// A board replaced while the tool runs: when device `trigger` receives its
// first command, and before it replies, device `removed` goes and `made` is
// made, which takes the removed device's hidraw number, as when a hub resets
// and its boards come back in another order. `made` is logged as the device
// after the row's last.
struct Replacement {
    std::size_t trigger = 0;
    std::size_t removed = 1;
    DeviceRow made{};
};

struct LeftOut {
    Transport transport;
    std::string reason;
};

struct Scenario {
    std::string name{};
    std::vector<DeviceRow> devices{};  // created in this order, so hidraw numbers ascend
    std::vector<std::string> arguments{};
    std::string expectedOutput{};  // standard output, byte for byte
    bool outputIsPrefix = false;   // for long texts whose wording is not the point
    int expectedExitCode = 0;
    bool unprivileged = false;  // run the tool as nobody (65534) instead of root
    std::optional<ReplyWait> replyWait{};
    std::chrono::milliseconds minimumRunTime{0};
    std::chrono::milliseconds maximumRunTime{0};  // 0: only the runner's own hard limit
    // How long after its last output the tool ends: a wait timed apart from
    // the tool's start, whose cost varies with the host where a program
    // starts from shared files (Wine).
    std::optional<ReplyWait> endAfterOutput{};
    // The transports that cannot stage this row, each with its reason; it
    // runs over every other. Over USB, decoys stay uhid devices.
    std::vector<LeftOut> leftOut{};
    std::optional<WindowsOrder> windowsOrder{};  // none: the same order as the row's
    std::optional<Replacement> replacement{};
};

// How long a row that sets no bound of its own may take over a transport:
// its whole run, and from its first output on (0: not checked), where the
// whole run holds costs that vary with the host (Wine's start).
struct RunBound {
    std::chrono::milliseconds wholeRun{0};
    std::chrono::milliseconds afterFirstOutput{0};
};
RunBound defaultRunBound(Transport transport);

// Whether an output holds one of the tool's messages: a line that is neither
// ASCII, as the echo of values and a listing are, nor the count of boards.
bool carriesMessage(const std::string& output);

// Why the row cannot be staged over `transport`, or nothing when it can.
const LeftOut* leftOutOf(const Scenario& row, Transport transport);

// The row's devices, and after them the one its replacement makes.
std::vector<DeviceRow> allDevices(const Scenario& row);

const std::vector<Scenario>& scenarioTable();

// The command the tool owes a board for these port values.
Command portCommand(PortValues ports);

}  // namespace e2e
