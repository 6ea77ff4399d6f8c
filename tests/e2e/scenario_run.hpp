// Plays one row of the table against the real tool and says what differed.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "device_nodes.hpp"
#include "scenario.hpp"

namespace e2e {

struct RowResult {
    std::vector<std::string> problems;  // empty when the row passed
    std::chrono::milliseconds toolTime{0};
};

// Boards (vendor 1352, product 0120 or 0121) are made over `transport`;
// every other device is a uhid device.
RowResult runScenario(const Scenario& row, Transport transport, const std::string& toolPath);

// The parts of a run, for paths that play rows their own way.

bool isBoard(const DeviceSpec& kind);

// The row's devices as a run over `transport` makes them: boards over the
// transport, each USB board on its own bus.
std::vector<DeviceSpec> deviceSpecs(const Scenario& row, Transport transport);

struct Devices {
    std::vector<std::unique_ptr<VirtualDevice>> devices;
    std::vector<DeviceNode> nodes;
};

// The row's devices, each in place before the next is made, so hidraw
// numbers ascend in the row's order.
bool createDevices(const Scenario& row, const std::vector<DeviceSpec>& specs, Devices& made,
                   std::vector<std::string>& problems);
void removeDevices(Devices& made, std::vector<std::string>& problems);

// "{node:K}" in `text` replaced by paths[K].
std::string withPaths(std::string text, const std::vector<std::string>& paths);

// What each device must receive when the boards' indices follow
// `boardOrder` (device indices, first the board at index 0) rather than the
// row's order; an empty `boardOrder` keeps the row's order.
std::vector<std::vector<PortValues>> expectedWrites(const Scenario& row,
                                                    const std::vector<std::size_t>& boardOrder);

void checkRun(const Scenario& row, const ChildOutcome& run, const std::string& expectedOutput,
              std::vector<std::string>& problems);
// An empty `boardOrder` means boards by USB place, then the others in the
// row's order.
void checkDevices(const Scenario& row, const std::vector<DeviceSpec>& specs,
                  const std::vector<DeviceLog>& logs, const ChildOutcome& run,
                  const std::vector<std::vector<PortValues>>& expectedWrites,
                  const std::vector<std::size_t>& boardOrder, std::vector<std::string>& problems);

}  // namespace e2e
