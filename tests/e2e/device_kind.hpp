// What the end-to-end table says about a device, apart from how one is made:
// its IDs, how it behaves, the transport that presents it, the commands it
// receives. Plain data, so the table compiles wherever the unit tests do.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

inline constexpr std::uint16_t kBoardVendor = 0x1352;
inline constexpr std::uint16_t kBoardProduct = 0x0120;
inline constexpr std::uint16_t kBoardProductB = 0x0121;

using Command = std::array<std::uint8_t, 64>;
using Clock = std::chrono::steady_clock;

enum class Behaviour {
    answers,        // applies each command and replies with its tag at once
    staleReport,    // has a report with another tag waiting when opened; replies after a pause
    wrongTagFirst,  // one report with another tag, a pause, then the reply
    wrongTagFlood,  // more reports with another tag than hidraw queues, a pause, the reply
    wrongTagOnly,   // only ever replies with another tag
    silent,         // applies each command and never replies
    vanishes,       // unplugged a moment after the command, before any reply
    neverReads,     // USB only: never takes an output report off its link
};

// How the devices reach the tool: how the runner makes them, or the layer
// the tool meets them through.
enum class Transport {
    uhid,  // /dev/uhid: no USB device, no port, no serial number from USB
    usb,   // a USB gadget on one of dummy_hcd's buses, driven by usbhid
    wine,  // uhid devices, and the Windows build under Wine
    fake,  // the unit tests' fake HID layer, on its own clock, inside the test program
};

const char* transportName(Transport transport);

const char* behaviourName(Behaviour behaviour);

struct DeviceSpec {
    std::uint16_t vendorId = kBoardVendor;
    std::uint16_t productId = kBoardProduct;
    Behaviour behaviour = Behaviour::answers;
    Transport transport = Transport::uhid;
    int usbBus = 1;  // for Transport::usb: the bus it is plugged into, always at port 1
};

struct PortValues {
    std::uint8_t port1 = 0;
    std::uint8_t port2 = 0;
    bool operator==(const PortValues&) const = default;
};

bool isBoard(const DeviceSpec& kind);

// An input report a device sent, and when the host took it: over USB, when
// the host fetched it off the link; through uhid, hidraw has it at once.
struct SentReport {
    std::uint8_t tag = 0;
    bool isReply = false;
    Clock::time_point sentAt{};
    std::optional<Clock::time_point> fetchedAt{};  // none: still waiting when the run ended
};

// What the device saw while it existed.
struct DeviceLog {
    std::vector<Command> commands;  // output reports without the report-ID byte
    std::vector<Clock::time_point> commandTimes;
    std::optional<PortValues> ports;  // what the board drives now; none before a command
    std::vector<std::string> faults;  // reports no board would take as they came
    bool closedBeforeReply = false;   // let go of while the reply was still due
    std::vector<SentReport> sent;     // every input report, in the order sent
    // How long it held its replies back on purpose (a late reply's pause, a
    // replacement done first), which the run's time bound allows for.
    std::chrono::milliseconds heldReplies{0};
};

// One run of the tool, as the row is checked against it.
struct ToolRun {
    bool started = false;
    bool timedOut = false;  // killed at the limit
    int exitCode = -1;      // -1 when it did not exit normally
    int signal = 0;
    std::string out;
    std::string err;
    Clock::time_point startedAt;
    Clock::time_point endedAt;
    std::string error;  // why it could not be started
    // When the first and the last of its standard output reached us, where
    // that is known as it happened.
    std::optional<Clock::time_point> firstOutputAt{};
    std::optional<Clock::time_point> lastOutputAt{};
    // False where other work ran between the tool's end and `endedAt` (a
    // conversion of its output): bounds from above on the end then hold
    // only for the whole run.
    bool endIsTheTools = true;
};

}  // namespace e2e
