// Linux: HID devices are found in sysfs without opening any of them, and
// boards are reached through their hidraw nodes.
#include "board/hid_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/report_descriptor.hpp"
#include "board/sysfs_names.hpp"

namespace usbio2 {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// `path` is taken relative to the open folder `folderFd`, or to the current
// folder for AT_FDCWD.
std::optional<std::string> readSmallFile(int folderFd, const char* path) {
    FileDescriptor fd(::openat(folderFd, path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    // The files read here are small: the first read goes to the stack, and
    // only a file that fills it is read on, into a string, up to 4 KiB in
    // all, the longest report descriptor the kernel keeps.
    std::array<char, 512> head;
    const ssize_t n = ::read(fd.get(), head.data(), head.size());
    if (n < 0) {
        return std::nullopt;
    }
    std::string text(head.data(), static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) == head.size()) {
        text.resize(4096);
        const ssize_t more = ::read(fd.get(), text.data() + n, text.size() - head.size());
        if (more < 0) {
            return std::nullopt;
        }
        text.resize(head.size() + static_cast<std::size_t>(more));
    }
    return text;
}

// Hands the name of each entry of an open folder to `visit` until it returns
// false. The names are read straight out of the kernel's records in a buffer
// on the stack, with no allocation or string per entry. False when the
// folder could not be read to its end (or to where `visit` stopped): what
// was handed over is then only part of it.
template <std::size_t BufferSize, typename Visit>
bool forEachName(int folderFd, Visit visit) {
    alignas(8) char records[BufferSize];
    for (;;) {
        const ssize_t filled = ::getdents64(folderFd, records, sizeof records);
        if (filled == 0) {
            return true;
        }
        if (filled < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (ssize_t at = 0; at < filled;) {
            unsigned short length = 0;
            std::memcpy(&length, records + at + offsetof(dirent64, d_reclen), sizeof length);
            if (!visit(std::string_view(records + at + offsetof(dirent64, d_name)))) {
                return true;
            }
            at += length;
        }
    }
}

// `name`/`leaf`, for a HID device's entry and a file or folder inside it, or
// `name` alone for an empty `leaf`; empty if that would not fit, which no
// name the kernel gives does.
std::array<char, NAME_MAX + 16> entryPath(std::string_view name, std::string_view leaf) {
    std::array<char, NAME_MAX + 16> path{};
    if (name.size() + 1 + leaf.size() < path.size()) {
        std::memcpy(path.data(), name.data(), name.size());
        if (!leaf.empty()) {
            path[name.size()] = '/';
            std::memcpy(path.data() + name.size() + 1, leaf.data(), leaf.size());
        }
    }
    return path;
}

// The hidraw node in the open folder of a HID device, if it has one.
std::optional<unsigned> findHidrawNumber(int deviceFd) {
    FileDescriptor folder(::openat(deviceFd, "hidraw", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<unsigned> number;
    if (folder.get() >= 0) {
        // It holds ".", ".." and the node alone.
        forEachName<256>(folder.get(), [&](std::string_view entry) {
            number = parseHidrawNumber(entry);
            return !number;
        });
    }
    return number;
}

// The target of the link `path` (taken as readSmallFile takes it), read in
// full however long it is; nothing when it cannot be read.
std::optional<std::string> readLinkAt(int folderFd, const char* path) {
    // A buffer well under a page keeps to the stack pages already in use;
    // only a link that fills it (one through many bridges and hubs) is read
    // again, on the heap.
    std::array<char, 1024> target;
    const ssize_t n = ::readlinkat(folderFd, path, target.data(), target.size());
    if (n < 0) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < target.size()) {
        return std::string(target.data(), static_cast<std::size_t>(n));
    }
    // No link the kernel makes reaches PATH_MAX, the longest path it takes.
    std::string longTarget(PATH_MAX, '\0');
    const ssize_t m = ::readlinkat(folderFd, path, longTarget.data(), longTarget.size());
    if (m < 0 || static_cast<std::size_t>(m) >= longTarget.size()) {
        return std::nullopt;
    }
    longTarget.resize(static_cast<std::size_t>(m));
    return longTarget;
}

// Where the HID device `name` of the open folder of all HID devices sits in
// the device tree: its entry there is a link whose target names every device
// above it, so one readlink tells where a board is plugged in. The order of
// the boards and the list shown to people both take the place from here, so
// they never disagree about a board. "" for an entry that is no link, which
// names no place; nothing when the link cannot be read.
std::optional<std::string> deviceTreePath(int devicesFd, std::string_view name) {
    errno = 0;
    std::optional<std::string> target = readLinkAt(devicesFd, entryPath(name, "").data());
    if (!target && errno == EINVAL) {
        return std::string();
    }
    return target;
}

// The name of the HID device that a hidraw node belongs to, from the node's
// entry in sysfs (/sys/dev/char/MAJOR:MINOR, /sys/class/hidraw/hidrawN): a
// link to the node's folder below its HID device in the device tree,
// ".../0003:1352:0120.0001/hidraw/hidraw0". Reading the entry's own link
// rather than following it into the tree spares a walk down every device
// above the board. Empty when the link cannot be read or has another form.
std::string hidDeviceOfNode(const std::string& entry) {
    const std::optional<std::string> target = readLinkAt(AT_FDCWD, entry.c_str());
    if (!target) {
        return {};
    }
    std::string_view path = *target;
    const std::size_t node = path.rfind('/');
    constexpr std::string_view kClassFolder = "/hidraw";
    if (node == std::string_view::npos || !path.substr(node + 1).starts_with("hidraw") ||
        !path.substr(0, node).ends_with(kClassFolder)) {
        return {};
    }
    path = path.substr(0, node - kClassFolder.size());
    return std::string(path.substr(path.rfind('/') + 1));
}

// What the report descriptor of the HID device whose folder is open
// declares, from the copy sysfs keeps there, which anyone may read without
// opening the node; nothing if it cannot be read or parsed. An empty
// descriptor says no more than an unreadable one: no HID device has one, and
// sysfs shows one while the device's driver has not yet taken it.
std::optional<DescriptorSummary> declaredSummary(int deviceFd) {
    const std::optional<std::string> descriptor = readSmallFile(deviceFd, "report_descriptor");
    if (!descriptor || descriptor->empty()) {
        return std::nullopt;
    }
    return summarizeReportDescriptor(
        {reinterpret_cast<const std::uint8_t*>(descriptor->data()), descriptor->size()});
}

OpenError openErrorFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return OpenError::accessDenied;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenError::notFound;
        case EBUSY:
            return OpenError::busy;
        default:
            return OpenError::failed;
    }
}

// The name of the HID device that the open node `fd` serves, through the
// node's device numbers, which lead to its entry in sysfs whatever path it
// was opened by; empty for anything but a character device sysfs names so.
std::string hidDeviceServedBy(int fd, const std::string& sysRoot) {
    struct stat node {};
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode)) {
        return {};
    }
    return hidDeviceOfNode(sysRoot + "/dev/char/" + std::to_string(major(node.st_rdev)) + ":" +
                           std::to_string(minor(node.st_rdev)));
}

