#include "scenario_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "child_process.hpp"
#include "device_nodes.hpp"
#include "usb_gadget.hpp"
#include "virtual_device.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr uid_t kNobody = 65534;

// Byte-exact, but readable on a console: line ends and control bytes escaped.
std::string quoted(const std::string& bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string hexByte(std::uint8_t byte) {
    static const char kHex[] = "0123456789abcdef";
    return {kHex[byte >> 4], kHex[byte & 0xF]};
}

// The five leading bytes and the tag; the rest only where it is not zero.
std::string describe(const Command& command) {
    std::string text = "[";
    for (std::size_t i = 0; i < 5; ++i) {
        text += hexByte(command[i]) + (i < 4 ? " " : "");
    }
    for (std::size_t i = 5; i < 63; ++i) {
        if (command[i] != 0) {
            text += " @" + std::to_string(i) + "=" + hexByte(command[i]);
        }
    }
    return text + " tag " + hexByte(command[63]) + "]";
}

std::string describe(const std::vector<Command>& commands) {
    if (commands.empty()) {
        return "nothing";
    }
    std::string text;
    for (const Command& command : commands) {
        text += (text.empty() ? "" : ", ") + describe(command);
    }
    return text;
}

std::string deviceName(std::size_t index, const DeviceSpec& kind) {
    std::string text = "device " + std::to_string(index) + " (" + hexByte(kind.vendorId >> 8) +
                       hexByte(kind.vendorId & 0xFF) + ":" + hexByte(kind.productId >> 8) +
                       hexByte(kind.productId & 0xFF) + ", " + behaviourName(kind.behaviour);
    if (kind.transport == Transport::usb) {
        text += ", USB bus " + std::to_string(kind.usbBus);
    }
    return text + ")";
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
}

std::string withNodes(std::string text, const std::vector<DeviceNode>& nodes) {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        replaceAll(text, "{node:" + std::to_string(k) + "}", nodes[k].devicePath);
        replaceAll(text, "{location:" + std::to_string(k) + "}", nodes[k].usbLocation);
    }
    return text;
}

// What a program before the tool wrote to the node, framed as the tool frames
// it: report number 0, then the 64 command bytes.
bool sendBefore(const DeviceRow& device, const DeviceNode& node, std::string& error) {
    if (device.sentBefore.empty()) {
        return true;
    }
    const int fd = ::open(node.devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + node.devicePath + ": " + std::strerror(errno);
        return false;
    }
    bool sent = true;
    for (const PortValues& ports : device.sentBefore) {
        std::uint8_t report[65] = {};
        const Command command = portCommand(ports);
        std::copy(command.begin(), command.end(), report + 1);
        if (::write(fd, report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            error = "cannot write " + node.devicePath + ": " + std::strerror(errno);
            sent = false;
            break;
        }
    }
    ::close(fd);
    return sent;
}

long count(milliseconds span) { return static_cast<long>(span.count()); }

}  // namespace

// The devices as this run makes them: boards over the transport, each USB
// board on its own bus.
std::vector<DeviceSpec> deviceSpecs(const Scenario& row, Transport transport) {
    std::vector<DeviceSpec> specs;
    int nextBus = 1;
    for (const DeviceRow& device : row.devices) {
        DeviceSpec kind = device.kind;
        if (transport == Transport::usb && isBoard(kind)) {
            kind.transport = Transport::usb;
            kind.usbBus = device.usbBus > 0 ? device.usbBus : nextBus++;
        }
        specs.push_back(kind);
    }
    return specs;
}

std::string withPaths(std::string text, const std::vector<std::string>& paths) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
        replaceAll(text, "{node:" + std::to_string(k) + "}", paths[k]);
    }
    return text;
}

