// One open USB-IO2 board and the command/reply exchange with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "board/board_discovery.hpp"
#include "board/board_protocol.hpp"
#include "board/hid_layer.hpp"

namespace usbio2 {

// How long a board may take to take a command and answer it, counted from
// the start of the write: one deadline for both. Reports with another tag
// arriving meanwhile do not extend it.
inline constexpr std::chrono::milliseconds kExchangeTimeLimit{1000};

struct BoardConnection {
    HidLayer* hid = nullptr;
    std::unique_ptr<HidDevice> handle;  // null when closed
    ReportLengths caps;
    std::vector<std::uint8_t> outputReport;
    std::vector<std::uint8_t> inputReport;

    bool isOpen() const { return handle != nullptr; }
};

struct OpenBoardResult {
    std::optional<OpenError> error;  // why the board is not open; nothing when it is

    explicit operator bool() const { return !error; }
};

// Any connection still open is closed first. The device opened must be the
// one discovery found: a device that is not a board, will not tell its IDs,
// or is another device than `board` names (its node was handed on since
// discovery) is closed again untouched, as not found.
OpenBoardResult openBoard(HidLayer& hid, BoardConnection& connection, const BoardEntry& board);

// Sends `command` and waits for the input report carrying its tag, dropping
// any other. False when the board cannot take a full command, a read fails,
// or the write and the matching reply do not both end within
// kExchangeTimeLimit. Where the OS cannot cut a write short (Linux), a
// write that overruns the deadline ends the exchange as soon as it returns.
bool exchange(BoardConnection& connection, const Command& command, Reply& reply);

// Safe to call on a closed connection.
void closeBoard(BoardConnection& connection);

}  // namespace usbio2