// A hidraw node goes to the next HID device once its own goes, so the path
// says nothing; the HID device's name does, as no other device takes it
// while the system runs. The node is asked once, as it is opened, which HID
// device it serves; that name holds the device's IDs, and the listing has
// read that device's report descriptor, so the node itself is asked nothing
// more.
class HidrawDevice final : public HidDevice {
  public:
    HidrawDevice(int fd, std::string served, DescriptorSummary summary)
        : fd_(fd), served_(std::move(served)), summary_(summary) {}

    ReportLengths reportLengths() const override { return summary_.lengths; }

    std::optional<HidIds> ids() const override {
        const std::optional<HidIdentity> identity = parseHidDeviceName(served_);
        if (!identity) {
            return std::nullopt;
        }
        return HidIds{identity->vendorId, identity->productId};
    }

    bool isDevice(std::string_view identity) const override {
        return !identity.empty() && served_ == identity;
    }

    // `timeout` cannot be kept here. hidraw hands the report to the HID
    // driver inside write(); for a USB board usbhid then waits for the
    // interrupt transfer with a limit of its own, about 5 s, in a sleep that
    // no signal ends (not even SIGKILL) and that O_NONBLOCK does not avoid.
    // Only then does write() return, and the caller finds its time used up.
    std::optional<std::size_t> write(std::span<const std::uint8_t> report,
                                     std::chrono::milliseconds /*timeout*/) override {
        // hidraw takes the leading byte as the report number, 0 for a device
        // without numbered reports, just as Windows does.
        for (;;) {
            const ssize_t n = ::write(fd_.get(), report.data(), report.size());
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
    }

    ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        if (buffer.empty()) {
            return {ReadStatus::failed, 0};
        }
        pollfd wanted{fd_.get(), POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int ready;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ready = ::poll(&wanted, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready >= 0 || errno != EINTR) {
                break;
            }
        }
        if (ready == 0) {
            return {ReadStatus::timedOut, 0};
        }
        if (ready < 0) {
            return {ReadStatus::failed, 0};
        }
        if ((wanted.revents & POLLIN) == 0) {
            return {ReadStatus::failed, 0};  // POLLERR, POLLHUP: the board is gone
        }
        // hidraw hands over an unnumbered report without a report-ID byte;
        // put a 0 in front so every platform frames reports alike.
        const std::size_t offset = summary_.numberedReports ? 0 : 1;
        ssize_t n;
        do {
            n = ::read(fd_.get(), buffer.data() + offset, buffer.size() - offset);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return {ReadStatus::failed, 0};
        }
        if (offset == 1) {
            buffer[0] = 0x00;
        }
        return {ReadStatus::ok, static_cast<std::size_t>(n) + offset};
    }

