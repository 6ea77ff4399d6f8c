/*
 * Stages one row of the table on virtual devices over a transport, runs the tool against them as a
 * child process and checks what it did. `DevicePlayer::play` builds the specs, makes the devices
 * one at a time through `createDevices`, and loosens node modes for unprivileged rows before
 * starting the tool. It may hook a replacement onto the trigger device's next reply. Once the tool
 * ends it finishes every device to collect its log and passes the logs to the shared checks.
 * `removeDevices` then tears the devices down, even when setup failed part way.
 */
#include "scenario_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "child_process.hpp"
#include "device_nodes.hpp"
#include "usb_gadget.hpp"
#include "virtual_device.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The uid the tool runs as for rows marked unprivileged.
constexpr uid_t kNobody = 65534;

// Parallel lists, so "{node:K}" and "{location:K}" name the K-th made node; a replacement's node
// is appended last, so it takes the index after the row's last device.
std::string withNodes(const std::string& text, const std::vector<DeviceNode>& nodes) {
    std::vector<std::string> paths;
    std::vector<std::string> locations;
    for (const DeviceNode& node : nodes) {
        paths.push_back(node.devicePath);
        locations.push_back(node.usbLocation);
    }
    return withPlaces(text, paths, locations);
}

// What a program before the tool wrote to the node, framed as the tool frames
// it: report number 0, then the 64 command bytes.
bool sendBefore(const DeviceRow& device, const DeviceNode& node, std::string& error) {
    // Rows with nothing to send never open the node at all.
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
        // Zeroed, so byte 0 is report number 0; the 64 command bytes follow it.
        std::uint8_t report[65] = {};
        const Command command = portCommand(ports);
        std::copy(command.begin(), command.end(), report + 1);
        // A short write counts as a failure; the loop stops, but the descriptor is still closed.
        if (::write(fd, report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
            error = "cannot write " + node.devicePath + ": " + std::strerror(errno);
            sent = false;
            break;
        }
    }
    ::close(fd);
    return sent;
}

}  // namespace

// Each device is in place, node and all, before the next is made, so the
// kernel hands out hidraw numbers in the row's order. That holds for USB
// boards too, which enumerate in random order when plugged in together.
bool createDevices(const Scenario& row, const std::vector<DeviceSpec>& specs, Devices& made,
                   std::vector<std::string>& problems) {
    // Only specs whose transport is USB count, so fake boards and uhid decoys are not limited.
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
        // Kept in `made` before the node check, so the device is released even when setup stops
        // here.
        made.devices.push_back(std::move(device));
        if (!node) {
            problems.push_back("setup: no hidraw node for " + deviceName(k, specs[k]));
            return false;
        }
        // Boards sit at port 1 of their bus, so a board on bus 3 must report "3-1"; anything not
        // over USB must report "-".
        const std::string location =
            specs[k].transport == Transport::usb ? std::to_string(specs[k].usbBus) + "-1" : "-";
        if (node->usbLocation != location) {
            problems.push_back("setup: " + deviceName(k, specs[k]) + " is at USB location " +
                               node->usbLocation + ", expected " + location);
            return false;
        }
        // `specs` follows `row.devices` index for index, so device K's earlier commands go to node
        // K.
        if (!sendBefore(row.devices[k], *node, error)) {
            problems.push_back("setup: " + error);
            return false;
        }
        // Hidraw numbers must strictly ascend: a new hidraw2 after hidraw2, or hidraw1 after
        // hidraw2, fails the row.
        if (!made.nodes.empty() && node->hidrawNumber <= made.nodes.back().hidrawNumber) {
            problems.push_back("setup: " + node->devicePath + " does not come after " +
                               made.nodes.back().devicePath);
            return false;
        }
        made.nodes.push_back(*node);
    }
    return true;
}

// A board made over USB takes the removed one's bus, so it sits in the same
// place, as a board that came back after a hub reset would.
DeviceSpec replacementSpec(const Replacement& replacement, const std::vector<DeviceSpec>& specs,
                           Transport transport) {
    // Over other transports the replacement keeps its row's kind unchanged.
    DeviceSpec kind = replacement.made.kind;
    if (transport == Transport::usb && isBoard(kind)) {
        kind.transport = Transport::usb;
        kind.usbBus = specs.at(replacement.removed).usbBus;
    }
    return kind;
}

void replace(const Replacement& replacement, const DeviceSpec& kind, Devices& made,
             Replaced& replaced, const std::function<bool(std::string&)>& released) {
    // The count before the new device is added, so it is named and logged as the device after the
    // row's last.
    const std::size_t index = made.devices.size();
    VirtualDevice& removed = *made.devices.at(replacement.removed);
    // The log is taken before the device is destroyed; `play` later puts it in the removed
    // device's slot.
    replaced.removedLog = removed.finish();
    const DeviceNode gone = made.nodes.at(replacement.removed);
    // The slot stays null, which `takeReplacement` reads as proof that the removal happened.
    made.devices[replacement.removed].reset();
    if (!waitForRemoval(gone, 5000ms)) {
        replaced.problems.push_back("setup: " + gone.devicePath + " stayed after its device went");
        return;
    }
    std::string error;
    // The optional callback runs only once the old node is gone and before the new device exists;
    // if it fails, no device is made.
    if (released && !released(error)) {
        replaced.problems.push_back("setup: " + error);
        return;
    }
    replaced.made = VirtualDevice::create(kind, "vboard" + std::to_string(index), error);
    if (!replaced.made) {
        replaced.problems.push_back("setup: " + error);
        return;
    }
    replaced.node = waitForNode(replaced.made->uniq(), 10000ms);
    if (!replaced.node) {
        replaced.problems.push_back("setup: no hidraw node for " + deviceName(index, kind));
    } else if (replaced.node->hidrawNumber != gone.hidrawNumber) {
        replaced.problems.push_back("setup: " + deviceName(index, kind) + " took " +
                                    replaced.node->devicePath + ", not " + gone.devicePath);
    }
}

