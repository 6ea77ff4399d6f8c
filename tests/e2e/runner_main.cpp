// Runs the end-to-end table inside the test machine: every row against the
// real tool and virtual boards, once per transport the row runs over, one
// PASS or FAIL line each, and a summary.
// usbio2-e2e-runner [--tool PATH] [--transport uhid|usb] [WORDS...]: only
// rows whose name (with its transport, "[usb]") holds one of the words, when
// any are given.
// usbio2-e2e-runner --wine SCRIPT PREFIX EXE [WORDS...]: the rows that run
// with uhid boards, against the Windows build under Wine (see
// tests/e2e/wine-guest), with the host's files at /host.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "scenario.hpp"
#include "scenario_run.hpp"
#include "usb_gadget.hpp"
#include "wine_run.hpp"

namespace {

bool wanted(const std::string& name, const std::vector<std::string>& words) {
    if (words.empty()) {
        return true;
    }
    for (const std::string& word : words) {
        if (name.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tool = "/bin/usbio2-write";
    std::vector<std::string> words;
    std::vector<e2e::Transport> transports{e2e::Transport::uhid, e2e::Transport::usb};
    std::optional<e2e::WineSetup> wine;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tool" && i + 1 < argc) {
            tool = argv[++i];
        } else if (argument == "--transport" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name != "usb" && name != "uhid") {
                std::printf("FAIL  --transport takes uhid or usb, not %s\n", name.c_str());
                return 2;
            }
            transports = {name == "usb" ? e2e::Transport::usb : e2e::Transport::uhid};
        } else if (argument == "--wine" && i + 3 < argc) {
            wine = e2e::WineSetup{argv[i + 1], argv[i + 2], argv[i + 3]};
            i += 3;
        } else {
            words.push_back(argument);
        }
    }
    if (::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::printf("FAIL  /dev/uhid is missing or not writable: load uhid, run as root\n");
        return 2;
    }

    if (wine) {
        std::vector<const e2e::Scenario*> rows;
        for (const e2e::Scenario& row : e2e::scenarioTable()) {
            if (std::ranges::find(row.transports, e2e::Transport::uhid) != row.transports.end() &&
                wanted(row.name, words)) {
                rows.push_back(&row);
            }
        }
        const e2e::TableCount count = e2e::runWineTable(*wine, rows);
        std::printf("%d passed, %d failed\n", count.passed, count.failed);
        return count.failed == 0 && count.passed > 0 ? 0 : 1;
    }

    const int buses = e2e::usbBusCount();
    int passed = 0;
    int failed = 0;
    for (const e2e::Transport transport : transports) {
        for (const e2e::Scenario& row : e2e::scenarioTable()) {
            const std::string name = row.name + " [" + e2e::transportName(transport) + "]";
            if (std::ranges::find(row.transports, transport) == row.transports.end() ||
                !wanted(name, words)) {
                continue;
            }
            e2e::RowResult result;
            if (transport == e2e::Transport::usb && buses < e2e::kMaxUsbBoards) {
                result.problems.push_back("dummy_hcd offers " + std::to_string(buses) +
                                          " USB buses, the USB rows need " +
                                          std::to_string(e2e::kMaxUsbBoards));
            } else {
                result = e2e::runScenario(row, transport, tool);
            }
            if (result.problems.empty()) {
                ++passed;
                std::printf("PASS  %s (%ld ms)\n", name.c_str(),
                            static_cast<long>(result.toolTime.count()));
            } else {
                ++failed;
                std::printf("FAIL  %s\n", name.c_str());
                for (const std::string& problem : result.problems) {
                    std::printf("      - %s\n", problem.c_str());
                }
            }
            std::fflush(stdout);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
