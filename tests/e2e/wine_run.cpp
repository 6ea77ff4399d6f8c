#include "wine_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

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

using DeviceKinds = std::vector<std::tuple<std::uint16_t, std::uint16_t, Behaviour>>;

DeviceKinds kindsOf(const Scenario& row) {
    DeviceKinds kinds;
    for (const DeviceRow& device : row.devices) {
        kinds.emplace_back(device.kind.vendorId, device.kind.productId, device.kind.behaviour);
    }
    return kinds;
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

}  // namespace

WinePlayer::~WinePlayer() { endSession(); }

// Rows with the same devices next to each other, otherwise in table order.
std::vector<const Scenario*> WinePlayer::order(std::vector<const Scenario*> rows) {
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
    std::vector<const Scenario*> ordered;
    for (const auto& group : groups) {
        ordered.insert(ordered.end(), group.begin(), group.end());
    }
    return ordered;
}

bool WinePlayer::startSession(const Scenario& row, std::vector<std::string>& problems) {
    sessionRow_ = &row;
    if (!createDevices(row, deviceSpecs(row, Transport::uhid), made_, problems)) {
        return false;
    }
    paths_.clear();
    for (std::size_t k = 0; k < row.devices.size(); ++k) {
        paths_.push_back(windowsPath(row.devices[k].kind, k));
    }
    const ChildOutcome start = guest(setup_, {"start"}, 300000ms);
    wineRunning_ = true;
    if (start.exitCode != 0) {
        problems.push_back("Wine did not start (exit code " + std::to_string(start.exitCode) + ")");
        return false;
    }
    std::printf("----  Wine started in %ld ms with %zu devices\n", took(start), row.devices.size());
    for (std::size_t k = 0; k < made_.devices.size(); ++k) {
        if (!made_.devices[k]->takeLog().commands.empty()) {
            problems.push_back("device " + std::to_string(k) + " was written while Wine started");
        }
    }
    return problems.empty();
}

std::vector<std::string> WinePlayer::endSession() {
    std::vector<std::string> problems;
    if (wineRunning_) {
        const ChildOutcome stop = guest(setup_, {"stop"}, 60000ms);
        if (stop.exitCode != 0) {
            problems.push_back("Wine did not stop (exit code " + std::to_string(stop.exitCode) +
                               ")");
        }
        wineRunning_ = false;
    }
    removeDevices(made_, problems);
    sessionRow_ = nullptr;
    return problems;
}

RowResult WinePlayer::play(const Scenario& row) {
    RowResult result;
    if (!ready_) {
        const ChildOutcome ready =
            guest(setup_, {"setup", setup_.prefix, setup_.executable}, 300000ms);
        ready_ = ready.exitCode == 0;
        if (*ready_) {
            std::printf("----  Wine set up in %ld ms\n", took(ready));
        } else {
            setupProblem_ = "setting up Wine failed (exit code " + std::to_string(ready.exitCode) +
                            "): " + ready.out + ready.err;
        }
    }
    if (!*ready_) {
        result.problems.push_back(setupProblem_);
        return result;
    }
    if (sessionRow_ == nullptr || kindsOf(*sessionRow_) != kindsOf(row)) {
        result.problems = endSession();
        if (!startSession(row, result.problems)) {
            return result;
        }
    }

    const std::vector<std::size_t> order =
        row.windowsOrder ? row.windowsOrder->boards : std::vector<std::size_t>{};
    const std::string& output = row.windowsOrder && row.windowsOrder->expectedOutput
                                    ? *row.windowsOrder->expectedOutput
                                    : row.expectedOutput;
    for (const char* locale : kLocales) {
        std::vector<std::string> words = {"run", locale};
        words.insert(words.end(), row.arguments.begin(), row.arguments.end());
        ChildOutcome run = guest(setup_, words);
        std::vector<DeviceLog> logs;
        for (auto& device : made_.devices) {
            logs.push_back(device->takeLog());
        }
        if (locale == kLocales[0]) {
            result.toolTime = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);
        }
        if (locale != kLocales[0]) {
            // This run's output reaches us through iconv, all at its end,
            // and its end comes after that: the first locale's run times
            // the end, this one only the whole run.
            run.firstOutputAt.reset();
            run.lastOutputAt.reset();
            run.endIsTheTools = false;
        }
        result.times += (result.times.empty() ? "" : "; ") + std::string(locale) + ": " +
                        runTimes(row, run, logs);
        std::vector<std::string> problems;
        checkRun(row, run, withCrLf(withPlaces(output, paths_)), problems);
        checkDevices(row, deviceSpecs(row, Transport::uhid), logs, run, expectedWrites(row, order),
                     order, problems);
        checkRunBound(row, Transport::wine, run, logs, problems);
        for (const std::string& problem : problems) {
            result.problems.push_back(std::string(locale) + ": " + problem);
        }
    }
    return result;
}

std::vector<std::string> WinePlayer::finish() { return endSession(); }

}  // namespace e2e
