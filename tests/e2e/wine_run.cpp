#include "wine_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>

#include "scenario_run.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Standard output in a UTF-8 locale, and in a Japanese one, where the tool
// writes code page 932 (wine-guest hands that back as UTF-8 once it has
// checked the bytes). Not plain C: Wine would then read the arguments'
// UTF-8 bytes as another code page before the tool sees them.
const char* const kLocales[] = {"C.UTF-8", "ja_JP.UTF-8"};

// The device path Wine gives a hidraw device: the IDs and the serial number
// (the row's "vboardK") in an instance ID, and the HID interface class.
std::string windowsPath(const DeviceSpec& kind, std::size_t index) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", kind.vendorId, kind.productId);
    return std::string("\\\\?\\hid#") + ids + "#0&vboard" + std::to_string(index) +
           "&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Why a row cannot mean under Wine what it means on Windows, or "".
std::string whyLeftOut(const Scenario& row) {
    const bool rootOnly = std::ranges::any_of(row.devices, &DeviceRow::rootOnly);
    if (row.unprivileged || rootOnly) {
        return "Wine opens every hidraw node for all its programs when it starts, so the "
               "node's owner does not decide what the tool may open";
    }
    const bool vanishes = std::ranges::any_of(row.devices, [](const DeviceRow& device) {
        return device.kind.behaviour == Behaviour::vanishes;
    });
    if (vanishes) {
        return "Wine does not pass on a device that goes while it runs: the tool's read "
               "ends at its time limit instead of at once";
    }
    return "";
}

using DeviceKinds = std::vector<std::tuple<std::uint16_t, std::uint16_t, Behaviour>>;

DeviceKinds kindsOf(const Scenario& row) {
    DeviceKinds kinds;
    for (const DeviceRow& device : row.devices) {
        kinds.emplace_back(device.kind.vendorId, device.kind.productId, device.kind.behaviour);
    }
    return kinds;
}

// Rows with the same devices share one start of Wine, in table order.
std::vector<std::vector<const Scenario*>> groupByDevices(const std::vector<const Scenario*>& rows) {
    std::vector<std::vector<const Scenario*>> groups;
    for (const Scenario* row : rows) {
        auto group = std::ranges::find_if(
            groups, [&](const auto& g) { return kindsOf(*g.front()) == kindsOf(*row); });
        if (group == groups.end()) {
            groups.push_back({row});
        } else {
            group->push_back(row);
        }
    }
    return groups;
}

ChildOutcome guest(const WineSetup& setup, std::vector<std::string> words,
                   milliseconds limit = 10000ms) {
    ChildRequest request;
    request.argv = {"/bin/sh", setup.guestScript};
    request.argv.insert(request.argv.end(), words.begin(), words.end());
    request.limit = limit;
    return runChild(request);
}

long took(const ChildOutcome& run) {
    return static_cast<long>(
        std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt).count());
}

void report(const std::string& name, const std::vector<std::string>& problems, long ms,
            TableCount& count) {
    if (problems.empty()) {
        ++count.passed;
        std::printf("PASS  %s (%ld ms)\n", name.c_str(), ms);
    } else {
        ++count.failed;
        std::printf("FAIL  %s\n", name.c_str());
        for (const std::string& problem : problems) {
            std::printf("      - %s\n", problem.c_str());
        }
    }
    std::fflush(stdout);
}

void playRow(const WineSetup& setup, const Scenario& row, const char* locale, Devices& made,
             const std::vector<std::string>& paths, TableCount& count) {
    std::vector<std::string> words = {"run", locale};
    words.insert(words.end(), row.arguments.begin(), row.arguments.end());
    const ChildOutcome run = guest(setup, words);
    std::vector<DeviceLog> logs;
    for (auto& device : made.devices) {
        logs.push_back(device->takeLog());
    }

    const std::vector<std::size_t> order =
        row.windowsOrder ? row.windowsOrder->boards : std::vector<std::size_t>{};
    const std::string& output = row.windowsOrder && row.windowsOrder->expectedOutput
                                    ? *row.windowsOrder->expectedOutput
                                    : row.expectedOutput;
    std::vector<std::string> problems;
    checkRun(row, run, withCrLf(withPaths(output, paths)), problems);
    checkDevices(row, deviceSpecs(row, Transport::uhid), logs, run, expectedWrites(row, order),
                 order, problems);
    std::string name = row.name + " [" + locale + "]";
    if (row.replyWait) {
        // How long a board that does not answer costs: from its command to
        // the tool's end.
        std::optional<Clock::time_point> last;
        for (const DeviceLog& log : logs) {
            for (const auto& at : log.commandTimes) {
                last = last ? std::max(*last, at) : at;
            }
        }
        if (last) {
            name += " (ended " +
                    std::to_string(
                        std::chrono::duration_cast<milliseconds>(run.endedAt - *last).count()) +
                    " ms after the last command)";
        }
    }
    report(name, problems, took(run), count);
}

void playGroup(const WineSetup& setup, const std::vector<const Scenario*>& rows,
               TableCount& count) {
    std::vector<std::string> problems;
    Devices made;
    const Scenario& first = *rows.front();
    if (createDevices(first, deviceSpecs(first, Transport::uhid), made, problems)) {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < first.devices.size(); ++k) {
            paths.push_back(windowsPath(first.devices[k].kind, k));
        }
        const ChildOutcome start = guest(setup, {"start"}, 300000ms);
        if (start.exitCode != 0) {
            problems.push_back("Wine did not start (exit code " + std::to_string(start.exitCode) +
                               ")");
        } else {
            std::printf("----  Wine started in %ld ms with %zu devices\n", took(start),
                        first.devices.size());
            for (std::size_t k = 0; k < made.devices.size(); ++k) {
                if (!made.devices[k]->takeLog().commands.empty()) {
                    problems.push_back("device " + std::to_string(k) +
                                       " was written while Wine started");
                }
            }
            for (const Scenario* row : rows) {
                for (const char* locale : kLocales) {
                    playRow(setup, *row, locale, made, paths, count);
                }
            }
        }
        const ChildOutcome stop = guest(setup, {"stop"}, 60000ms);
        if (stop.exitCode != 0) {
            problems.push_back("Wine did not stop (exit code " + std::to_string(stop.exitCode) +
                               ")");
        }
    }
    removeDevices(made, problems);
    if (!problems.empty()) {
        report("Wine with the devices of \"" + first.name + "\"", problems, 0, count);
    }
}

}  // namespace

TableCount runWineTable(const WineSetup& setup, const std::vector<const Scenario*>& rows) {
    TableCount count;
    std::vector<const Scenario*> staged;
    for (const Scenario* row : rows) {
        if (const std::string why = whyLeftOut(*row); !why.empty()) {
            std::printf("LEFT OUT  %s: %s\n", row->name.c_str(), why.c_str());
        } else {
            staged.push_back(row);
        }
    }
    const ChildOutcome ready = guest(setup, {"setup", setup.prefix, setup.executable}, 300000ms);
    if (ready.exitCode != 0) {
        ++count.failed;
        std::printf("FAIL  setting up Wine (exit code %d): %s%s\n", ready.exitCode,
                    ready.out.c_str(), ready.err.c_str());
        return count;
    }
    std::printf("----  Wine set up in %ld ms\n", took(ready));
    for (const auto& group : groupByDevices(staged)) {
        playGroup(setup, group, count);
    }
    return count;
}

}  // namespace e2e
