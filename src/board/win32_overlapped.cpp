#include "board/win32_overlapped.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace usbio2::win32 {
namespace {

DWORD waitMilliseconds(std::chrono::milliseconds timeout) {
    // INFINITE is a DWORD too: stay one below it, whatever the caller asks.
    constexpr auto longest = static_cast<std::chrono::milliseconds::rep>(INFINITE - 1);
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, longest));
}

DWORD transferSize(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

}  // namespace

// Everything the system may touch while a transfer runs.
struct OverlappedIo::Transfer {
    OVERLAPPED overlapped{};
    UniqueHandle event;
    std::vector<std::uint8_t> buffer;
};

OverlappedIo::OverlappedIo() : transfer_(std::make_unique<Transfer>()) {
    transfer_->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

OverlappedIo::~OverlappedIo() = default;

bool OverlappedIo::valid() const { return transfer_ && transfer_->event; }

// Takes over once ReadFile or WriteFile has returned `started`.
IoResult OverlappedIo::finish(HANDLE file, BOOL started, std::chrono::milliseconds timeout) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        return {};
    }
    OVERLAPPED& overlapped = transfer_->overlapped;
    IoStatus unfinished = IoStatus::failed;
    if (!started) {
        const DWORD waited = ::WaitForSingleObject(overlapped.hEvent, waitMilliseconds(timeout));
        if (waited != WAIT_OBJECT_0) {
            if (waited == WAIT_TIMEOUT) {
                unfinished = IoStatus::timedOut;
            }
            ::CancelIoEx(file, &overlapped);
            if (::WaitForSingleObject(overlapped.hEvent, waitMilliseconds(kCancelWaitLimit)) !=
                WAIT_OBJECT_0) {
                // The driver has not let go of the transfer. Waiting on could
                // take as long as the driver likes; the record and buffer
                // stay the system's for good instead, a small leak in a
                // process that is about to end with an error anyway.
                static_cast<void>(transfer_.release());
                return {unfinished, 0};
            }
        }
    }
    DWORD transferred = 0;
    if (!::GetOverlappedResult(file, &overlapped, &transferred, FALSE)) {
        return {unfinished, 0};
    }
    // The I/O may have ended between the time-out and the cancel: what it
    // carried is then real and not to be thrown away.
    return {IoStatus::ok, transferred};
}

IoResult OverlappedIo::read(HANDLE file, std::span<std::uint8_t> buffer,
                            std::chrono::milliseconds timeout) {
    if (!valid()) {
        return {};
    }
    Transfer& transfer = *transfer_;
    transfer.buffer.assign(buffer.size(), 0);
    transfer.overlapped = OVERLAPPED{};
    transfer.overlapped.hEvent = transfer.event.get();
    const BOOL started = ::ReadFile(file, transfer.buffer.data(), transferSize(buffer.size()),
                                    nullptr, &transfer.overlapped);
    const IoResult result = finish(file, started, timeout);
    if (result.status == IoStatus::ok) {
        std::copy_n(transfer.buffer.begin(), std::min(result.transferred, buffer.size()),
                    buffer.begin());
    }
    return result;
}

IoResult OverlappedIo::write(HANDLE file, std::span<const std::uint8_t> data,
                             std::chrono::milliseconds timeout) {
    if (!valid()) {
        return {};
    }
    Transfer& transfer = *transfer_;
    transfer.buffer.assign(data.begin(), data.end());
    transfer.overlapped = OVERLAPPED{};
    transfer.overlapped.hEvent = transfer.event.get();
    const BOOL started = ::WriteFile(file, transfer.buffer.data(), transferSize(data.size()),
                                     nullptr, &transfer.overlapped);
    return finish(file, started, timeout);
}

}  // namespace usbio2::win32
