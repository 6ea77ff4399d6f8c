#include "virtual_device.hpp"

#include "device_nodes.hpp"
#include "uhid_device.hpp"
#include "usb_gadget.hpp"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Vendor-defined: one 64-byte input and one 64-byte output report, no report
// IDs, so hidraw passes both through untouched.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x02,        //   Usage (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

constexpr std::size_t kTagByte = 63;

// hidraw keeps at most 63 reports per reader and drops newer ones, so this
// many leaves the tool a full queue of them with the reply still to come.
constexpr int kFloodReports = 100;
constexpr auto kReplyPause = 150ms;
constexpr auto kVanishDelay = 200ms;

std::string describeReport(const std::uint8_t* data, std::size_t size) {
    std::string text = std::to_string(size) + " bytes:";
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i) {
        text += ' ';
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return size > 8 ? text + " ..." : text;
}

}  // namespace

std::unique_ptr<VirtualDevice> VirtualDevice::create(const DeviceSpec& kind, std::string uniq,
                                                     std::string& error) {
    if (kind.transport == Transport::usb) {
        auto gadget = UsbGadget::create({.vendorId = kind.vendorId,
                                         .productId = kind.productId,
                                         .serialNumber = uniq,
                                         .reportDescriptor = kReportDescriptor,
                                         .reportLength = 64,
                                         .bus = kind.usbBus},
                                        error);
        if (!gadget) {
            return nullptr;
        }
        const int fd = gadget->openFunction(5000ms, error);
        if (fd < 0) {
            return nullptr;
        }
        std::unique_ptr<VirtualDevice> device(new VirtualDevice(fd, kind, std::move(uniq)));
        device->gadget_ = std::move(gadget);
        device->thread_ = std::thread([raw = device.get()] { raw->serve(); });
        return device;
    }
    if (kind.behaviour == Behaviour::neverReads) {
        error = "a uhid device takes every output report; only a USB board can refuse them";
        return nullptr;
    }
    const int fd = createUhidDevice({.vendorId = kind.vendorId,
                                     .productId = kind.productId,
                                     .name = "Virtual USB-IO2 " + uniq,
                                     .phys = "usbio2-e2e/" + uniq,
                                     .uniq = uniq,
                                     .reportDescriptor = kReportDescriptor},
                                    error);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<VirtualDevice> device(new VirtualDevice(fd, kind, std::move(uniq)));
    device->thread_ = std::thread([raw = device.get()] { raw->serve(); });
    return device;
}

VirtualDevice::VirtualDevice(int fd, DeviceSpec kind, std::string uniq)
    : fd_(fd), kind_(kind), uniq_(std::move(uniq)) {}

VirtualDevice::~VirtualDevice() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (gadget_) {
        ::close(fd_);
        gadget_.reset();  // unplugs it and takes it apart
    } else {
        destroy();
        ::close(fd_);
    }
}

DeviceLog VirtualDevice::finish() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    // Whatever the tool did reached the queue before it exited.
    takeEvents();
    if (gadget_ && inLink_ && !destroyed_) {
        pollfd link{fd_, POLLOUT, 0};
        if (::poll(&link, 1, 0) == 1 && (link.revents & POLLOUT) != 0) {
            noteFetched();
        }
    }
    std::lock_guard lock(logMutex_);
    if (replyDue_ && openCount_ == 0 && !gadget_) {
        log_.closedBeforeReply = true;
    }
    // A USB board learns nothing of opens and closes; a reply the host never
    // fetched is what a tool that stopped reading too early leaves behind.
    if (gadget_ && !destroyed_ && replyNotTaken()) {
        log_.closedBeforeReply = true;
    }
    log_.sent = sent_;
    return log_;
}

DeviceLog VirtualDevice::takeLog() {
    const std::optional<PortValues> ports = finish().ports;
    DeviceLog log;
    {
        std::lock_guard lock(logMutex_);
        std::swap(log, log_);
        log_.ports = ports;
    }
    sent_.clear();
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return log;
}

