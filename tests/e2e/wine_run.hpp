// The end-to-end table against the Windows build, usbio2-write.exe under
// Wine, in the test machine (tests/e2e/wine-guest does the Wine side).
#pragma once

#include <string>
#include <vector>

#include "scenario.hpp"

namespace e2e {

struct WineSetup {
    std::string guestScript;  // wine-guest in the machine
    std::string prefix;       // the Wine prefix made on the host, a host path
    std::string executable;   // usbio2-write.exe, a host path
};

struct TableCount {
    int passed = 0;
    int failed = 0;
};

// Plays `rows` (those that Windows can stage; the others are named as left
// out) and prints a line per row and locale.
TableCount runWineTable(const WineSetup& setup, const std::vector<const Scenario*>& rows);

}  // namespace e2e