// Each device is in place, node and all, before the next is made, so the
// kernel hands out hidraw numbers in the row's order. That holds for USB
// boards too, which enumerate in random order when plugged in together.
bool createDevices(const Scenario& row, const std::vector<DeviceSpec>& specs, Devices& made,
                   std::vector<std::string>& problems) {
    const auto usbBoards = std::ranges::count(specs, Transport::usb, &DeviceSpec::transport);
    if (usbBoards > kMaxUsbBoards) {
        problems.push_back("setup: " + std::to_string(usbBoards) +
                           " USB boards; usb_f_hid makes at most " + std::to_string(kMaxUsbBoards) +
                           ", so the row must be uhid only");
        return false;
    }
    for (std::size_t k = 0; k < specs.size(); ++k) {
        std::string error;
        auto device = VirtualDevice::create(specs[k], "vboard" + std::to_string(k), error);
        if (!device) {
            problems.push_back("setup: " + error);
            return false;
        }
        // Enumeration through usbhid takes about half a second under TCG.
        const auto node = waitForNode(device->uniq(), 10000ms);
        made.devices.push_back(std::move(device));
        if (!node) {
            problems.push_back("setup: no hidraw node for " + deviceName(k, specs[k]));
            return false;
        }
        const std::string location =
            specs[k].transport == Transport::usb ? std::to_string(specs[k].usbBus) + "-1" : "-";
        if (node->usbLocation != location) {
            problems.push_back("setup: " + deviceName(k, specs[k]) + " is at USB location " +
                               node->usbLocation + ", expected " + location);
            return false;
        }
        if (!sendBefore(row.devices[k], *node, error)) {
            problems.push_back("setup: " + error);
            return false;
        }
        if (!made.nodes.empty() && node->hidrawNumber <= made.nodes.back().hidrawNumber) {
            problems.push_back("setup: " + node->devicePath + " does not come after " +
                               made.nodes.back().devicePath);
            return false;
        }
        made.nodes.push_back(*node);
    }
    return true;
}

// Boards go by USB location (bus, here), then those not on USB in hidraw
// order, which is the order the devices were made in.
std::size_t boardOrderKey(const DeviceSpec& kind, std::size_t index) {
    return kind.transport == Transport::usb ? static_cast<std::size_t>(kind.usbBus) : 1000 + index;
}

void removeDevices(Devices& made, std::vector<std::string>& problems) {
    made.devices.clear();
    for (const DeviceNode& node : made.nodes) {
        if (!waitForRemoval(node, 5000ms)) {
            problems.push_back("teardown: " + node.devicePath + " is still there");
        }
    }
    made.nodes.clear();
}

std::vector<std::vector<PortValues>> expectedWrites(const Scenario& row,
                                                    const std::vector<std::size_t>& boardOrder) {
    std::vector<std::vector<PortValues>> writes;
    std::vector<std::size_t> rowOrder;
    for (const DeviceRow& device : row.devices) {
        if (isBoard(device.kind)) {
            rowOrder.push_back(writes.size());
        }
        writes.push_back(device.expectedWrites);
    }
    // The k-th board of the row's order gets what the board at index k gets.
    if (!boardOrder.empty() && boardOrder.size() == rowOrder.size()) {
        for (std::size_t k = 0; k < rowOrder.size(); ++k) {
            writes[boardOrder[k]] = row.devices[rowOrder[k]].expectedWrites;
        }
    }
    return writes;
}

void checkDevices(const Scenario& row, const std::vector<DeviceSpec>& specs,
                  const std::vector<DeviceLog>& logs, const ChildOutcome& run,
                  const std::vector<std::vector<PortValues>>& expectedWrites,
                  const std::vector<std::size_t>& boardOrder, std::vector<std::string>& problems) {
    // Where each device stands in the order boards are written in: by USB
    // place, unless the path names its own board order.
    std::vector<std::size_t> rank(logs.size());
    for (std::size_t k = 0; k < rank.size(); ++k) {
        rank[k] = boardOrder.empty() ? boardOrderKey(specs[k], k) : k;
    }
    for (std::size_t k = 0; k < boardOrder.size(); ++k) {
        if (boardOrder[k] < rank.size()) {
            rank[boardOrder[k]] = k;
        }
    }
    std::vector<std::pair<Clock::time_point, std::size_t>> writes;
    for (std::size_t k = 0; k < logs.size(); ++k) {
        const DeviceLog& log = logs[k];
        const std::string name = deviceName(k, specs[k]);
        std::vector<Command> expected;
        for (const PortValues& ports : expectedWrites.at(k)) {
            expected.push_back(portCommand(ports));
        }
        if (log.commands != expected) {
            problems.push_back(name + " received " + describe(log.commands) + ", expected " +
                               describe(expected));
        }
        for (const std::string& fault : log.faults) {
            problems.push_back(name + ": " + fault);
        }
        if (log.closedBeforeReply) {
            problems.push_back(name +
                               " was closed before its reply was sent: a report with "
                               "another tag was taken for the reply");
        }
        // Commands written before the tool ran are not the tool's.
        const auto& times = log.commandTimes;
        for (std::size_t i = row.devices[k].sentBefore.size(); i < times.size(); ++i) {
            writes.emplace_back(times[i], rank[k]);
        }
    }
    std::ranges::sort(writes);
    if (!std::ranges::is_sorted(writes, {}, &std::pair<Clock::time_point, std::size_t>::second)) {
        problems.push_back("boards were not written in board-index order");
    }

    if (row.replyWait) {
        if (writes.empty()) {
            problems.push_back("no board received a command, so nothing waited for a reply");
        } else {
            const auto waited =
                std::chrono::duration_cast<milliseconds>(run.endedAt - writes.back().first);
            if (waited < row.replyWait->atLeast || waited > row.replyWait->atMost) {
                problems.push_back("the tool ended " + std::to_string(count(waited)) +
                                   " ms after the last command, expected " +
                                   std::to_string(count(row.replyWait->atLeast)) + " to " +
                                   std::to_string(count(row.replyWait->atMost)) + " ms");
            }
        }
    }
}

