// The end-to-end table against the Windows build, usbio2-write.exe under
// Wine, in the test machine (tests/e2e/wine-guest does the Wine side).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scenario_run.hpp"
#include "table_play.hpp"

namespace e2e {

struct WineSetup {
    std::string guestScript;  // wine-guest in the machine
    std::string prefix;       // the Wine prefix made on the host, a host path
    std::string executable;   // usbio2-write.exe, a host path
};

// Wine opens every hidraw node when it starts and loses track of devices
// that come or go while it runs, so the devices are made before Wine starts
// and removed after it stops: rows with the same devices share one start of
// Wine, and are played one after another. Each row runs in two locales.
class WinePlayer final : public RowPlayer {
  public:
    explicit WinePlayer(WineSetup setup) : setup_(std::move(setup)) {}
    ~WinePlayer() override;
    Transport transport() const override { return Transport::wine; }
    std::vector<const Scenario*> order(std::vector<const Scenario*> rows) override;
    RowResult play(const Scenario& row) override;
    std::vector<std::string> finish() override;

  private:
    bool startSession(const Scenario& row, std::vector<std::string>& problems);
    std::vector<std::string> endSession();

    WineSetup setup_;
    std::optional<bool> ready_;             // set up once, before the first row
    std::string setupProblem_;              // why setting up failed
    const Scenario* sessionRow_ = nullptr;  // the row whose devices Wine runs with
    Devices made_;
    bool wineRunning_ = false;
    std::vector<std::string> paths_;
};

}  // namespace e2e