void VirtualDevice::serve() {
    if (gadget_) {
        // Until the host has configured the device, the link refuses every
        // report; the hidraw node is there only once it has.
        if (!waitForNode(uniq_, 10000ms)) {
            std::lock_guard lock(logMutex_);
            log_.faults.push_back("the host never took the USB device in");
        }
        if (kind_.behaviour == Behaviour::staleReport) {
            // usbhid drops what arrives in the first moments after an open,
            // so on USB this report should never reach the tool at all.
            Command stale{};
            stale[kTagByte] = 0x05;
            sendInput(stale);
        }
    }
    while (!stopping_) {
        auto wait = std::chrono::milliseconds(50);
        for (const auto& due : {replyDue_, vanishDue_}) {
            if (due) {
                wait = std::min(wait,
                                std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
            }
        }
        short events = POLLIN;
        if (gadget_) {
            // The link takes another report once the host has fetched the
            // one on it: that is when it was fetched.
            const bool reads = kind_.behaviour != Behaviour::neverReads && !destroyed_;
            const bool writes = (inLink_ || !outbox_.empty()) && !destroyed_;
            events = static_cast<short>((reads ? POLLIN : 0) | (writes ? POLLOUT : 0));
        }
        pollfd wanted{fd_, events, 0};
        ::poll(&wanted, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
        if (gadget_ && inLink_ && (wanted.revents & POLLOUT) != 0) {
            noteFetched();
        }
        if (!gadget_ || (events & POLLIN) != 0) {
            takeEvents();
        }
        onDue(Clock::now());
        sendQueued();
    }
}

void VirtualDevice::takeUsbReports() {
    if (destroyed_) {
        return;
    }
    // Output reports arrive without a report-ID byte, as on the wire.
    std::uint8_t report[128];
    for (;;) {
        const ssize_t n = ::read(fd_, report, sizeof report);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        std::lock_guard lock(logMutex_);
        if (n != 64) {
            log_.faults.push_back("malformed output report (" +
                                  describeReport(report, static_cast<std::size_t>(n)) + ")");
            continue;
        }
        Command command;
        std::copy_n(report, command.size(), command.begin());
        onCommand(command);
    }
}

void VirtualDevice::takeEvents() {
    if (gadget_) {
        takeUsbReports();
        return;
    }
    for (;;) {
        uhid_event event;
        const ssize_t n = ::read(fd_, &event, sizeof event);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        switch (event.type) {
            case UHID_OPEN:
                ++openCount_;
                if (kind_.behaviour == Behaviour::staleReport) {
                    Command stale{};
                    stale[kTagByte] = 0x05;
                    sendInput(stale);
                }
                break;
            case UHID_CLOSE:
                --openCount_;
                break;
            case UHID_OUTPUT:
                onOutput(event.u.output.data, event.u.output.size, event.u.output.rtype);
                break;
            case UHID_GET_REPORT: {
                // The board has no feature reports; say so rather than leave
                // the asker waiting for the kernel's time-out.
                uhid_event reply = blankEvent(UHID_GET_REPORT_REPLY);
                reply.u.get_report_reply.id = event.u.get_report.id;
                reply.u.get_report_reply.err = EIO;
                writeEvent(fd_, reply);
                break;
            }
            case UHID_SET_REPORT: {
                uhid_event reply = blankEvent(UHID_SET_REPORT_REPLY);
                reply.u.set_report_reply.id = event.u.set_report.id;
                reply.u.set_report_reply.err = EIO;
                writeEvent(fd_, reply);
                break;
            }
            default:
                break;
        }
    }
}

void VirtualDevice::onOutput(const std::uint8_t* data, std::size_t size, int reportType) {
    std::lock_guard lock(logMutex_);
    // hidraw passes on the report-ID byte it was given; a USB link would not
    // carry it for a device without numbered reports.
    if (reportType != UHID_OUTPUT_REPORT || size != 65 || data[0] != 0x00) {
        log_.faults.push_back("malformed output report (type " + std::to_string(reportType) + ", " +
                              describeReport(data, size) + ")");
        return;
    }
    Command command;
    std::copy_n(data + 1, command.size(), command.begin());
    onCommand(command);
}

void VirtualDevice::beforeNextReply(std::function<void()> action) {
    std::lock_guard lock(logMutex_);
    beforeReply_ = std::move(action);
}

// Called with logMutex_ held.
void VirtualDevice::onCommand(const Command& command) {
    log_.commands.push_back(command);
    log_.commandTimes.push_back(Clock::now());
    if (beforeReply_) {
        const auto began = Clock::now();
        std::exchange(beforeReply_, nullptr)();
        log_.heldReplies += std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - began);
    }
    if (command[0] == 0x20 && command[1] == 0x01 && command[3] == 0x02) {
        log_.ports = PortValues{command[2], command[4]};
    } else {
        log_.faults.push_back("unknown command " + describeReport(command.data(), 64));
    }

    Command reply = command;
    Command wrong = command;
    wrong[kTagByte] = static_cast<std::uint8_t>(command[kTagByte] + 0x05);
    switch (kind_.behaviour) {
        case Behaviour::answers:
            sendInput(reply, true);
            break;
        case Behaviour::staleReport:
            pendingReply_ = reply;
            replyDue_ = Clock::now() + kReplyPause;
            replyHeldSince_ = Clock::now();
            break;
        case Behaviour::wrongTagFirst:
            sendInput(wrong);
            pendingReply_ = reply;
            replyDue_ = Clock::now() + kReplyPause;
            replyHeldSince_ = Clock::now();
            break;
        case Behaviour::wrongTagFlood:
            for (int i = 0; i < kFloodReports; ++i) {
                wrong[5] = static_cast<std::uint8_t>(i);
                sendInput(wrong);
            }
            pendingReply_ = reply;
            replyDue_ = Clock::now() + kReplyPause;
            replyHeldSince_ = Clock::now();
            break;
        case Behaviour::wrongTagOnly:
            sendInput(wrong);
            break;
        case Behaviour::silent:
        case Behaviour::neverReads:  // takes nothing during the run; finish() drains the link
            break;
        case Behaviour::vanishes:
            vanishDue_ = Clock::now() + kVanishDelay;
            break;
    }
}

void VirtualDevice::onDue(Clock::time_point now) {
    if (replyDue_ && now >= *replyDue_) {
        replyDue_.reset();
        if (openCount_ == 0 && !gadget_) {
            std::lock_guard lock(logMutex_);
            log_.closedBeforeReply = true;
        } else {
            sendInput(pendingReply_, true);
        }
    }
    if (vanishDue_ && now >= *vanishDue_) {
        vanishDue_.reset();
        destroy();
    }
}

void VirtualDevice::sendInput(const Command& report, bool isReply) {
    if (gadget_) {
        // Sent from the serving loop, which does not hold the log's lock.
        outbox_.emplace_back(report, isReply);
        return;
    }
    uhid_event event = blankEvent(UHID_INPUT2);
    event.u.input2.size = static_cast<std::uint16_t>(report.size());
    std::copy(report.begin(), report.end(), event.u.input2.data);
    writeEvent(fd_, event);
    // hidraw hands it to whoever has the node open, at once.
    const auto now = Clock::now();
    if (isReply) {
        noteReplySent(now);
    }
    sent_.push_back(
        {report[kTagByte], isReply, now, openCount_ > 0 ? std::optional(now) : std::nullopt});
}

// The link carries one input report at a time: the next is written once the
// host has fetched the one before.
void VirtualDevice::sendQueued() {
    while (gadget_ && !destroyed_ && !outbox_.empty()) {
        const ssize_t n = ::write(fd_, outbox_.front().first.data(), outbox_.front().first.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        const auto& [report, isReply] = outbox_.front();
        if (n != static_cast<ssize_t>(report.size())) {
            std::lock_guard lock(logMutex_);
            log_.faults.push_back(std::string("input report not sent: ") +
                                  (n < 0 ? std::strerror(errno) : "short write"));
        } else {
            // The link took this one, so the host had fetched the one before.
            if (inLink_) {
                noteFetched();
            }
            sent_.push_back({report[kTagByte], isReply, Clock::now(), std::nullopt});
            inLink_ = true;
            if (isReply) {
                noteReplySent(Clock::now());
            }
        }
        outbox_.pop_front();
    }
}

// A reply held back goes on its way: the hold, however long the link kept
// it waiting behind the reports before it, counts as the board's time.
// Never called with logMutex_ held: held replies are sent when due, from
// the serving loop.
void VirtualDevice::noteReplySent(Clock::time_point now) {
    if (replyHeldSince_) {
        std::lock_guard lock(logMutex_);
        log_.heldReplies += std::chrono::ceil<std::chrono::milliseconds>(now - *replyHeldSince_);
        replyHeldSince_.reset();
    }
}

void VirtualDevice::noteFetched() {
    inLink_ = false;
    if (!sent_.empty() && !sent_.back().fetchedAt) {
        sent_.back().fetchedAt = Clock::now();
    }
}

// A reply still to be sent, waiting to go on the link, or on it unfetched.
bool VirtualDevice::replyNotTaken() const {
    if (replyDue_ || std::ranges::any_of(outbox_, [](const auto& entry) { return entry.second; })) {
        return true;
    }
    return std::ranges::any_of(
        sent_, [](const SentReport& report) { return report.isReply && !report.fetchedAt; });
}

void VirtualDevice::destroy() {
    if (!destroyed_) {
        destroyed_ = true;
        if (gadget_) {
            gadget_->unplug();
        } else {
            writeEvent(fd_, blankEvent(UHID_DESTROY));
        }
    }
}

}  // namespace e2e
