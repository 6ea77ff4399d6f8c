/*
 * Gives the short names that Behaviour and Transport values print as, with "?" for a value outside
 * either enum. isBoard tells whether a DeviceSpec has the board vendor ID together with either of
 * the two board product IDs.
 */
#include "device_kind.hpp"

namespace e2e {

const char* behaviourName(Behaviour behaviour) {
    // The switch has no default, so a compiler can warn about an enumerator that gets no case.
    switch (behaviour) {
        case Behaviour::answers:
            return "answers";
        case Behaviour::staleReport:
            return "stale report";
        case Behaviour::wrongTagFirst:
            return "wrong tag first";
        case Behaviour::wrongTagFlood:
            return "wrong-tag flood";
        case Behaviour::wrongTagOnly:
            return "wrong tag only";
        case Behaviour::silent:
            return "silent";
        case Behaviour::vanishes:
            return "vanishes";
        case Behaviour::neverReads:
            return "never reads";
    }
    return "?";
}

const char* transportName(Transport transport) {
    switch (transport) {
        case Transport::uhid:
            return "uhid";
        case Transport::usb:
            return "usb";
        case Transport::wine:
            return "wine";
        case Transport::fake:
            return "fake";
    }
    return "?";
}

bool isBoard(const DeviceSpec& kind) {
    // Both product IDs count as boards, so a spec with the board vendor and either product is
    // accepted.
    return kind.vendorId == kBoardVendor &&
           (kind.productId == kBoardProduct || kind.productId == kBoardProductB);
}

}  // namespace e2e
