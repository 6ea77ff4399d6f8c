// Runs the end-to-end table inside the test machine: every row against the
// real tool and virtual boards, once per transport the row runs over, one
// PASS, FAIL or LEFT OUT line each, and a summary.
// usbio2-e2e-runner [--tool PATH] [--transport uhid|usb] [--repeat N]
// [WORDS...]: only rows whose name (with its transport, "[usb]") holds one of
// the words, when any are given; the whole selection N times over, for rows
// that fail now and then.
// usbio2-e2e-runner --wine SCRIPT PREFIX EXE PROBE [WORDS...]: the rows
// against the Windows build under Wine, with uhid boards (see
// tests/e2e/wine-guest), with the host's files at /host; PROBE lists the HID
// interfaces Wine shows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario_run.hpp"
#include "table_play.hpp"
#include "wine_run.hpp"

int main(int argc, char** argv) {
    std::string tool = "/bin/usbio2-write";
    std::vector<std::string> words;
    std::vector<e2e::Transport> transports{e2e::Transport::uhid, e2e::Transport::usb};
    std::optional<e2e::WineSetup> wine;
    int repeat = 1;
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
        } else if (argument == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
            if (repeat < 1) {
                std::printf("FAIL  --repeat takes a count of 1 or more, not %s\n", argv[i]);
                return 2;
            }
        } else if (argument == "--wine" && i + 4 < argc) {
            wine = e2e::WineSetup{argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]};
            i += 4;
        } else {
            words.push_back(argument);
        }
    }
    if (::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::printf("FAIL  /dev/uhid is missing or not writable: load uhid, run as root\n");
        return 2;
    }

    std::vector<std::unique_ptr<e2e::RowPlayer>> players;
    if (wine) {
        players.push_back(std::make_unique<e2e::WinePlayer>(*wine));
    } else {
        for (const e2e::Transport transport : transports) {
            players.push_back(std::make_unique<e2e::DevicePlayer>(transport, tool));
        }
    }
    e2e::TableCount total;
    for (int round = 1; round <= repeat; ++round) {
        if (repeat > 1) {
            std::printf("----  round %d of %d\n", round, repeat);
        }
        for (const auto& player : players) {
            const e2e::TableCount count = e2e::playTable(*player, words);
            total.passed += count.passed;
            total.failed += count.failed;
        }
    }
    std::printf("%d passed, %d failed\n", total.passed, total.failed);
    return total.failed == 0 && total.passed > 0 ? 0 : 1;
}
