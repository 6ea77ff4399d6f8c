// Checking one row of the table against a run of the tool and what each
// device received; the same checks for every transport. Plain C++, so the
// unit tests play the table through their fake HID layer with it too.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "device_kind.hpp"
#include "scenario.hpp"

namespace e2e {

// "device K (1352:0120, answers)", for messages.
std::string deviceName(std::size_t index, const DeviceSpec& kind);

void replaceAll(std::string& text, const std::string& token, const std::string& value);

// The row's devices as a run over `transport` makes them: boards over the
// transport, each USB board on its own bus (the fake's boards likewise).
std::vector<DeviceSpec> deviceSpecs(const Scenario& row, Transport transport);

// "{node:K}" in `text` replaced by paths[K], "{location:K}" by locations[K].
std::string withPlaces(std::string text, const std::vector<std::string>& paths,
                       const std::vector<std::string>& locations = {});

// What each device must receive when the boards' indices follow
// `boardOrder` (device indices, first the board at index 0) rather than the
// row's order; an empty `boardOrder` keeps the row's order.
std::vector<std::vector<PortValues>> expectedWrites(const Scenario& row,
                                                    const std::vector<std::size_t>& boardOrder);

void checkRun(const Scenario& row, const ToolRun& run, const std::string& expectedOutput,
              std::vector<std::string>& problems);

// A row that bounds no time of its own is held to the transport's bound,
// less what the devices spent holding replies back on purpose.
void checkRunBound(const Scenario& row, Transport transport, const ToolRun& run,
                   const std::vector<DeviceLog>& logs, std::vector<std::string>& problems);

// The run's times that bounds are checked against, for a row that passed:
// the whole run, and after the last command, the first and the last output.
std::string runTimes(const Scenario& row, const ToolRun& run, const std::vector<DeviceLog>& logs);
// An empty `boardOrder` means boards by USB place, then the others in the
// row's order.
void checkDevices(const Scenario& row, const std::vector<DeviceSpec>& specs,
                  const std::vector<DeviceLog>& logs, const ToolRun& run,
                  const std::vector<std::vector<PortValues>>& expectedWrites,
                  const std::vector<std::size_t>& boardOrder, std::vector<std::string>& problems);

}  // namespace e2e
