// Finding the USB-IO2 boards present. A board's position in the BoardList is
// its board index, the number that "/s" names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/hid_layer.hpp"

namespace usbio2 {

struct BoardEntry {
    std::filesystem::path devicePath;
    std::uint16_t productId = 0;
    // The name of the device found at `devicePath`, so that opening it later
    // reaches the same board or none (see HidInterfaceInfo::identity).
    std::string identity;
};

using BoardList = std::vector<BoardEntry>;

// Appends every board present and returns how many it appended. Boards on USB
// come first, by USB place (bus, then ports, then interface); the others
// follow in the platform's order. Where the platform names no USB place
// (Windows), that is the platform's order throughout.
int findBoards(HidLayer& hid, BoardList& list);

void releaseBoards(BoardList& list);

}  // namespace usbio2
