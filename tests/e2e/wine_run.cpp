#include "wine_run.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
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

// How long Wine may take to take in or let go of a row's devices; it does so
// within a few listings when all is well. Wine 8.0 now and then misses a
// node that comes or goes under load and then follows no later change; when
// it has not followed within kWineFollows, it is started again, as a new
// Wine takes in the nodes that are there, and then gets kWineTakesDevices.
constexpr auto kWineFollows = 8000ms;
constexpr auto kWineTakesDevices = 30000ms;
// A Wine that follows no change at all would be started again at each one,
// and the table would still pass: more starts than these fail it.
constexpr int kMostWineStarts = 3;
// How long Wine may take to let go of a board removed while the tool waits
// for another board's reply; the tool gives up on that reply 1000 ms after
// it began to send.
constexpr auto kWineLetsGo = 700ms;
// The latest a run may end after a board it waits for went, under Wine.
constexpr auto kWineNoticesRemoval = 750ms;

// The device path Wine gives a hidraw device: the IDs and the serial number
// (the row's "vboardK") in an instance ID, and the HID interface class.
std::string windowsPath(const DeviceSpec& kind, std::size_t index) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", kind.vendorId, kind.productId);
    return std::string("\\\\?\\hid#") + ids + "#0&vboard" + std::to_string(index) +
           "&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

// What names device `index` among the paths SetupAPI lists: its IDs and
// serial number. (What follows the serial number counts devices with the
// same IDs, so it is left out.)
std::string interfaceKey(const DeviceSpec& kind, std::size_t index) {
    char ids[40];
    std::snprintf(ids, sizeof ids, "hid#vid_%04x&pid_%04x#0&", kind.vendorId, kind.productId);
    return ids + std::string("vboard") + std::to_string(index) + "&";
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

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            found.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!line.empty()) {
        found.push_back(line);
    }
    return found;
}

using DeviceKinds = std::vector<std::tuple<std::uint16_t, std::uint16_t, Behaviour>>;

DeviceKinds kindsOf(const Scenario& row) {
    DeviceKinds kinds;
    for (const DeviceRow& device : row.devices) {
        kinds.emplace_back(device.kind.vendorId, device.kind.productId, device.kind.behaviour);
    }
    return kinds;
}

// A row whose devices are not the same after a run: a board goes while the
// tool runs, or is replaced.
bool changesDevices(const Scenario& row) {
    return row.replacement || std::ranges::any_of(row.devices, [](const DeviceRow& device) {
               return device.kind.behaviour == Behaviour::vanishes;
           });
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

// Whether some process holds the file `node` (device and inode) open.
bool heldOpen(const struct stat& node) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    bool held = false;
    while (const dirent* process = ::readdir(processes)) {
        if (held || !std::isdigit(static_cast<unsigned char>(process->d_name[0]))) {
            continue;
        }
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* open = ::opendir(fds.c_str());
        if (open == nullptr) {
            continue;
        }
        while (const dirent* fd = ::readdir(open)) {
            struct stat file {};
            const std::string link = fds + "/" + fd->d_name;
            if (::stat(link.c_str(), &file) == 0 && file.st_dev == node.st_dev &&
                file.st_ino == node.st_ino) {
                held = true;
            }
        }
        ::closedir(open);
    }
    ::closedir(processes);
    return held;
}

}  // namespace

// The hidraw nodes of Wine's /dev, a tmpfs in wine-guest's chroot, follow
// the kernel's in /dev, name by name and in the order they come and go: a
// node is made there with its owner and mode at once (mknod), so Wine sees
// it come and nothing else, and removed when the kernel's goes.
class WineNodes {
  public:
    static constexpr const char* kFolder = "/host/dev";

