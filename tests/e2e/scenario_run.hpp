// Plays one row of the table against the real tool and says what differed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "device_nodes.hpp"
#include "scenario.hpp"
#include "scenario_check.hpp"
#include "table_play.hpp"
#include "virtual_device.hpp"

namespace e2e {

// Rows against the Linux build, with boards (vendor 1352, product 0120 or
// 0121) made through uhid or on a USB bus; every other device is a uhid
// device.
class DevicePlayer final : public RowPlayer {
  public:
    DevicePlayer(Transport transport, std::string toolPath)
        : transport_(transport), toolPath_(std::move(toolPath)) {}
    Transport transport() const override { return transport_; }
    RowResult play(const Scenario& row) override;

  private:
    Transport transport_;
    std::string toolPath_;
};

// The parts of a run, for paths that play rows their own way.

struct Devices {
    std::vector<std::unique_ptr<VirtualDevice>> devices;
    std::vector<DeviceNode> nodes;
};

// The row's devices, each in place before the next is made, so hidraw
// numbers ascend in the row's order.
bool createDevices(const Scenario& row, const std::vector<DeviceSpec>& specs, Devices& made,
                   std::vector<std::string>& problems);
void removeDevices(Devices& made, std::vector<std::string>& problems);

// What a replacement did while the tool ran, for the row to check afterwards.
struct Replaced {
    DeviceLog removedLog;  // what the removed device received before it went
    std::unique_ptr<VirtualDevice> made;
    std::optional<DeviceNode> node;
    std::vector<std::string> problems;
};

// The device a row's replacement makes over `transport`.
DeviceSpec replacementSpec(const Replacement& replacement, const std::vector<DeviceSpec>& specs,
                           Transport transport);

// On the trigger device's thread, while the tool waits for its reply: only
// the removed device and `replaced` are touched. `released`, when given,
// waits after the removal until whatever held the removed device's node
// has let go of it (the kernel hands its number on only then), or says why
// not.
void replace(const Replacement& replacement, const DeviceSpec& kind, Devices& made,
             Replaced& replaced, const std::function<bool(std::string&)>& released = {});

// Once the trigger device has finished: the replacement's outcome into the
// row's devices and problems.
void takeReplacement(const Replacement& replacement, Devices& made, Replaced& replaced,
                     std::vector<std::string>& problems);

}  // namespace e2e