  private:
    FileDescriptor fd_;
    std::string served_;  // the HID device's name, empty when not known
    DescriptorSummary summary_;
};

class LinuxHidLayer final : public HidLayer {
  public:
    // The roots are kept as plain strings: every std::filesystem::path made
    // or joined splits itself into components on the heap.
    LinuxHidLayer(std::string sysRoot, std::string devRoot)
        : sysRoot_(std::move(sysRoot)),
          devicesFolder_(sysRoot_ + "/bus/hid/devices"),
          devRoot_(std::move(devRoot)) {}

    // Every HID device the kernel knows has an entry named by its bus and
    // IDs, so one directory read identifies every one; only the wanted ones
    // cost more. A wanted device that cannot be looked at in full, and a
    // folder that cannot be read to its end, are doubts with no place: the
    // platform's order is that of the nodes, which they may come before.
    HidListing listInterfaces(InterfaceFilter wanted) override {
        struct Found {
            unsigned number;
            HidInterfaceInfo info;
        };
        std::vector<Found> found;
        declared_.clear();
        HidListing listing;
        const auto doubt = [&](ListingDoubt::Kind kind, std::string what) {
            if (!listing.doubt) {
                listing.doubt = ListingDoubt{kind, std::move(what), 0};
            }
        };
        FileDescriptor devices(::open(devicesFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (devices.get() < 0) {
            // No folder: no HID support in the kernel, so no HID device.
            if (errno != ENOENT) {
                doubt(ListingDoubt::Kind::listing, devicesFolder_);
            }
            return listing;
        }
        // 1 KiB holds some 25 entries a read without taking the stack into a
        // page of its own.
        const bool complete = forEachName<1024>(devices.get(), [&](std::string_view name) {
            if (name.front() == '.') {
                return true;
            }
            std::optional<HidIdentity> identity = parseHidDeviceName(name);
            if (!identity) {
                // The kernel names every HID device by its IDs; this is only
                // for names given otherwise, where uevent has them.
                if (auto uevent = readSmallFile(devices.get(), entryPath(name, "uevent").data())) {
                    identity = parseUeventHidId(*uevent);
                }
            }
            if (!identity || !wanted(identity->vendorId, identity->productId)) {
                return true;
            }
            // The device's entry is a link into the device tree: followed
            // once here, rather than by every path through it, each of which
            // would cost the kernel the walk down the tree again.
            FileDescriptor device(::openat(devices.get(), entryPath(name, "").data(),
                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // A device without a node is one whose driver has not yet made
            // it, or will not: it may be a board all the same.
            const std::optional<unsigned> number =
                device.get() >= 0 ? findHidrawNumber(device.get()) : std::nullopt;
            if (!number) {
                doubt(ListingDoubt::Kind::device, devicesFolder_ + "/" + std::string(name));
                return true;
            }
            const std::optional<DescriptorSummary> summary = declaredSummary(device.get());
            if (summary) {
                declared_.push_back({std::string(name), *summary});
            }
            found.push_back(
                {*number, HidInterfaceInfo{
                              .path = devRoot_ + "/hidraw" + std::to_string(*number),
                              .vendorId = identity->vendorId,
                              .productId = identity->productId,
                              .usbInterface = {},
                              .identity = std::string(name),
                              .lengths = summary ? std::optional(summary->lengths) : std::nullopt,
                          }});
            return true;
        });
        if (!complete) {
            doubt(ListingDoubt::Kind::listing, devicesFolder_);
        }
        // USB places only order interfaces among each other: a single one,
        // the common case of one board, is spared the lookup.
        if (found.size() > 1) {
            for (Found& interface : found) {
                const std::optional<std::string> treePath =
                    deviceTreePath(devices.get(), interface.info.identity);
                if (!treePath) {
                    doubt(ListingDoubt::Kind::device,
                          devicesFolder_ + "/" + interface.info.identity);
                }
                interface.info.usbInterface = usbInterfaceOf(treePath.value_or(std::string()));
            }
        }
        // The platform's order is that of the nodes, hidraw10 after hidraw9;
        // the nodes are numbered in the order devices came, not by port.
        std::ranges::sort(found, {}, &Found::number);
        listing.interfaces.reserve(found.size());
        for (Found& interface : found) {
            listing.interfaces.push_back(std::move(interface.info));
        }
        return listing;
    }

    // The reports of the node's HID device are those its descriptor declared
    // when it was listed: a node that serves no device listed, or one whose
    // descriptor could not be read, declares none, and the exchange then
    // refuses to send rather than guess at its reports.
    OpenResult open(const std::filesystem::path& path) override {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return {nullptr, openErrorFor(errno)};
        }
        FileDescriptor owner(fd);
        std::string served = hidDeviceServedBy(fd, sysRoot_);
        DescriptorSummary summary;
        if (!served.empty()) {
            const auto listed = std::ranges::find(declared_, served, &Declared::name);
            if (listed != declared_.end()) {
                summary = listed->summary;
            }
        }
        return {std::make_unique<HidrawDevice>(owner.release(), std::move(served), summary),
                std::nullopt};
    }

    HidInterfaceDetails describe(const std::filesystem::path& path) override {
        HidInterfaceDetails details;
        const std::string name =
            hidDeviceOfNode(sysRoot_ + "/class/hidraw/" + path.filename().native());
        FileDescriptor devices(::open(devicesFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (name.empty() || devices.get() < 0) {
            return details;
        }
        details.location = usbPortOf(deviceTreePath(devices.get(), name).value_or(std::string()));
        // A USB device keeps its serial number beside its interfaces, two
        // folders above the HID device; the HID layer repeats it as HID_UNIQ,
        // which virtual devices have too.
        std::optional<std::string> serial;
        if (!details.location.empty()) {
            serial = readSmallFile(devices.get(), entryPath(name, "../../serial").data());
        }
        if (!serial || serial->empty()) {
            if (auto uevent = readSmallFile(devices.get(), entryPath(name, "uevent").data())) {
                serial = std::string(findUeventField(*uevent, "HID_UNIQ").value_or(""));
            }
        }
        if (serial) {
            while (!serial->empty() && (serial->back() == '\n' || serial->back() == ' ')) {
                serial->pop_back();
            }
            details.serialNumber = std::move(*serial);
        }
        return details;
    }

  private:
    // The HID devices of the last listing whose report descriptor could be
    // read, by name.
    struct Declared {
        std::string name;
        DescriptorSummary summary;
    };

    std::string sysRoot_;
    std::string devicesFolder_;
    std::string devRoot_;
    std::vector<Declared> declared_;
};

}  // namespace

std::unique_ptr<HidLayer> makeLinuxHidLayer(std::filesystem::path sysRoot,
                                            std::filesystem::path devRoot) {
    return std::make_unique<LinuxHidLayer>(sysRoot.native(), devRoot.native());
}

std::unique_ptr<HidLayer> makeSystemHidLayer() {
    return std::make_unique<LinuxHidLayer>("/sys", "/dev");
}

}  // namespace usbio2
