/*
 * Finds where the kernel put a virtual HID device by polling sysfs. findNode scans
 * /sys/bus/hid/devices for the entry whose uevent holds the given HID_UNIQ. It takes that entry's
 * first hidraw child and derives the USB port from the entry's canonical path. waitForNode repeats
 * the search every 5 ms until the /dev node is also a character device or the limit passes.
 * waitForRemoval likewise polls until both the sysfs entry and the /dev node are gone.
 */
#include "device_nodes.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kHidDevices = "/sys/bus/hid/devices";

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// A HID device on USB sits below its interface, "<port>:<config>.<interface>".
std::string usbLocation(const fs::path& hidDevice) {
    std::error_code error;
    // For a canonical path ending in "2-1/2-1:1.0/<hid entry>", the parent's name is "2-1:1.0",
    // with the colon at 3 and the '-' at 1, giving "2-1". A name with no colon, or no '-' before
    // the colon, gives "-".
    const std::string interface = fs::canonical(hidDevice, error).parent_path().filename().string();
    const auto colon = interface.find(':');
    if (error || colon == std::string::npos || interface.find('-') > colon) {
        return "-";
    }
    return interface.substr(0, colon);
}

std::optional<DeviceNode> findNode(const std::string& uniq) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kHidDevices, error)) {
        const std::string uevent = readText(entry.path() / "uevent");
        // The match needs a newline on both sides, so "vboard1" does not also match "vboard10".
        if (uevent.find("\nHID_UNIQ=" + uniq + "\n") == std::string::npos) {
            continue;
        }
        std::error_code inner;
        for (const auto& raw : fs::directory_iterator(entry.path() / "hidraw", inner)) {
            const std::string name = raw.path().filename().string();
            if (name.rfind("hidraw", 0) != 0) {
                continue;
            }
            DeviceNode node;
            node.sysfsName = entry.path().filename().string();
            // The text after the six letters "hidraw" is the number, so "hidraw3" gives 3.
            node.hidrawNumber = std::stoi(name.substr(6));
            node.devicePath = "/dev/" + name;
            node.usbLocation = usbLocation(entry.path());
            return node;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeviceNode> waitForNode(const std::string& uniq, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The /dev node can lag behind the sysfs entry, so a lookup counts only once its path is a
        // character device.
        if (auto node = findNode(uniq); node && isCharacterDevice(node->devicePath)) {
            return node;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

bool waitForRemoval(const DeviceNode& node, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::error_code error;
        // exists() returns false when it fails, so an error counts as the path being gone.
        if (!fs::exists(kHidDevices / node.sysfsName, error) &&
            !fs::exists(node.devicePath, error)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace e2e
