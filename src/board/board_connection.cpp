#include "board/board_connection.hpp"

#include <algorithm>

namespace usbio2 {

OpenBoardResult openBoard(HidLayer& hid, BoardConnection& connection, const BoardEntry& board) {
    closeBoard(connection);
    OpenResult opened = hid.open(board.devicePath);
    if (!opened.device) {
        return {opened.error.value_or(OpenError::failed)};
    }
    // A device that will not say what it is could be anything now behind
    // the path. Boards are alike in their IDs, so only the backend, which
    // knows what names a device on its system, can tell whether it is still
    // the board found.
    const auto ids = opened.device->ids();
    if (!ids || !isBoard(ids->vendorId, ids->productId) ||
        !opened.device->isDevice(board.identity)) {
        return {OpenError::notFound};
    }
    connection.hid = &hid;
    connection.handle = std::move(opened.device);
    connection.caps = connection.handle->reportLengths();
    connection.outputReport.assign(connection.caps.output, 0);
    connection.inputReport.assign(connection.caps.input, 0);
    return {};
}

bool exchange(BoardConnection& connection, const Command& command, Reply& reply) {
    if (!connection.isOpen()) {
        return false;
    }
    // Framing needs a report-ID byte and 64 data bytes each way; a device that
    // declares less is not sent anything rather than written past its buffers.
    if (!carriesBoardReports(connection.caps.input, connection.caps.output)) {
        return false;
    }

    frameOutputReport(command, connection.outputReport);
    const auto deadline = connection.hid->now() + kExchangeTimeLimit;
    std::optional<std::size_t> written =
        connection.handle->write(connection.outputReport, kExchangeTimeLimit);
    if (!written || *written != connection.outputReport.size()) {
        return false;
    }

    // The reply gets what the write left of the deadline.
    const std::uint8_t tag = command[kTagByte];
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - connection.hid->now());
        if (left <= std::chrono::milliseconds::zero()) {
            return false;
        }
        ReadResult read = connection.handle->read(connection.inputReport, left);
        if (read.status != ReadStatus::ok) {
            return false;
        }
        // A board always answers with full reports; a short one means the link
        // is broken, and its missing tag byte could never be matched anyway.
        if (read.length != connection.inputReport.size()) {
            return false;
        }
        if (isReplyTo(connection.inputReport, tag)) {
            std::copy_n(connection.inputReport.begin() + 1, reply.size(), reply.begin());
            return true;
        }
        // A report with another tag is not our reply: drop it.
    }
}

void closeBoard(BoardConnection& connection) {
    if (!connection.isOpen()) {
        return;
    }
    connection.handle.reset();
    connection.outputReport = {};
    connection.inputReport = {};
    connection.caps = {};
}

}  // namespace usbio2
