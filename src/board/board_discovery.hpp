// Finding the USB-IO2 boards present. A board's position in the BoardList is
// its board index, the number that "/s" names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// Where board indices stop being certain: something that may be a board, or
// may hide one, could come before the board at `firstIndex`, so that board
// and every one after it may have another index than its place in the list,
// and more boards than the list holds may be present. No board at or past
// `firstIndex` may be written.
struct IndexDoubt {
    std::size_t firstIndex = 0;
    ListingDoubt::Kind kind = ListingDoubt::Kind::device;
    std::string what;  // the interface or listing in doubt, in UTF-8
};

// Appends every board present and returns how many it appended; `doubt`
// tells where their indices stop being certain, if they do. Boards on USB
// come first, by USB place (bus, then ports, then interface); the others
// follow in the platform's order. Where the platform names no USB place
// (Windows), that is the platform's order throughout.
int findBoards(HidLayer& hid, BoardList& list, std::optional<IndexDoubt>& doubt);

void releaseBoards(BoardList& list);

}  // namespace usbio2
