// A HID device on a real USB bus in the test machine: a gadget made through
// configfs on one of dummy_hcd's host controllers, which usbhid then drives
// like any board plugged into a port. The gadget's side of the link is the
// character device /dev/hidgN, where output reports arrive and input reports
// are written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace e2e {

struct UsbGadgetSettings {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;  // also the HID device's HID_UNIQ, how its nodes are found
    std::span<const std::uint8_t> reportDescriptor;
    std::uint16_t reportLength = 64;
    int bus = 1;  // dummy_hcd's host controller N (1-based), reached through dummy_udc.N-1
};

// usb_f_hid hands out this many /dev/hidgN minors in the whole system.
inline constexpr int kMaxUsbBoards = 4;

// The USB buses dummy_hcd offers (its num= parameter), 0 when it is not loaded.
int usbBusCount();

class UsbGadget {
  public:
    // Makes the gadget and plugs it in (binds it to its bus's device
    // controller). The host enumerates it a little later.
    static std::unique_ptr<UsbGadget> create(const UsbGadgetSettings& settings, std::string& error);
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;
    ~UsbGadget();  // unplugs and removes the gadget

    // /dev/hidgN, opened read-write and non-blocking once it exists; -1 when
    // it did not appear within `limit`.
    int openFunction(std::chrono::milliseconds limit, std::string& error);
    // Pulls the plug: the host sees the device leave.
    void unplug();
    bool plugged() const { return plugged_; }

  private:
    explicit UsbGadget(std::string folder, std::string controller);
    std::string folder_;      // under /sys/kernel/config/usb_gadget
    std::string controller_;  // dummy_udc.N
    bool plugged_ = false;
    std::vector<std::string> made_;  // folders and links to remove, newest last
};

}  // namespace e2e
