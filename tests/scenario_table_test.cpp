// The end-to-end table played through the fake HID layer: every row that the
// test machine plays against the real program with virtual boards, here
// against the run sequence on the fake's clock, in milliseconds and on every
// platform the unit tests build for. A row that the fake cannot stage says so
// in the table, and is skipped with that reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_protocol.hpp"
#include "cli/run_sequence.hpp"
#include "cli/text_encoding.hpp"
#include "fake_hid.hpp"
#include "recording_output.hpp"
#include "scenario.hpp"
#include "scenario_check.hpp"

namespace usbio2 {
namespace {

using testing::FakeDevice;
using testing::FakeHidLayer;
using testing::FakeRead;
using testing::RecordingOutput;

constexpr std::size_t kTag = 1 + kTagByte;  // in a report, after the report ID
// hidraw keeps at most 63 reports a reader has not read; the virtual board
// sends more than that.
constexpr int kFloodReports = 100;

std::vector<std::uint8_t> withTag(std::vector<std::uint8_t> report, std::uint8_t tag) {
    report.at(kTag) = tag;
    return report;
}

// What each device of the row received, on the fake's clock; a device
// replaced during the run hands what its path receives afterwards to the
// device that replaced it.
struct Logs {
    std::vector<e2e::DeviceLog> devices;
    std::vector<std::size_t> owner;  // by path: the device its writes go to
};

void record(Logs& logs, std::size_t path, const std::vector<std::uint8_t>& report,
            FakeHidLayer& hid) {
    e2e::DeviceLog& log = logs.devices.at(logs.owner.at(path));
    if (report.size() != 1 + e2e::Command{}.size() || report[0] != 0) {
        log.faults.push_back("malformed output report of " + std::to_string(report.size()) +
                             " bytes");
        return;
    }
    e2e::Command command;
    std::copy(report.begin() + 1, report.end(), command.begin());
    log.commands.push_back(command);
    log.commandTimes.push_back(hid.now());
    log.ports = e2e::PortValues{command[2], command[4]};
}

// The row's devices as the fake's: boards in USB places as the USB
// transport plugs them in, each device behaving as the virtual one does.
void stage(const e2e::Scenario& row, const std::vector<e2e::DeviceSpec>& specs, FakeHidLayer& hid,
           Logs& logs, std::vector<std::string>& paths, std::vector<std::string>& locations) {
    const std::vector<e2e::DeviceRow> devices = e2e::allDevices(row);
    logs.devices.resize(devices.size());
    for (std::size_t k = 0; k < row.devices.size(); ++k) {
        const e2e::DeviceSpec& kind = specs[k];
        const e2e::DeviceRow& device = row.devices[k];
        paths.push_back("fake-hidraw" + std::to_string(k));
        const bool onUsb = kind.transport == e2e::Transport::fake;
        locations.push_back(onUsb ? std::to_string(kind.usbBus) + "-1" : "-");
        logs.owner.push_back(k);

        FakeDevice& fake = hid.addDevice(paths[k], kind.vendorId, kind.productId);
        fake.details = {onUsb ? locations[k] : "", "vboard" + std::to_string(k)};
        if (onUsb) {
            fake.usbInterface = locations[k] + ":1.0";
        }
        fake.identity = "fake-device-" + std::to_string(k);
        if (device.rootOnly && row.unprivileged) {
            fake.openError = OpenError::accessDenied;
        }
        for (const e2e::PortValues& ports : device.sentBefore) {
            const e2e::Command command = e2e::portCommand(ports);
            logs.devices[k].commands.push_back(command);
            logs.devices[k].commandTimes.push_back(hid.now());
        }
        std::function<void(FakeDevice&)> behave = [](FakeDevice&) {};
        switch (kind.behaviour) {
            case e2e::Behaviour::answers:
                break;
            case e2e::Behaviour::staleReport:
                fake.reads.push_back(
                    FakeRead{ReadStatus::ok, withTag(testing::boardReply(0), 0x05)});
                break;
            case e2e::Behaviour::wrongTagFirst:
            case e2e::Behaviour::wrongTagFlood:
            case e2e::Behaviour::wrongTagOnly: {
                const int count =
                    kind.behaviour == e2e::Behaviour::wrongTagFlood ? kFloodReports : 1;
                fake.silent = kind.behaviour == e2e::Behaviour::wrongTagOnly;
                // Each report read moves the fake's clock; reading those of
                // a flood is time the board makes the tool spend.
                if (kind.behaviour == e2e::Behaviour::wrongTagFlood) {
                    logs.devices[k].heldReplies = kFloodReports * hid.readCost;
                }
                behave = [count](FakeDevice& self) {
                    const std::vector<std::uint8_t>& command = self.written.back();
                    for (int i = 0; i < count; ++i) {
                        self.reads.push_back(FakeRead{
                            ReadStatus::ok,
                            withTag(command, static_cast<std::uint8_t>(command[kTag] + 0x05))});
                    }
                };
                break;
            }
            case e2e::Behaviour::silent:
                fake.silent = true;
                break;
            case e2e::Behaviour::vanishes:
                fake.silent = true;
                behave = [](FakeDevice& self) {
                    self.reads.push_back(FakeRead{ReadStatus::failed, {}});
                };
                break;
            case e2e::Behaviour::neverReads:
                // A link already full takes no more: the write waits out its
                // limit. Otherwise the command lies in the link, never read
                // and so never answered.
                fake.takesWrites = device.sentBefore.empty();
                fake.silent = true;
                break;
        }
        fake.afterWrite = [&logs, &hid, k, behave](FakeDevice& self) {
            record(logs, k, self.written.back(), hid);
            behave(self);
        };
    }
    if (row.replacement) {
        // The removed device's path now leads to the new one, which the
        // system names anew.
        const e2e::Replacement replacement = *row.replacement;
        const std::size_t made = row.devices.size();
        FakeDevice& trigger = hid.device(paths.at(replacement.trigger));
        trigger.afterWrite = [&logs, &hid, &paths, replacement, made,
                              before = trigger.afterWrite](FakeDevice& self) {
            before(self);
            if (logs.owner.at(replacement.removed) == replacement.removed) {
                logs.owner[replacement.removed] = made;
                hid.device(paths.at(replacement.removed)).openedIdentity =
                    "fake-device-" + std::to_string(made);
            }
        };
    }
}

std::vector<std::string> playRow(const e2e::Scenario& row) {
    FakeHidLayer hid;
    Logs logs;
    std::vector<std::string> paths;
    std::vector<std::string> locations;
    std::vector<e2e::DeviceSpec> specs = e2e::deviceSpecs(row, e2e::Transport::fake);
    if (row.replacement) {
        specs.push_back(row.replacement->made.kind);
    }
    stage(row, specs, hid, logs, paths, locations);

    RecordingOutput out;
    RunEnvironment env{
        .hid = hid,
        .out = out,
        .sleep = [&hid](std::chrono::milliseconds span) { hid.advance(span); },
        .udevAdvice = true,
    };
    std::vector<std::wstring> arguments;
    for (const std::string& word : row.arguments) {
        arguments.push_back(decodeUtf8(word));
    }
    e2e::ToolRun run;
    out.onWrite = [&run, &hid] {
        run.lastOutputAt = hid.now();
        if (!run.firstOutputAt) {
            run.firstOutputAt = run.lastOutputAt;
        }
    };
    run.started = true;
    run.startedAt = hid.now();
    run.exitCode = runTool(arguments, env);
    run.endedAt = hid.now();
    run.out = encodeUtf8(out.written);

    for (std::size_t k = 0; k < row.devices.size(); ++k) {
        // A reply still due: the run ended without reading it.
        logs.devices.at(logs.owner[k]).closedBeforeReply = hid.device(paths[k]).replyPending;
    }
    std::vector<std::string> problems;
    e2e::checkRun(row, run, e2e::withPlaces(row.expectedOutput, paths, locations), problems);
    e2e::checkDevices(row, specs, logs.devices, run, e2e::expectedWrites(row, {}), {}, problems);
    e2e::checkRunBound(row, e2e::Transport::fake, run, logs.devices, problems);
    return problems;
}

class ScenarioTable : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ScenarioTable, PlaysThroughTheFake) {
    const e2e::Scenario& row = e2e::scenarioTable().at(GetParam());
    if (const e2e::LeftOut* leftOut = e2e::leftOutOf(row, e2e::Transport::fake)) {
        GTEST_SKIP() << row.name << ": " << leftOut->reason;
    }
    const std::vector<std::string> problems = playRow(row);
    EXPECT_TRUE(problems.empty()) << row.name;
    for (const std::string& problem : problems) {
        ADD_FAILURE() << problem;
    }
}

// Test names from the rows' names: letters and digits, the rest underscores.
std::string testName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = std::to_string(info.param) + "_";
    for (const char c : e2e::scenarioTable().at(info.param).name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    while (name.back() == '_') {
        name.pop_back();
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ScenarioTable,
                         ::testing::Range<std::size_t>(0, e2e::scenarioTable().size()), testName);

// Which outputs the table runs again in a Japanese locale under Wine: those
// with a message beside the ASCII lines and the count.
TEST(ScenarioTableOutputs, CarriesAMessageOnlyBesideTheAsciiLinesAndTheCount) {
    struct Case {
        std::string output;
        bool message;
    };
    const Case cases[] = {
        {"", false},
        {"0: 5,6\nUSB-IO2の接続数 2個\n", false},
        {"0: 1352:0120 \\\\?\\hid#vid_1352&pid_0120 - vboard3\n", false},
        {"USB-IO2の接続数 12個\n", false},
        {"0: 5,6\nUSB-IO2の接続数 2個\nUSB-IO2が見つかりません\n", true},
        {"2: 1,0\nUSB-IO2が見つかりません\n", true},
        {"4個以上の指定はサポートしていません", true},
        {"使い方: usbio2-write ", true},
        // Only the count itself is passed over, not a line that starts like it.
        {"USB-IO2の接続数 2個です\n", true},
        {"USB-IO2の接続数 個\n", true},
        {"USB-IO2の接続数 x個\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e2e::carriesMessage(c.output), c.message) << c.output;
    }
}

}  // namespace
}  // namespace usbio2
