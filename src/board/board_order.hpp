// The order of the boards, which gives each its board index. A board is wired
// to its relays at a USB port, while the system numbers HID devices in the
// order they were plugged in; so boards whose USB place is known are ordered
// by it, and the others follow in the platform's own order.
#pragma once

#include <compare>
#include <optional>
#include <string_view>
#include <vector>

namespace usbio2 {

// Where a HID interface hangs off the USB tree: the bus, the port on each hub
// from the root down, and the interface of the USB device.
struct UsbPlace {
    unsigned bus = 0;
    std::vector<unsigned> ports;
    unsigned interface = 0;

    // Bus first, then the ports number by number ("1-1.2" before "1-1.10",
    // a hub's own port before those behind it), then the interface.
    std::strong_ordering operator<=>(const UsbPlace&) const = default;
    bool operator==(const UsbPlace&) const = default;
};

// A USB interface as Linux names it, "<bus>-<port>[.<port>...]:<configuration>.<interface>",
// all decimal; nothing for any other text.
std::optional<UsbPlace> parseUsbInterfaceName(std::string_view name);

// True when a board at `a` comes before one at `b`: known places by their
// order, every known place before every unknown one. Two unknown places are
// equivalent, so a stable sort keeps the platform's order among them.
bool placedBefore(const std::optional<UsbPlace>& a, const std::optional<UsbPlace>& b);

}  // namespace usbio2