void takeReplacement(const Replacement& replacement, Devices& made, Replaced& replaced,
                     std::vector<std::string>& problems) {
    // Problems recorded on the trigger's thread are carried over whether or not the replacement
    // happened.
    problems.insert(problems.end(), replaced.problems.begin(), replaced.problems.end());
    // A live slot means the hook never fired.
    if (made.devices.at(replacement.removed)) {
        problems.push_back("setup: device " + std::to_string(replacement.removed) +
                           " was never removed: device " + std::to_string(replacement.trigger) +
                           " received no command");
        return;
    }
    // The new device is appended only when both it and its node exist; otherwise the log count
    // misses `allSpecs` and `checkDevices` is skipped.
    if (replaced.made && replaced.node) {
        made.devices.push_back(std::move(replaced.made));
        made.nodes.push_back(*replaced.node);
    }
}

// Clearing destroys the devices first; only then can their nodes be waited out.
void removeDevices(Devices& made, std::vector<std::string>& problems) {
    made.devices.clear();
    for (const DeviceNode& node : made.nodes) {
        if (!waitForRemoval(node, 5000ms)) {
            problems.push_back("teardown: " + node.devicePath + " is still there");
        }
    }
    made.nodes.clear();
}

RowResult DevicePlayer::play(const Scenario& row) {
    const Transport transport = transport_;
    RowResult result;
    // USB rows need one dummy bus per possible board, since each board sits on its own bus.
    if (transport == Transport::usb && usbBusCount() < kMaxUsbBoards) {
        result.problems.push_back("dummy_hcd offers " + std::to_string(usbBusCount()) +
                                  " USB buses, the USB rows need " + std::to_string(kMaxUsbBoards));
        return result;
    }
    Devices made;
    const std::vector<DeviceSpec> specs = deviceSpecs(row, transport);
    if (createDevices(row, specs, made, result.problems)) {
        if (row.unprivileged) {
            // Mode 0600 keeps a root-only node closed to nobody, while 0666 opens the others; no
            // replacement exists yet, so `made.nodes[k]` matches `row.devices[k]`.
            for (std::size_t k = 0; k < made.nodes.size(); ++k) {
                ::chmod(made.nodes[k].devicePath.c_str(), row.devices[k].rootOnly ? 0600 : 0666);
            }
        }
        ChildRequest request;
        request.argv.push_back(toolPath_);
        request.argv.insert(request.argv.end(), row.arguments.begin(), row.arguments.end());
        if (row.unprivileged) {
            request.user = kNobody;
        }
        // Captured by reference in the hook, so the trigger must be finished before this goes out
        // of scope.
        Replaced replaced;
        std::vector<DeviceSpec> allSpecs = specs;
        if (row.replacement) {
            allSpecs.push_back(replacementSpec(*row.replacement, specs, transport));
            VirtualDevice& trigger = *made.devices.at(row.replacement->trigger);
            // Fires on the trigger's first command, before it replies, so the tool sees the swap
            // mid-run.
            trigger.beforeNextReply(
                [&] { replace(*row.replacement, allSpecs.back(), made, replaced); });
        }
        const ChildOutcome run = runChild(request);
        result.toolTime = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);

        std::vector<DeviceLog> logs;
        if (row.replacement) {
            // The replacement runs on the trigger's thread; it is over once
            // that device has finished.
            made.devices[row.replacement->trigger]->finish();
            // Clearing the hook drops its references to locals once the trigger is done.
            made.devices[row.replacement->trigger]->beforeNextReply(nullptr);
            takeReplacement(*row.replacement, made, replaced, result.problems);
        }
        for (std::size_t k = 0; k < made.devices.size(); ++k) {
            // A null slot is the removed device, so its saved log keeps logs index-aligned with
            // `allSpecs`.
            logs.push_back(made.devices[k] ? made.devices[k]->finish() : replaced.removedLog);
        }
        checkRun(row, run, withNodes(row.expectedOutput, made.nodes), result.problems);
        if (logs.size() == allSpecs.size()) {
            // Empty board orders: expected writes follow the row, and write order is checked by
            // USB place, then hidraw order.
            checkDevices(row, allSpecs, logs, run, expectedWrites(row, {}), {}, result.problems);
        }
        checkRunBound(row, transport, run, logs, result.problems);
        result.times = runTimes(row, run, logs);
    }

    // Runs after failed setups too, so devices made before a failure are removed.
    removeDevices(made, result.problems);
    return result;
}

}  // namespace e2e
