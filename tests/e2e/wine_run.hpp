// The end-to-end table against the Windows build, usbio2-write.exe under
// Wine, in the test machine (tests/e2e/wine-guest does the Wine side).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario_run.hpp"
#include "table_play.hpp"

namespace e2e {

class WineNodes;

struct WineSetup {
    std::string guestScript;  // wine-guest in the machine
    std::string prefix;       // the Wine prefix made on the host, a host path
    std::string executable;   // usbio2-write.exe, a host path
    std::string probe;        // usbio2-hid-interfaces.exe, a host path
};

// Wine starts once, before the first row, with no board present. Its HID bus
// watches /dev for hidraw nodes that come and go, and takes each in (or lets
// it go) on its own time, so each time the devices change the runner waits
// until SetupAPI under Wine lists exactly the row's devices before the tool
// runs. Rows with the same devices are played one after another on the same
// devices; a row whose devices change while it runs (a board unplugged or
// replaced) gets fresh ones for each run. A row runs in a UTF-8 locale, and
// again in a Japanese one (code page 932) when its output holds a message.
class WinePlayer final : public RowPlayer {
  public:
    explicit WinePlayer(WineSetup setup);
    ~WinePlayer() override;
    Transport transport() const override { return Transport::wine; }
    std::vector<const Scenario*> order(std::vector<const Scenario*> rows) override;
    RowResult play(const Scenario& row) override;
    std::vector<std::string> finish() override;

  private:
    bool startWine(std::vector<std::string>& problems);
    bool makeDevices(const Scenario& row, std::vector<std::string>& problems);
    bool removeDevices(std::vector<std::string>& problems);
    bool waitUntilWineShows(const std::vector<DeviceSpec>& specs,
                            std::vector<std::string>& problems);
    void runOnce(const Scenario& row, const char* locale, bool first, RowResult& result);

    WineSetup setup_;
    std::unique_ptr<WineNodes> nodes_;  // Wine's hidraw nodes, made as the kernel's come
    std::optional<bool> ready_;         // set up once, before the first row
    std::string setupProblem_;          // why setting up or starting Wine failed
    bool wineRunning_ = false;
    int wineStarts_ = 0;
    const Scenario* devicesRow_ = nullptr;  // the row whose devices are present, unspoiled
    Devices made_;
    std::vector<std::string> paths_;
    int runsPerLocale_[2] = {0, 0};
};

}  // namespace e2e
