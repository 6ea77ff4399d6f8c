// A HID device the kernel presents through hidraw: a USB-IO2 board that
// answers its commands, a board with a fault, or a device that is no board at
// all. It is made either through /dev/uhid, which skips the USB stack, or as a
// USB gadget on dummy_hcd, which usbhid drives like a board in a USB port.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device_kind.hpp"

namespace e2e {

class UsbGadget;

class VirtualDevice {
  public:
    // The device exists once this returns; the kernel adds its nodes a little
    // later. `uniq` is its serial number and how its nodes are found.
    static std::unique_ptr<VirtualDevice> create(const DeviceSpec& kind, std::string uniq,
                                                 std::string& error);
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;
    ~VirtualDevice();

    const DeviceSpec& kind() const { return kind_; }
    const std::string& uniq() const { return uniq_; }

    // Stops playing, takes in every event the kernel still holds for the
    // device, and gives what happened. The device stays until destroyed.
    DeviceLog finish();

    // Runs `action` on the serving thread once, when the next command has
    // arrived and before the device replies to it: the device answers late
    // by as long as the action takes.
    void beforeNextReply(std::function<void()> action);

    // What happened since the device was made or last asked, for one device
    // that serves several runs of the tool; it goes on playing afterwards.
    DeviceLog takeLog();

  private:
    VirtualDevice(int fd, DeviceSpec kind, std::string uniq);
    void serve();
    void takeEvents();
    void takeUsbReports();
    void onOutput(const std::uint8_t* data, std::size_t size, int reportType);
    void onCommand(const Command& command);
    void onDue(Clock::time_point now);
    void sendInput(const Command& report, bool isReply = false);
    void sendQueued();
    void noteReplySent(Clock::time_point now);
    void noteFetched();
    bool replyNotTaken() const;
    void destroy();

    int fd_;
    DeviceSpec kind_;
    std::string uniq_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    // Touched by the serving thread only, until it is joined.
    int openCount_ = 0;
    bool destroyed_ = false;
    std::optional<Clock::time_point> replyDue_;
    // Since when a late reply has been held back: until it goes on the link,
    // which on USB is once the host has fetched every report queued before
    // it. That time is the board's, not the tool's (DeviceLog::heldReplies).
    std::optional<Clock::time_point> replyHeldSince_;
    std::optional<Clock::time_point> vanishDue_;
    Command pendingReply_{};
    std::vector<SentReport> sent_;  // every input report sent, in order

    // Transport::usb: the gadget, and the input reports waiting for the host
    // to fetch the one before them (the link holds one at a time).
    std::unique_ptr<UsbGadget> gadget_;
    std::deque<std::pair<Command, bool>> outbox_;  // report, whether it is a reply
    bool inLink_ = false;  // the last of sent_ is on the link, not yet fetched

    std::mutex logMutex_;
    DeviceLog log_;
    std::function<void()> beforeReply_;  // guarded by logMutex_
};

}  // namespace e2e
