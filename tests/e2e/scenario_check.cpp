// Checking a row against what the tool did and what each device received,
// whichever transport played it.
#include "scenario_check.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace e2e {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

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

std::string hexId(std::uint16_t id) {
    return hexByte(static_cast<std::uint8_t>(id >> 8)) +
           hexByte(static_cast<std::uint8_t>(id & 0xFF));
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

long count(milliseconds span) { return static_cast<long>(span.count()); }

std::string since(Clock::time_point from, Clock::time_point to) {
    const auto span = std::chrono::duration_cast<milliseconds>(to - from);
    return (span.count() < 0 ? "" : "+") + std::to_string(count(span)) + " ms";
}

// The input reports a device sent and when each was taken, timed from its
// first command in the run: what tells a tool that took a report with
// another tag for its reply from one that read the reply.
std::string describeSent(const DeviceLog& log, std::size_t firstCommand, Clock::time_point ended) {
    if (firstCommand >= log.commandTimes.size()) {
        return "";
    }
    const Clock::time_point origin = log.commandTimes[firstCommand];
    std::string text;
    for (const SentReport& report : log.sent) {
        text +=
            (text.empty() ? "" : "; ") + std::string("tag ") + hexByte(report.tag) +
            (report.isReply ? " (the reply)" : " (another tag)") + " sent at " +
            since(origin, report.sentAt) +
            (report.fetchedAt ? ", taken at " + since(origin, *report.fetchedAt) : ", never taken");
    }
    return "its command came at +0 ms; reports it sent: " + (text.empty() ? "none" : text) +
           "; the tool ended at " + since(origin, ended);
}

// When the last command of the tool's run reached a device, if any did.
std::optional<Clock::time_point> lastCommandAt(const Scenario& row,
                                               const std::vector<DeviceLog>& logs) {
    std::optional<Clock::time_point> last;
    const std::vector<DeviceRow> devices = allDevices(row);
    for (std::size_t k = 0; k < logs.size() && k < devices.size(); ++k) {
        const auto& times = logs[k].commandTimes;
        for (std::size_t i = devices[k].sentBefore.size(); i < times.size(); ++i) {
            last = last ? std::max(*last, times[i]) : times[i];
        }
    }
    return last;
}

// Boards go by USB location (bus, here), then those not on USB in hidraw
// order, which is the order the devices were made in.
std::size_t boardOrderKey(const DeviceSpec& kind, std::size_t index) {
    const bool onUsb = kind.transport == Transport::usb || kind.transport == Transport::fake;
    return onUsb ? static_cast<std::size_t>(kind.usbBus) : 1000 + index;
}

}  // namespace

std::string deviceName(std::size_t index, const DeviceSpec& kind) {
    std::string text = "device " + std::to_string(index) + " (" + hexId(kind.vendorId) + ":" +
                       hexId(kind.productId) + ", " + behaviourName(kind.behaviour);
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

// The devices as this run makes them: boards over the transport, each USB
// board on its own bus; the fake gives its boards USB places the same way.
std::vector<DeviceSpec> deviceSpecs(const Scenario& row, Transport transport) {
    std::vector<DeviceSpec> specs;
    int nextBus = 1;
    for (const DeviceRow& device : row.devices) {
        DeviceSpec kind = device.kind;
        if ((transport == Transport::usb || transport == Transport::fake) && isBoard(kind)) {
            kind.transport = transport;
            kind.usbBus = device.usbBus > 0 ? device.usbBus : nextBus++;
        }
        specs.push_back(kind);
    }
    return specs;
}

std::string withPlaces(std::string text, const std::vector<std::string>& paths,
                       const std::vector<std::string>& locations) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
        replaceAll(text, "{node:" + std::to_string(k) + "}", paths[k]);
    }
    for (std::size_t k = 0; k < locations.size(); ++k) {
        replaceAll(text, "{location:" + std::to_string(k) + "}", locations[k]);
    }
    return text;
}

std::vector<std::vector<PortValues>> expectedWrites(const Scenario& row,
                                                    const std::vector<std::size_t>& boardOrder) {
    std::vector<std::vector<PortValues>> writes;
    std::vector<std::size_t> rowOrder;
    const std::vector<DeviceRow> devices = allDevices(row);
    for (const DeviceRow& device : devices) {
        if (isBoard(device.kind)) {
            rowOrder.push_back(writes.size());
        }
        writes.push_back(device.expectedWrites);
    }
    // The k-th board of the row's order gets what the board at index k gets.
    if (!boardOrder.empty() && boardOrder.size() == rowOrder.size()) {
        for (std::size_t k = 0; k < rowOrder.size(); ++k) {
            writes[boardOrder[k]] = devices[rowOrder[k]].expectedWrites;
        }
    }
    return writes;
}

