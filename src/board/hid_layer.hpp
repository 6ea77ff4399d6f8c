// The tool's only door to the operating system's HID support: list the HID
// interfaces, open one, and move reports through it with a time limit.
// Abstract so that the board code above it runs against a fake in tests; each
// OS has one implementation, picked by the build.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace usbio2 {

// Report lengths as Windows counts them: the longest report of each direction
// plus one byte for the report ID.
struct ReportLengths {
    std::size_t input = 0;
    std::size_t output = 0;
};

struct HidInterfaceInfo {
    std::filesystem::path path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The USB interface the device belongs to, as Linux names it
    // ("1-1.2:1.0"), for ordering interfaces by where they are plugged in;
    // empty for a device without a USB parent (virtual, Bluetooth), where the
    // platform does not say, and where a list holds a single interface, as
    // there is nothing to order.
    std::string usbInterface;
    // What names the device behind `path` for HidDevice::isDevice, where
    // the path alone does not (Linux: the HID device "0003:1352:0120.0001",
    // which no other device takes while the system runs); empty where it
    // does (Windows).
    std::string identity;
    // The report lengths the device declares, learned without opening it for
    // reading or writing; nothing where they cannot be learned so (an
    // unreadable or an empty descriptor alike). Such an interface may be a
    // board or not, so the index of every board it could come before is in
    // doubt.
    std::optional<ReportLengths> lengths;
};

// Something a listing could not make certain whose place among the boards
// is not known: a part of the listing that could not be read, or an
// interface with wanted IDs that could not be looked at in full (no node
// to reach it, no place to be found). What it hides may take any USB place,
// and in the platform's order any place after `listedBefore` interfaces.
struct ListingDoubt {
    enum class Kind { device, listing };
    Kind kind = Kind::listing;
    // The interface or the listing, named so that a person can look it up
    // (a path on Linux), in UTF-8.
    std::string what;
    // How many of the interfaces listed come before it in the platform's
    // order: 0 where that order is not the listing's own.
    std::size_t listedBefore = 0;
};

struct HidListing {
    std::vector<HidInterfaceInfo> interfaces;  // in the platform's own stable order
    std::optional<ListingDoubt> doubt;         // the first, where there are several
};

// Says which interfaces the caller wants, so a backend can skip the costly
// part of listing (finding a node, opening a probe) for all the others.
using InterfaceFilter = bool (*)(std::uint16_t vendorId, std::uint16_t productId);

enum class ReadStatus { ok, timedOut, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::size_t length = 0;  // bytes placed in the buffer, report-ID byte included
};

enum class OpenError { notFound, accessDenied, busy, failed };

struct HidIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// One open HID interface; closed when destroyed.
class HidDevice {
  public:
    virtual ~HidDevice() = default;

    // The report lengths of the device actually opened, read through the
    // handle or kept from the listing for the device the handle serves; 0
    // each way where neither tells them, so that nothing is sent.
    virtual ReportLengths reportLengths() const = 0;

    // The IDs of the device actually opened, asked of the device or of the
    // system about the open handle, never taken from the path, so that a
    // node handed to another device since it was listed is never written.
    // Nothing where neither will say.
    virtual std::optional<HidIds> ids() const = 0;

    // Whether the device actually opened is the one listInterfaces listed
    // with `identity`, asked of the system through the open handle: a path
    // handed to another device since it was listed names another device
    // here. What names a device is the backend's to say; false whenever it
    // cannot tell.
    virtual bool isDevice(std::string_view identity) const = 0;

    // Writes one output report (report-ID byte first), waiting at most
    // `timeout` for the device to take it where the OS lets a write be cut
    // short; gives the number of bytes the OS accepted, or nothing when the
    // write failed or was given up.
    virtual std::optional<std::size_t> write(std::span<const std::uint8_t> report,
                                             std::chrono::milliseconds timeout) = 0;

    // Reads one input report into `buffer`, report-ID byte first on every OS,
    // waiting at most `timeout`.
    virtual ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
};

// Where an interface is plugged in and its serial number, in UTF-8, for
// people to tell boards apart; each empty where the platform does not say.
struct HidInterfaceDetails {
    std::string location;
    std::string serialNumber;
};

struct OpenResult {
    std::unique_ptr<HidDevice> device;  // null on failure
    std::optional<OpenError> error;     // why, on failure alone
};

class HidLayer {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~HidLayer() = default;

    // The HID interfaces present whose IDs pass `wanted`, and what the
    // listing could not make certain. Interfaces whose IDs cannot be learned
    // are left out; each backend says why no board is among them.
    virtual HidListing listInterfaces(InterfaceFilter wanted) = 0;

    virtual OpenResult open(const std::filesystem::path& path) = 0;

    // Only for listing boards to a person; a run never asks.
    virtual HidInterfaceDetails describe(const std::filesystem::path& path) = 0;

    // The clock that report time limits are measured against.
    virtual Clock::time_point now() { return Clock::now(); }
};

// The implementation for the platform this build targets.
std::unique_ptr<HidLayer> makeSystemHidLayer();

}  // namespace usbio2
