/*
 * Builds a USB HID gadget in configfs and binds it to a dummy_hcd controller, so the host sees a
 * board on a USB bus. create mounts configfs if needed, makes the gadget's folders and attributes,
 * links the HID function into its configuration and binds the controller last. Every folder and
 * link it makes is recorded, so the destructor can unbind and then remove them in reverse order.
 * openFunction waits for the gadget side's /dev/hidgN node. unplug unbinds once, guarded by the
 * plugged flag.
 */
#include "usb_gadget.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kConfigRoot = "/sys/kernel/config";
const std::string kGadgets = kConfigRoot + "/usb_gadget";

// Trailing newlines and spaces are stripped. A file that cannot be read gives an empty string,
// which openFunction treats as having no colon.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

// configfs attributes take their whole value in one write.
bool writeAttribute(const std::string& path, const void* data, std::size_t size,
                    std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const ssize_t n = ::write(fd, data, size);
    // errno is saved before close, which may change it.
    const int saved = errno;
    ::close(fd);
    // A short write sets no errno of its own, so it is reported as EIO.
    if (n != static_cast<ssize_t>(size)) {
        error = "cannot write " + path + ": " + std::strerror(n < 0 ? saved : EIO);
        return false;
    }
    return true;
}

bool writeAttribute(const std::string& path, const std::string& text, std::string& error) {
    return writeAttribute(path, text.data(), text.size(), error);
}

// For example, 0x1352 gives "0x1352": two prefix characters, four digits and the terminator fill
// the buffer.
std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

bool mountConfigfs(std::string& error) {
    std::error_code ignored;
    if (fs::exists(kGadgets, ignored)) {
        return true;
    }
    // EBUSY means configfs is already mounted there. That is not an error, and the folder check
    // below decides.
    if (::mount("configfs", kConfigRoot.c_str(), "configfs", 0, nullptr) != 0 && errno != EBUSY) {
        error = std::string("cannot mount configfs: ") + std::strerror(errno);
        return false;
    }
    if (!fs::exists(kGadgets, ignored)) {
        error = "configfs has no usb_gadget folder: load libcomposite";
        return false;
    }
    return true;
}

}  // namespace

// A missing /sys/class/udc sets the error code instead of throwing, so the count is 0.
int usbBusCount() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/udc", error)) {
        if (entry.path().filename().string().starts_with("dummy_udc.")) {
            ++count;
        }
    }
    return count;
}

UsbGadget::UsbGadget(std::string folder, std::string controller)
    : folder_(std::move(folder)), controller_(std::move(controller)) {}

std::unique_ptr<UsbGadget> UsbGadget::create(const UsbGadgetSettings& settings,
                                             std::string& error) {
    if (!mountConfigfs(error)) {
        return nullptr;
    }
    // Buses count from 1 and controllers from 0: bus 3 binds dummy_udc.2.
    if (settings.bus < 1 || settings.bus > usbBusCount()) {
        error = "no USB bus " + std::to_string(settings.bus) + " (dummy_hcd offers " +
                std::to_string(usbBusCount()) + ")";
        return nullptr;
    }
    std::unique_ptr<UsbGadget> gadget(
        new UsbGadget(kGadgets + "/usbio2-" + settings.serialNumber,
                      "dummy_udc." + std::to_string(settings.bus - 1)));
    const std::string& g = gadget->folder_;
    // Each folder is recorded as soon as it exists. A failure further on returns nullptr, which
    // destroys the gadget, and its destructor removes what was recorded so far.
    auto makeFolder = [&](const std::string& path) {
        if (::mkdir(path.c_str(), 0755) != 0) {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
        gadget->made_.push_back(path);
        return true;
    };
    const std::string function = g + "/functions/hid.0";
    const std::string config = g + "/configs/c.1";
    const std::string link = config + "/hid.0";
    // The && chain stops at the first failing step and leaves that step's message in error. Each
    // folder is made before the attributes written inside it.
    const bool made =
        makeFolder(g) && writeAttribute(g + "/idVendor", hex(settings.vendorId), error) &&
        writeAttribute(g + "/idProduct", hex(settings.productId), error) &&
        writeAttribute(g + "/bcdDevice", "0x0100", error) && makeFolder(g + "/strings/0x409") &&
        writeAttribute(g + "/strings/0x409/serialnumber", settings.serialNumber, error) &&
        writeAttribute(g + "/strings/0x409/manufacturer", "usbio2-e2e", error) &&
        writeAttribute(g + "/strings/0x409/product", "Virtual USB-IO2 " + settings.serialNumber,
                       error) &&
        makeFolder(config) && makeFolder(function) &&
        writeAttribute(function + "/protocol", "0", error) &&
        writeAttribute(function + "/subclass", "0", error) &&
        writeAttribute(function + "/report_length", std::to_string(settings.reportLength), error) &&
        writeAttribute(function + "/report_desc", settings.reportDescriptor.data(),
                       settings.reportDescriptor.size(), error);
    if (!made) {
        return nullptr;
    }
    if (::symlink(function.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        return nullptr;
    }
    // The link is recorded so the destructor unlinks it before the folders it points into.
    gadget->made_.push_back(link);
    // Writing the controller's name binds the gadget and plugs it into the bus. plugged_ is set
    // only on success, so unplug never writes to a gadget that was never bound.
    if (!writeAttribute(g + "/UDC", gadget->controller_, error)) {
        return nullptr;
    }
    gadget->plugged_ = true;
    return gadget;
}

// unplug runs first, so the gadget is unbound before its pieces go. The reverse order takes the
// link before its target and children before their parents. lstat tests the link itself, not what
// it points to.
UsbGadget::~UsbGadget() {
    unplug();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        struct stat info {};
        if (::lstat(it->c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            ::unlink(it->c_str());
        } else {
            ::rmdir(it->c_str());
        }
    }
}

// The dev attribute and the node may not exist yet right after binding. The loop polls every 5 ms,
// makes at least one attempt even with a zero limit, and leaves the last reason in error.
int UsbGadget::openFunction(std::chrono::milliseconds limit, std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // "major:minor"; the node is named after the minor.
        const std::string numbers = readText(folder_ + "/functions/hid.0/dev");
        const auto colon = numbers.find(':');
        if (colon != std::string::npos) {
            // For example, "236:0" names /dev/hidg0.
            const std::string path = "/dev/hidg" + numbers.substr(colon + 1);
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
                const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    return fd;
                }
                error = "cannot open " + path + ": " + std::strerror(errno);
            } else {
                error = path + " did not appear";
            }
        } else {
            error = "the HID function has no device numbers";
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
}

void UsbGadget::unplug() {
    if (plugged_) {
        plugged_ = false;
        std::string ignored;
        // Writing a newline to UDC unbinds the gadget. Its failure is dropped, since neither
        // unplug nor the destructor can report it.
        writeAttribute(folder_ + "/UDC", "\n", ignored);
    }
}

}  // namespace e2e
