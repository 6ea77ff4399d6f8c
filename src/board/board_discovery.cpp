#include "board/board_discovery.hpp"

#include <algorithm>
#include <optional>

#include "board/board_order.hpp"
#include "board/board_protocol.hpp"

namespace usbio2 {

int findBoards(HidLayer& hid, BoardList& list, std::optional<IndexDoubt>& doubt) {
    // Boards and interfaces in doubt alike, so that sorting puts each doubt
    // where it would stand among the boards.
    struct Found {
        std::optional<UsbPlace> place;
        std::size_t listed = 0;  // position in the platform's order
        bool inDoubt = false;
        BoardEntry entry;
    };
    HidListing listing = hid.listInterfaces(isBoard);
    std::vector<Found> found;
    for (std::size_t k = 0; k < listing.interfaces.size(); ++k) {
        HidInterfaceInfo& interface = listing.interfaces[k];
        if (!isBoard(interface.vendorId, interface.productId)) {
            continue;
        }
        // A board may bring along collections of other kinds (a keyboard,
        // say), which Windows lists as interfaces of their own with the
        // board's IDs, while Linux gives one node for them all. Counting only
        // the interface whose reports carry the exchange counts a board once
        // on both. An interface whose lengths cannot be learned could be
        // either: counting it would hand the next board's index to it, and
        // leaving it out would hand its index to the next board.
        const bool inDoubt = !interface.lengths;
        if (inDoubt || carriesBoardReports(interface.lengths->input, interface.lengths->output)) {
            found.push_back({parseUsbInterfaceName(interface.usbInterface), k, inDoubt,
                             BoardEntry{std::move(interface.path), interface.productId,
                                        std::move(interface.identity)}});
        }
    }
    // Stable: boards without a USB place keep the platform's order.
    std::ranges::stable_sort(found, placedBefore, &Found::place);

    // A doubt puts in doubt the index of every board sorted after it; a
    // doubt whose place is not known, that of every board it could come
    // before: all boards with a USB place, and the others listed after it.
    doubt.reset();
    const auto doubtAt = [&doubt](std::size_t index, ListingDoubt::Kind kind, std::string what) {
        if (!doubt || index < doubt->firstIndex) {
            doubt = IndexDoubt{index, kind, std::move(what)};
        }
    };
    std::size_t count = 0;
    for (Found& board : found) {
        if (board.inDoubt) {
            const std::u8string path = board.entry.devicePath.u8string();
            doubtAt(count, ListingDoubt::Kind::device, std::string(path.begin(), path.end()));
            continue;
        }
        if (listing.doubt && (board.place || board.listed >= listing.doubt->listedBefore)) {
            doubtAt(count, listing.doubt->kind, listing.doubt->what);
        }
        list.push_back(std::move(board.entry));
        ++count;
    }
    // What the listing missed may be boards past the last one found.
    if (listing.doubt) {
        doubtAt(count, listing.doubt->kind, std::move(listing.doubt->what));
    }
    return static_cast<int>(count);
}

void releaseBoards(BoardList& list) {
    list.clear();
    list.shrink_to_fit();
}

}  // namespace usbio2