void checkDevices(const Scenario& row, const std::vector<DeviceSpec>& specs,
                  const std::vector<DeviceLog>& logs, const ToolRun& run,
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
    const std::vector<DeviceRow> devices = allDevices(row);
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
            // A tool that took a report with another tag for the reply ends
            // with the reply never taken; the board's log shows which. (The
            // fake keeps no such log: its reply is simply still due.)
            problems.push_back(
                name + " was let go of before its reply was taken" +
                (log.sent.empty()
                     ? std::string()
                     : ": " + describeSent(log, devices.at(k).sentBefore.size(), run.endedAt)));
        }
        // Commands written before the tool ran are not the tool's.
        const auto& times = log.commandTimes;
        for (std::size_t i = devices.at(k).sentBefore.size(); i < times.size(); ++i) {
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
            const bool tooLate = waited > row.replyWait->atMost && run.endIsTheTools;
            if (waited < row.replyWait->atLeast || tooLate) {
                problems.push_back("the tool ended " + std::to_string(count(waited)) +
                                   " ms after the last command, expected " +
                                   std::to_string(count(row.replyWait->atLeast)) + " to " +
                                   std::to_string(count(row.replyWait->atMost)) + " ms");
            }
        }
    }
}

void checkRun(const Scenario& row, const ToolRun& run, const std::string& expected,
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
    if (row.endAfterOutput && run.lastOutputAt) {
        const auto quiet =
            std::chrono::duration_cast<milliseconds>(run.endedAt - *run.lastOutputAt);
        if (quiet < row.endAfterOutput->atLeast || quiet > row.endAfterOutput->atMost) {
            problems.push_back("the tool ended " + std::to_string(count(quiet)) +
                               " ms after its last output, expected " +
                               std::to_string(count(row.endAfterOutput->atLeast)) + " to " +
                               std::to_string(count(row.endAfterOutput->atMost)) + " ms");
        }
    }
    if (row.maximumRunTime > 0ms && ran > row.maximumRunTime) {
        problems.push_back("the tool ran " + std::to_string(count(ran)) + " ms, expected at most " +
                           std::to_string(count(row.maximumRunTime)) + " ms");
    }
}

void checkRunBound(const Scenario& row, Transport transport, const ToolRun& run,
                   const std::vector<DeviceLog>& logs, std::vector<std::string>& problems) {
    // A row with a bound of its own times the end from a point in the run;
    // where the end is not the tool's, the whole run is bounded instead,
    // with the row's wait in it.
    const bool ownBound = row.replyWait || row.endAfterOutput || row.maximumRunTime > 0ms;
    if (!run.started || (ownBound && run.endIsTheTools)) {
        return;
    }
    milliseconds allowed{0};
    for (const DeviceLog& log : logs) {
        allowed += log.heldReplies;
    }
    const std::string held =
        allowed > 0ms ? " (" + std::to_string(count(allowed)) + " ms held by the boards)" : "";
    if (row.replyWait) {
        allowed += row.replyWait->atMost;
    } else if (row.endAfterOutput) {
        allowed += row.endAfterOutput->atMost;
    }
    // Otherwise the run waits for nothing of its own: it is over once the
    // tool has found, opened, written and closed what it names.
    const RunBound bound = defaultRunBound(transport);
    const auto ran = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);
    if (ran > bound.wholeRun + allowed) {
        problems.push_back("the tool ran " + std::to_string(count(ran)) + " ms, expected at most " +
                           std::to_string(count(bound.wholeRun + allowed)) + " ms" + held);
    }
    if (bound.afterFirstOutput > 0ms && run.firstOutputAt && run.endIsTheTools) {
        const auto after =
            std::chrono::duration_cast<milliseconds>(run.endedAt - *run.firstOutputAt);
        if (after > bound.afterFirstOutput + allowed) {
            problems.push_back("the tool ended " + std::to_string(count(after)) +
                               " ms after its first output, expected at most " +
                               std::to_string(count(bound.afterFirstOutput + allowed)) + " ms" +
                               held);
        }
    }
}

std::string runTimes(const Scenario& row, const ToolRun& run, const std::vector<DeviceLog>& logs) {
    auto after = [&](std::optional<Clock::time_point> from) {
        return from ? std::to_string(
                          count(std::chrono::duration_cast<milliseconds>(run.endedAt - *from)))
                    : std::string("-");
    };
    milliseconds held{0};
    for (const DeviceLog& log : logs) {
        held += log.heldReplies;
    }
    return "run " + after(run.startedAt) + ", after last command " +
           after(lastCommandAt(row, logs)) + ", first output " + after(run.firstOutputAt) +
           ", last output " + after(run.lastOutputAt) + ", replies held " +
           std::to_string(count(held));
}

}  // namespace e2e
