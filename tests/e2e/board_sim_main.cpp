// Virtual boards around one command: makes the boards, runs the command
// while they exist, then tells what each board now drives. For trying the
// tool without hardware, and for anything else that needs boards to talk to.
// usbio2-board-sim [--boards N] [--usb] -- COMMAND [ARGUMENTS...]
// --usb makes them USB boards on dummy_hcd's buses 1, 2, ... (at most four)
// instead of uhid devices.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "device_nodes.hpp"
#include "usb_gadget.hpp"
#include "virtual_device.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kMaxBoards = 64;  // hidraw minors the kernel has

// Prints the synopsis to standard error and returns 100, the code for any malformed command line,
// apart from 101 when a board or the command cannot be started and 102 when the command did not
// exit normally.
int usage() {
    std::fprintf(stderr,
                 "usage: usbio2-board-sim [--boards N] [--usb] -- COMMAND [ARGUMENTS...]\n");
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    int boards = 2;
    bool usb = false;
    int i = 1;
    // Options are read up to the first "--", and i is left pointing at it, so argv[i + 1] onward
    // is the command.
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string option = argv[i];
        if (option == "--boards" && i + 1 < argc) {
            const std::string value = argv[++i];
            // The whole value must parse and fall within 0..kMaxBoards: "3x", "-1" and "65" all
            // end in usage, while "0" runs the command with no boards.
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), boards);
            if (error != std::errc{} || end != value.data() + value.size() || boards < 0 ||
                boards > kMaxBoards) {
                return usage();
            }
        } else if (option == "--usb") {
            usb = true;
        } else {
            return usage();
        }
    }
    // Needs "--" and at least one word after it; with no "--" at all, i equals argc and this fails
    // too. With --usb, too many boards is rejected before any board is made.
    if (i + 1 >= argc || (usb && boards > e2e::kMaxUsbBoards)) {
        return usage();
    }

    std::vector<std::unique_ptr<e2e::VirtualDevice>> devices;
    std::vector<e2e::DeviceNode> nodes;
    // Board k is named "vboard<k>" and with --usb sits on bus k + 1, so board 0 is on bus 1 and
    // board 1 on bus 2.
    for (int k = 0; k < boards; ++k) {
        // Alternate the two product IDs, so both kinds are always present.
        const e2e::DeviceSpec kind{
            .vendorId = e2e::kBoardVendor,
            .productId = k % 2 == 0 ? e2e::kBoardProduct : e2e::kBoardProductB,
            .transport = usb ? e2e::Transport::usb : e2e::Transport::uhid,
            .usbBus = k + 1};
        std::string error;
        auto device = e2e::VirtualDevice::create(kind, "vboard" + std::to_string(k), error);
        if (!device) {
            std::fprintf(stderr, "usbio2-board-sim: %s\n", error.c_str());
            return 101;
        }
        // The name given to create() is what the lookup matches as the device's serial number,
        // waiting up to 10 s.
        const auto node = e2e::waitForNode(device->uniq(), 10000ms);
        if (!node) {
            std::fprintf(stderr, "usbio2-board-sim: board %d has no hidraw node\n", k);
            return 101;
        }
        devices.push_back(std::move(device));
        nodes.push_back(*node);
    }

    e2e::ChildRequest request;
    // The command's output is not captured, so it appears among this program's own lines; it may
    // run for 600 s.
    request.argv.assign(argv + i + 1, argv + argc);
    request.captureOutput = false;
    request.limit = 600s;
    const e2e::ChildOutcome run = e2e::runChild(request);
    if (!run.started) {
        std::fprintf(stderr, "usbio2-board-sim: %s\n", run.error.c_str());
        return 101;
    }
    if (run.timedOut) {
        // limit is in milliseconds, so 600000 ms prints "600 s".
        std::printf("-- %s was stopped after %lld s\n", request.argv[0].c_str(),
                    static_cast<long long>(request.limit.count() / 1000));
    } else if (run.exitCode >= 0) {
        std::printf("-- exit code %d\n", run.exitCode);
    } else {
        std::printf("-- killed by signal %d\n", run.signal);
    }
    // devices[k] and nodes[k] were pushed together, so they describe the same board; finish() runs
    // only after the command has ended.
    for (std::size_t k = 0; k < devices.size(); ++k) {
        const e2e::DeviceLog log = devices[k]->finish();
        const e2e::DeviceSpec& kind = devices[k]->kind();
        std::printf("board %zu (%s, %04x:%04x", k, nodes[k].devicePath.c_str(), kind.vendorId,
                    kind.productId);
        if (kind.transport == e2e::Transport::usb) {
            std::printf(", USB %s", nodes[k].usbLocation.c_str());
        }
        std::printf("): ");
        if (log.ports) {
            // A port written as 5 prints "5 (0x05)".
            std::printf("port 1 = %u (0x%02x), port 2 = %u (0x%02x)", log.ports->port1,
                        log.ports->port1, log.ports->port2, log.ports->port2);
            if (log.commands.size() > 1) {
                std::printf(", after %zu commands", log.commands.size());
            }
            std::printf("\n");
        } else {
            std::printf("not written\n");
        }
        for (const std::string& fault : log.faults) {
            std::printf("board %zu: %s\n", k, fault.c_str());
        }
    }
    // The command's own exit code passes through; a command that was killed, whether at the limit
    // or by a signal, gives 102.
    return run.exitCode >= 0 ? run.exitCode : 102;
}
