#include "board/board_discovery.hpp"

#include <algorithm>
#include <optional>

#include "board/board_order.hpp"
#include "board/board_protocol.hpp"

namespace usbio2 {

int findBoards(HidLayer& hid, BoardList& list) {
    struct Found {
        std::optional<UsbPlace> place;
        BoardEntry entry;
    };
    std::vector<Found> found;
    for (auto& interface : hid.listInterfaces(isBoard)) {
        if (isBoard(interface.vendorId, interface.productId)) {
            found.push_back({parseUsbInterfaceName(interface.usbInterface),
                             BoardEntry{std::move(interface.path), interface.productId,
                                        std::move(interface.identity)}});
        }
    }
    // Stable: boards without a USB place keep the platform's order.
    std::ranges::stable_sort(found, placedBefore, &Found::place);
    for (Found& board : found) {
        list.push_back(std::move(board.entry));
    }
    return static_cast<int>(found.size());
}

void releaseBoards(BoardList& list) {
    list.clear();
    list.shrink_to_fit();
}

}  // namespace usbio2
