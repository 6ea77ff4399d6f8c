// Windows: reads and writes on a handle opened with FILE_FLAG_OVERLAPPED that
// give up after a time limit, so a device that never answers cannot hang us.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "board/win32_handle.hpp"

namespace usbio2::win32 {

enum class IoStatus { ok, timedOut, failed };

struct IoResult {
    IoStatus status = IoStatus::failed;
    std::size_t transferred = 0;
};

// How long a transfer whose time is up may take to end once cancelled. A
// driver ends a cancelled transfer within milliseconds; one that does not is
// not waited for any longer.
inline constexpr std::chrono::milliseconds kCancelWaitLimit{100};

// One transfer at a time on one handle, through a record and a buffer of its
// own. A transfer still running when its time is up is cancelled, and its end
// awaited for at most kCancelWaitLimit. If it has not ended by then, the
// system still owns the record and the buffer: they are abandoned to it,
// never freed, and every later transfer here fails. The caller's buffer is
// never the one the system writes, so it may be freed or reused at once.
class OverlappedIo {
  public:
    OverlappedIo();
    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;
    ~OverlappedIo();

    // False when no event could be made or a transfer was abandoned; every
    // transfer then fails.
    bool valid() const;

    IoResult read(HANDLE file, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    IoResult write(HANDLE file, std::span<const std::uint8_t> data,
                   std::chrono::milliseconds timeout);

  private:
    struct Transfer;
    IoResult finish(HANDLE file, BOOL started, std::chrono::milliseconds timeout);

    std::unique_ptr<Transfer> transfer_;
};

}  // namespace usbio2::win32
