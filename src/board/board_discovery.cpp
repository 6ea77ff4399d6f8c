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
        // A board may bring along collections of other kinds (a keyboard,
        // say), which Windows lists as interfaces of their own with the
        // board's IDs, while Linux gives one node for them all. Counting only
        // the interface whose reports carry the exchange counts a board once
        // on both. An interface whose lengths cannot be learned is counted:
        // leaving out a board would hand its index to the next one, while
        // one counted in vain is never written, as the exchange checks the
        // lengths again.
        if (isBoard(interface.vendorId, interface.productId) &&
            (!interface.lengths ||
             carriesBoardReports(interface.lengths->input, interface.lengths->output))) {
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
