#include "board/board_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace usbio2 {
namespace {

TEST(ParseUsbInterfaceName, ReadsBusPortsAndInterface) {
    struct Case {
        const char* name;
        std::optional<UsbPlace> place;
    };
    for (const Case& c : {
             Case{"1-1:1.0", UsbPlace{1, {1}, 0}},
             Case{"3-4:1.1", UsbPlace{3, {4}, 1}},
             Case{"1-1.2:1.0", UsbPlace{1, {1, 2}, 0}},
             Case{"12-1.10.3:2.5", UsbPlace{12, {1, 10, 3}, 5}},
             Case{"255-255:1.255", UsbPlace{255, {255}, 255}},
             Case{"1-0:1.0", UsbPlace{1, {0}, 0}},
             Case{"", std::nullopt},
             Case{"usb1:1.0", std::nullopt},    // a root hub's own interface
             Case{"1-1", std::nullopt},         // a USB device, not an interface
             Case{"1-1:1", std::nullopt},       // no interface number
             Case{"1-1:1.", std::nullopt},      //
             Case{"1-1.:1.0", std::nullopt},    // empty port
             Case{"1-.1:1.0", std::nullopt},    //
             Case{"-1:1.0", std::nullopt},      // no bus
             Case{"1-1:1.0x", std::nullopt},    // trailing text
             Case{"1-1000:1.0", std::nullopt},  // too many digits for a USB number
             Case{"1-+1:1.0", std::nullopt},    // only plain digits
             Case{"hci0:256", std::nullopt},    // Bluetooth
             Case{"i2c-ELAN0000:00", std::nullopt},
         }) {
        EXPECT_EQ(parseUsbInterfaceName(c.name), c.place) << c.name;
    }
}

// Each row is a list of interface names in the order boards must take,
// ending with those without a USB place.
TEST(PlacedBefore, OrdersByBusThenPortsNumberByNumberThenInterface) {
    const std::vector<std::vector<std::string>> rows = {
        {"1-1:1.0", "2-1:1.0"},
        {"2-1:1.0", "10-1:1.0"},             // buses compared as numbers
        {"1-2:1.0", "1-10:1.0"},             // ports compared as numbers
        {"1-1.2:1.0", "1-1.10:1.0"},         // behind a hub, too
        {"1-1:1.0", "1-1.1:1.0"},            // a hub's own port before those behind it
        {"1-1.9.9:1.0", "1-2:1.0"},          // the port nearest the root decides first
        {"2-1:1.0", "10-1:1.0", "x"},        // a place before no place
        {"1-1:1.0", "1-1:1.1", "1-1:1.10"},  // interfaces of one device
        {"9-9:1.0", "", "hci0:256"},         // unknown places are equivalent
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            for (std::size_t j = 0; j < row.size(); ++j) {
                const auto a = parseUsbInterfaceName(row[i]);
                const auto b = parseUsbInterfaceName(row[j]);
                const bool expected = i < j && (a || b);
                EXPECT_EQ(placedBefore(a, b), expected) << row[i] << " before " << row[j];
            }
        }
    }
}

}  // namespace
}  // namespace usbio2