    WineNodes() = default;
    WineNodes(const WineNodes&) = delete;
    WineNodes& operator=(const WineNodes&) = delete;
    ~WineNodes() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool start(std::string& error) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, "/dev", IN_CREATE | IN_DELETE | IN_MOVE) < 0) {
            error = std::string("cannot watch /dev: ") + std::strerror(errno);
            return false;
        }
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    // Makes Wine's hidraw nodes the kernel's again, all at once, for a Wine
    // that is not running.
    static void mirrorAll() {
        for (const char* folder : {kFolder, "/dev"}) {
            DIR* nodes = ::opendir(folder);
            if (nodes == nullptr) {
                continue;
            }
            while (const dirent* entry = ::readdir(nodes)) {
                if (isHidraw(entry->d_name)) {
                    mirror(entry->d_name);
                }
            }
            ::closedir(nodes);
        }
    }

    // Wine's node for /dev/hidrawN, as it is now.
    static std::string path(int hidrawNumber) {
        return std::string(kFolder) + "/hidraw" + std::to_string(hidrawNumber);
    }

  private:
    // Wine's node NAME made as the kernel's is now: gone when the kernel's
    // is, else made anew in one step.
    static void mirror(const char* name) {
        const std::string ours = std::string(kFolder) + "/" + name;
        ::unlink(ours.c_str());
        struct stat node {};
        const std::string kernels = std::string("/dev/") + name;
        if (::stat(kernels.c_str(), &node) == 0 && S_ISCHR(node.st_mode)) {
            ::mknod(ours.c_str(), S_IFCHR | 0600, node.st_rdev);
        }
    }

    static bool isHidraw(const char* name) {
        return std::strncmp(name, "hidraw", 6) == 0 && name[6] != '\0' &&
               std::all_of(name + 6, name + std::strlen(name),
                           [](char c) { return c >= '0' && c <= '9'; });
    }

    void serve() {
        alignas(inotify_event) char buffer[4096];
        while (!stopping_) {
            pollfd events{fd_, POLLIN, 0};
            if (::poll(&events, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || !isHidraw(event->name)) {
                    continue;
                }
                mirror(event->name);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

WinePlayer::WinePlayer(WineSetup setup) : setup_(std::move(setup)) {}

WinePlayer::~WinePlayer() { finish(); }

// Rows with the same devices next to each other, otherwise in table order;
// in each group the rows that change their devices come last, so that the
// others share one set of devices.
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
    for (auto& group : groups) {
        std::ranges::stable_partition(group,
                                      [](const Scenario* row) { return !changesDevices(*row); });
        ordered.insert(ordered.end(), group.begin(), group.end());
    }
    return ordered;
}

bool WinePlayer::startWine(std::vector<std::string>& problems) {
    const ChildOutcome start = guest(setup_, {"start"}, 300000ms);
    wineRunning_ = true;
    ++wineStarts_;
    if (start.exitCode != 0) {
        problems.push_back("Wine did not start (exit code " + std::to_string(start.exitCode) + ")");
        return false;
    }
    std::printf("----  Wine started in %ld ms\n", took(start));
    return true;
}

// Lists the HID interfaces under Wine until the virtual devices among them
// are exactly `specs`, each once.
bool WinePlayer::waitUntilWineShows(const std::vector<DeviceSpec>& specs,
                                    std::vector<std::string>& problems) {
    const auto began = Clock::now();
    std::string last;
    bool restarted = false;
    for (int listings = 1;; ++listings) {
        const ChildOutcome listing = guest(setup_, {"list"});
        if (listing.exitCode != 0) {
            problems.push_back("listing the HID interfaces under Wine failed (exit code " +
                               std::to_string(listing.exitCode) + "): " + listing.err);
            return false;
        }
        std::vector<std::string> ours;
        for (const std::string& line : lines(listing.out)) {
            if (line.find("&vboard") != std::string::npos) {
                ours.push_back(line);
            }
        }
        bool exact = ours.size() == specs.size();
        for (std::size_t k = 0; exact && k < specs.size(); ++k) {
            const std::string key = interfaceKey(specs[k], k);
            exact = std::ranges::count_if(ours, [&](const std::string& line) {
                        return line.find(key) != std::string::npos;
                    }) == 1;
        }
        const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
        if (exact) {
            std::printf("----  Wine shows %zu devices after %ld ms (%d listings)\n", specs.size(),
                        static_cast<long>(waited.count()), listings);
            return true;
        }
        if (!restarted && waited > kWineFollows) {
            std::printf("----  Wine did not follow the devices within %ld ms: started again\n",
                        static_cast<long>(kWineFollows.count()));
            restarted = true;
            const ChildOutcome stop = guest(setup_, {"stop"}, 60000ms);
            wineRunning_ = false;
            if (stop.exitCode != 0) {
                problems.push_back("Wine did not stop (exit code " + std::to_string(stop.exitCode) +
                                   ")");
                return false;
            }
            WineNodes::mirrorAll();
            if (!startWine(problems)) {
                return false;
            }
            continue;
        }
        if (waited > kWineFollows + kWineTakesDevices) {
            last = listing.out;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    problems.push_back("setup: Wine did not show exactly the row's " +
                       std::to_string(specs.size()) + " devices, started again, within " +
                       std::to_string((kWineFollows + kWineTakesDevices).count()) +
                       " ms; it listed: " + last);
    return false;
}

bool WinePlayer::removeDevices(std::vector<std::string>& problems) {
    devicesRow_ = nullptr;
    paths_.clear();
    if (made_.devices.empty() && made_.nodes.empty()) {
        return true;
    }
    std::vector<std::string> removing;
    e2e::removeDevices(made_, removing);
    const bool gone = removing.empty() && waitUntilWineShows({}, removing);
    problems.insert(problems.end(), removing.begin(), removing.end());
    return gone;
}

bool WinePlayer::makeDevices(const Scenario& row, std::vector<std::string>& problems) {
    const std::vector<DeviceSpec> specs = deviceSpecs(row, Transport::uhid);
    std::vector<std::string> making;
    if (createDevices(row, specs, made_, making) && waitUntilWineShows(specs, making)) {
        for (std::size_t k = 0; k < made_.devices.size(); ++k) {
            if (!made_.devices[k]->takeLog().commands.empty()) {
                making.push_back("device " + std::to_string(k) +
                                 " was written while Wine took it in");
            }
        }
    }
    problems.insert(problems.end(), making.begin(), making.end());
    if (!making.empty()) {
        return false;
    }
    for (std::size_t k = 0; k < row.devices.size(); ++k) {
        paths_.push_back(windowsPath(row.devices[k].kind, k));
    }
    devicesRow_ = &row;
    return true;
}

void WinePlayer::runOnce(const Scenario& row, const char* locale, bool first, RowResult& result) {
    std::vector<std::string> problems;
    std::vector<DeviceSpec> specs = deviceSpecs(row, Transport::uhid);
    Replaced replaced;
    if (row.replacement) {
        // The tool must find the removed board gone, as Windows would once
        // the board is out, so its reply waits until Wine has let go of it.
        specs.push_back(replacementSpec(*row.replacement, specs, Transport::uhid));
        // Wine's HID bus closes a device's node only once it has taken the
        // device, interface and all, out of the system; the kernel hands the
        // node's number to the next device only then.
        struct stat removedNode {};
        ::stat(WineNodes::path(made_.nodes.at(row.replacement->removed).hidrawNumber).c_str(),
               &removedNode);
        const auto released = [removedNode](std::string& error) {
            const auto began = Clock::now();
            while (heldOpen(removedNode)) {
                if (Clock::now() - began > kWineLetsGo) {
                    error = "Wine still held the removed board after " +
                            std::to_string(kWineLetsGo.count()) + " ms";
                    return false;
                }
                std::this_thread::sleep_for(2ms);
            }
            return true;
        };
        made_.devices.at(row.replacement->trigger)->beforeNextReply([&, released] {
            replace(*row.replacement, specs.back(), made_, replaced, released);
        });
    }

    std::vector<std::string> words = {"run", locale};
    words.insert(words.end(), row.arguments.begin(), row.arguments.end());
    ChildOutcome run = guest(setup_, words);
    if (row.replacement) {
        made_.devices.at(row.replacement->trigger)->finish();
        made_.devices.at(row.replacement->trigger)->beforeNextReply(nullptr);
        takeReplacement(*row.replacement, made_, replaced, problems);
    }
    std::vector<DeviceLog> logs;
    for (auto& device : made_.devices) {
        logs.push_back(device ? device->takeLog() : replaced.removedLog);
    }
    if (first) {
        result.toolTime = std::chrono::duration_cast<milliseconds>(run.endedAt - run.startedAt);
    } else {
        // This run's output reaches us through iconv, all at its end, and
        // its end comes after that: the first locale's run times the end,
        // this one only the whole run.
        run.firstOutputAt.reset();
        run.lastOutputAt.reset();
        run.endIsTheTools = false;
    }
    result.times +=
        (result.times.empty() ? "" : "; ") + std::string(locale) + ": " + runTimes(row, run, logs);

    const std::vector<std::size_t> order =
        row.windowsOrder ? row.windowsOrder->boards : std::vector<std::size_t>{};
    const std::string& output = row.windowsOrder && row.windowsOrder->expectedOutput
                                    ? *row.windowsOrder->expectedOutput
                                    : row.expectedOutput;
    // A board that goes while the tool waits reaches the tool under Wine
    // only once Wine has seen its node go and taken the device out (its own
    // watch of /dev, then its Plug and Play removal), which has taken up to
    // 470 ms on a quiet host where Linux takes a few: the tool must still
    // end well before the 1000 ms it would wait for a reply.
    Scenario checked = row;
    if (checked.replyWait && checked.replyWait->atMost < kWineNoticesRemoval) {
        checked.replyWait->atMost = kWineNoticesRemoval;
    }
    checkRun(checked, run, withCrLf(withPlaces(output, paths_)), problems);
    if (logs.size() == specs.size()) {
        checkDevices(checked, specs, logs, run, expectedWrites(checked, order), order, problems);
    }
    checkRunBound(checked, Transport::wine, run, logs, problems);
    for (const std::string& problem : problems) {
        result.problems.push_back(std::string(locale) + ": " + problem);
    }
}

RowResult WinePlayer::play(const Scenario& row) {
    RowResult result;
    if (!ready_) {
        const ChildOutcome ready =
            guest(setup_, {"setup", setup_.prefix, setup_.executable, setup_.probe}, 300000ms);
        ready_ = ready.exitCode == 0;
        if (*ready_) {
            std::printf("----  Wine set up in %ld ms\n", took(ready));
            std::vector<std::string> problems;
            nodes_ = std::make_unique<WineNodes>();
            ready_ = nodes_->start(setupProblem_) && startWine(problems);
            if (!*ready_ && !problems.empty()) {
                setupProblem_ = problems.front();
            }
        } else {
            setupProblem_ = "setting up Wine failed (exit code " + std::to_string(ready.exitCode) +
                            "): " + ready.out + ready.err;
        }
    }
    if (!*ready_) {
        result.problems.push_back(setupProblem_);
        return result;
    }

    const std::string& output = row.windowsOrder && row.windowsOrder->expectedOutput
                                    ? *row.windowsOrder->expectedOutput
                                    : row.expectedOutput;
    // Code page 932 is what the messages need; counts, echoes and listings
    // are the same bytes in every locale.
    const std::size_t locales = carriesMessage(output) ? 2 : 1;
    for (std::size_t i = 0; i < locales; ++i) {
        if (devicesRow_ == nullptr || kindsOf(*devicesRow_) != kindsOf(row)) {
            if (!removeDevices(result.problems) || !makeDevices(row, result.problems)) {
                return result;
            }
        }
        runOnce(row, kLocales[i], i == 0, result);
        ++runsPerLocale_[i];
        if (changesDevices(row)) {
            devicesRow_ = nullptr;
        }
    }
    return result;
}

std::vector<std::string> WinePlayer::finish() {
    std::vector<std::string> problems;
    if (wineRunning_) {
        const ChildOutcome stop = guest(setup_, {"stop"}, 60000ms);
        if (stop.exitCode != 0) {
            problems.push_back("Wine did not stop (exit code " + std::to_string(stop.exitCode) +
                               ")");
        }
        wineRunning_ = false;
        std::printf("----  Wine started %d time(s); rows run in %s: %d, in %s: %d\n", wineStarts_,
                    kLocales[0], runsPerLocale_[0], kLocales[1], runsPerLocale_[1]);
        if (wineStarts_ > kMostWineStarts) {
            problems.push_back("Wine was started " + std::to_string(wineStarts_) +
                               " times, more than " + std::to_string(kMostWineStarts) +
                               ": it did not follow the devices that came and went");
        }
    }
    devicesRow_ = nullptr;
    paths_.clear();
    e2e::removeDevices(made_, problems);
    return problems;
}

}  // namespace e2e