void checkRun(const Scenario& row, const ChildOutcome& run, const std::string& expected,
              std::vector<std::string>& problems) {
    if (!run.started) {
        problems.push_back("could not start the tool: " + run.error);
        return;
    }
    if (run.timedOut) {
        problems.push_back("the tool hung and was killed");
    } else if (run.exitCode < 0) {
        problems.push_back("the tool died of signal " + std::to_string(run.signal));
    } else if (run.exitCode != row.expectedExitCode) {
        problems.push_back("exit code " + std::to_string(run.exitCode) + ", expected " +
                           std::to_string(row.expectedExitCode));
    }
    const bool outputMatches =
        row.outputIsPrefix ? run.out.starts_with(expected) : run.out == expected;
    if (!outputMatches) {
        problems.push_back("standard output " + quoted(run.out) + ", expected " +
                           (row.outputIsPrefix ? "it to start with " : "") + quoted(expected));
    }
    if (!run.err.empty()) {
        problems.push_back("standard error " + quoted(run.err) + ", expected nothing");
    }
    const auto ran = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);
    if (ran < row.minimumRunTime) {
        problems.push_back("the tool ran " + std::to_string(count(ran)) +
                           " ms, expected at least " + std::to_string(count(row.minimumRunTime)) +
                           " ms");
    }
    if (row.maximumRunTime > 0ms && ran > row.maximumRunTime) {
        problems.push_back("the tool ran " + std::to_string(count(ran)) + " ms, expected at most " +
                           std::to_string(count(row.maximumRunTime)) + " ms");
    }
}

RowResult runScenario(const Scenario& row, Transport transport, const std::string& toolPath) {
    RowResult result;
    Devices made;
    const std::vector<DeviceSpec> specs = deviceSpecs(row, transport);
    if (createDevices(row, specs, made, result.problems)) {
        if (row.unprivileged) {
            for (std::size_t k = 0; k < made.nodes.size(); ++k) {
                ::chmod(made.nodes[k].devicePath.c_str(), row.devices[k].rootOnly ? 0600 : 0666);
            }
        }
        ChildRequest request;
        request.argv.push_back(toolPath);
        request.argv.insert(request.argv.end(), row.arguments.begin(), row.arguments.end());
        if (row.unprivileged) {
            request.user = kNobody;
        }
        const ChildOutcome run = runChild(request);
        result.toolTime = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);

        std::vector<DeviceLog> logs;
        for (auto& device : made.devices) {
            logs.push_back(device->finish());
        }
        checkRun(row, run, withNodes(row.expectedOutput, made.nodes), result.problems);
        checkDevices(row, specs, logs, run, expectedWrites(row, {}), {}, result.problems);
    }

    removeDevices(made, result.problems);
    return result;
}

bool isBoard(const DeviceSpec& kind) {
    return kind.vendorId == kBoardVendor &&
           (kind.productId == kBoardProduct || kind.productId == kBoardProductB);
}

}  // namespace e2e
