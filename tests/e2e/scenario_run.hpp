// Plays one row of the table against the real tool and says what differed.
#pragma once

#include <chrono>
#include <memory>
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

}  // namespace e2e
