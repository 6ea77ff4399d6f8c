/*
 * Parses a Linux USB interface name into a UsbPlace and orders optional places. takeNumber and
 * takeChar peel a number or one character off the front of a string_view and consume nothing when
 * they fail; parseUsbInterfaceName chains them and rejects any text left over.
 */
#include "board/board_order.hpp"

#include <algorithm>
#include <charconv>

namespace usbio2 {
namespace {

// One decimal number at the front of `text`, taken off it. A USB number is
// at most 255, so more than three digits is no USB name.
std::optional<unsigned> takeNumber(std::string_view& text) {
    unsigned value = 0;
    const char* end = text.data() + std::min<std::size_t>(text.size(), 3);
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars reads at most three digits, so a following digit means a longer number: "1234"
    // stops at '4' and is rejected instead of reading 123.
    if (error != std::errc{} ||
        (stop < text.data() + text.size() && *stop >= '0' && *stop <= '9')) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    return value;
}

bool takeChar(std::string_view& text, char wanted) {
    if (text.empty() || text.front() != wanted) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<UsbPlace> parseUsbInterfaceName(std::string_view name) {
    UsbPlace place;
    const auto bus = takeNumber(name);
    if (!bus || !takeChar(name, '-')) {
        return std::nullopt;
    }
    place.bus = *bus;
    do {
        const auto port = takeNumber(name);
        if (!port) {
            return std::nullopt;
        }
        place.ports.push_back(*port);
    } while (takeChar(name, '.'));
    // The configuration number is read and discarded: "1-1.2:1.0" gives bus 1, ports {1, 2},
    // interface 0.
    if (!takeChar(name, ':') || !takeNumber(name) || !takeChar(name, '.')) {
        return std::nullopt;
    }
    const auto interface = takeNumber(name);
    if (!interface || !name.empty()) {
        return std::nullopt;
    }
    place.interface = *interface;
    return place;
}

bool placedBefore(const std::optional<UsbPlace>& a, const std::optional<UsbPlace>& b) {
    if (a && b) {
        return *a < *b;
    }
    // With either place unknown, `a` comes first only when it alone is known.
    return a && !b;
}

}  // namespace usbio2
