/*
 * An in-memory HID layer for tests: the layer keeps scripted devices in a vector, logs each list,
 * describe and open call, and owns a virtual clock. Opening gives a FakeHandle bound by reference
 * to the layer and one device; the handle logs writes, reads and its close, records each report
 * and time limit on the device, and moves the clock by the scripted costs. A read is answered from
 * the device's scripted reads first, then with a board-like echo of the last written tag, and
 * otherwise times out.
 */
#include "fake_hid.hpp"

#include <algorithm>
#include <stdexcept>

namespace usbio2::testing {
namespace {

// Holds references only, so the layer and its device must outlive every handle; destroying the
// handle logs "close".
class FakeHandle final : public HidDevice {
  public:
    FakeHandle(FakeHidLayer& layer, FakeDevice& device) : layer_(layer), device_(device) {}
    ~FakeHandle() override { layer_.calls.push_back("close " + device_.path); }

    ReportLengths reportLengths() const override { return device_.lengths; }

    std::optional<HidIds> ids() const override {
        // A set openedIds wins even when it holds an empty optional, which makes the handle report
        // no IDs.
        return device_.openedIds.value_or(HidIds{device_.vendorId, device_.productId});
    }

    bool isDevice(std::string_view identity) const override {
        const std::string& name = device_.openedIdentity.value_or(device_.identity);
        // An empty name never matches, not even an empty identity.
        return !name.empty() && name == identity;
    }

    std::optional<std::size_t> write(std::span<const std::uint8_t> report,
                                     std::chrono::milliseconds timeout) override {
        layer_.calls.push_back("write " + device_.path);
        device_.timeouts.push_back(timeout);
        if (!device_.takesWrites) {
            // The clock jumps by the whole time limit; nothing is recorded in `written` and no
            // reply becomes pending.
            layer_.advance(timeout);  // given up when its time is over
            return std::nullopt;
        }
        layer_.advance(device_.writeCost);
        device_.written.emplace_back(report.begin(), report.end());
        // A silent device keeps the report but gets no automatic reply.
        device_.replyPending = !device_.silent;
        if (device_.afterWrite) {
            device_.afterWrite(device_);
        }
        if (device_.writeResult) {
            // Lets a test report a short count, or a failure as nullopt, although the report was
            // still recorded as received.
            return *device_.writeResult;
        }
        return report.size();
    }

    ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        layer_.calls.push_back("read " + device_.path);
        device_.timeouts.push_back(timeout);
        FakeRead next;
        if (!device_.reads.empty()) {
            next = std::move(device_.reads.front());
            device_.reads.pop_front();
        } else if (device_.replyPending) {
            // Only a write sets replyPending, so `written` is not empty here. The reply echoes the
            // tag byte: a report with 7 at index 1 + kTagByte gets back 64 zero bytes plus the ID
            // byte, with 7 at that index.
            next.report = boardReply(device_.written.back().at(1 + kTagByte));
            device_.replyPending = false;
        } else {
            next.status = ReadStatus::timedOut;
        }
        if (next.status == ReadStatus::timedOut) {
            // A timeout costs the full limit; a failure or a report costs only readCost.
            layer_.advance(timeout);
            return {ReadStatus::timedOut, 0};
        }
        layer_.advance(layer_.readCost);
        if (next.status == ReadStatus::failed) {
            return {ReadStatus::failed, 0};
        }
        // A report longer than the buffer is cut to the buffer's size.
        const std::size_t length = std::min(buffer.size(), next.report.size());
        std::copy_n(next.report.begin(), length, buffer.begin());
        return {ReadStatus::ok, length};
    }

  private:
    FakeHidLayer& layer_;
    FakeDevice& device_;
};

}  // namespace

std::vector<std::uint8_t> boardReply(std::uint8_t tag) {
    std::vector<std::uint8_t> report(kReportSize, 0);
    // The offset of 1 skips the report-ID byte at index 0.
    report[1 + kTagByte] = tag;
    return report;
}

FakeDevice& FakeHidLayer::add(FakeDevice device) {
    // Growing the vector can move its devices, so a reference returned earlier, or held by an open
    // handle, stays valid only until the next add.
    devices_.push_back(std::move(device));
    return devices_.back();
}

FakeDevice& FakeHidLayer::addBoard(std::string path, std::uint16_t productId) {
    return addDevice(std::move(path), kBoardVendorId, productId);
}

FakeDevice& FakeHidLayer::addDevice(std::string path, std::uint16_t vendorId,
                                    std::uint16_t productId) {
    FakeDevice device;
    device.path = std::move(path);
    device.vendorId = vendorId;
    device.productId = productId;
    // The identity is derived from the path, for example "id:/dev/hidraw3", so each added path
    // gets its own identity.
    device.identity = "id:" + device.path;
    return add(std::move(device));
}

FakeDevice& FakeHidLayer::device(const std::string& path) {
    // With duplicate paths, the first device added is the one found.
    auto it = std::ranges::find(devices_, path, &FakeDevice::path);
    if (it == devices_.end()) {
        throw std::out_of_range("no fake device " + path);
    }
    return *it;
}

BoardEntry FakeHidLayer::entry(const std::string& path) {
    const FakeDevice& found = device(path);
    return {found.path, found.productId, found.identity};
}

HidListing FakeHidLayer::listInterfaces(InterfaceFilter wanted) {
    calls.push_back("list");
    lastFilter = wanted;
    HidListing listing{.interfaces = {}, .doubt = listingDoubt};
    for (const FakeDevice& device : devices_) {
        if (ignoreFilter || wanted(device.vendorId, device.productId)) {
            listing.interfaces.push_back({
                .path = device.path,
                .vendorId = device.vendorId,
                .productId = device.productId,
                .usbInterface = device.usbInterface,
                .identity = device.identity,
                .lengths = device.listedLengths.value_or(device.lengths),
            });
        }
    }
    return listing;
}

HidInterfaceDetails FakeHidLayer::describe(const std::filesystem::path& path) {
    calls.push_back("describe " + path.string());
    return device(path.string()).details;
}

OpenResult FakeHidLayer::open(const std::filesystem::path& path) {
    calls.push_back("open " + path.string());
    FakeDevice& target = device(path.string());
    if (target.openError) {
        // A failed open returns no handle, but the open is still logged.
        return {nullptr, *target.openError};
    }
    return {std::make_unique<FakeHandle>(*this, target), std::nullopt};
}

}  // namespace usbio2::testing
