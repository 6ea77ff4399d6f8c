// The bounded transfers over a named pipe that stands in for a board: a
// message-mode pipe hands over one whole message per read, as a HID device
// hands over one report.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "board/win32_handle.hpp"
#include "board/win32_overlapped.hpp"

namespace usbio2::win32 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// How late a busy machine, or Wine, may be to wake a waiting thread; a wait
// one second longer than asked is still caught.
constexpr auto kSlack = 300ms;
// How early a wait may end: Windows counts waits in timer ticks of up to
// 15.6 ms.
constexpr auto kTick = 16ms;

// The time since `start`, in whole milliseconds.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The far end ("device") is plain synchronous; the near end ("host") is
// opened for overlapped I/O as the tool opens a board.
class PipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        const std::wstring name = L"\\\\.\\pipe\\usbio2-test-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++counter);
        device_.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                         bufferSize_, bufferSize_, 0, nullptr));
        ASSERT_TRUE(device_);
        host_.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        ASSERT_TRUE(host_);
        DWORD mode = PIPE_READMODE_MESSAGE;
        ASSERT_TRUE(::SetNamedPipeHandleState(host_.get(), &mode, nullptr, nullptr));
        ASSERT_TRUE(io_.valid());
    }

    void deviceSends(const Bytes& message) {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(device_.get(), message.data(), static_cast<DWORD>(message.size()),
                                &written, nullptr));
        ASSERT_EQ(written, message.size());
    }

    Bytes deviceReceives() {
        Bytes message(4096);
        DWORD read = 0;
        if (!::ReadFile(device_.get(), message.data(), static_cast<DWORD>(message.size()), &read,
                        nullptr)) {
            return {};
        }
        message.resize(read);
        return message;
    }

    // Bytes in flight that the pipe holds before a writer has to wait.
    DWORD bufferSize_ = 4096;
    UniqueHandle device_;
    UniqueHandle host_;
    OverlappedIo io_;
};

// A pipe without room: a write waits until the device reads, as a write to a
// board waits until the board takes the report.
class UnbufferedPipeTest : public PipeTest {
  protected:
    UnbufferedPipeTest() { bufferSize_ = 0; }

    DWORD bytesWaitingForDevice() {
        DWORD available = 0;
        EXPECT_TRUE(::PeekNamedPipe(device_.get(), nullptr, 0, nullptr, &available, nullptr));
        return available;
    }
};

// A write the device does not take is given up when its time is over and
// cancelled within the cancel limit, leaving the transfer object usable: the
// report never reaches the device later, and the next write is the one the
// device then receives.
TEST_F(UnbufferedPipeTest, WriteNotTakenTimesOutAndIsCancelled) {
    const auto start = Clock::now();
    EXPECT_EQ(io_.write(host_.get(), Bytes(65, 0x5A), 50ms).status, IoStatus::timedOut);
    EXPECT_GE(since(start), 50ms - kTick);
    EXPECT_LE(since(start), 50ms + kCancelWaitLimit + kSlack);
    EXPECT_TRUE(io_.valid());
    EXPECT_EQ(bytesWaitingForDevice(), 0u);

    Bytes received;
    std::thread device([&] { received = deviceReceives(); });
    const Bytes next(65, 0x42);
    const auto taken = Clock::now();
    const IoResult result = io_.write(host_.get(), next, 10s);
    EXPECT_LE(since(taken), kSlack);  // as soon as the device reads, not at the limit
    device.join();
    EXPECT_EQ(result.status, IoStatus::ok);
    EXPECT_EQ(received, next);
}

TEST_F(PipeTest, ReadTakesAReportAlreadyWaiting) {
    deviceSends({0x00, 0x20, 0x05});
    Bytes buffer(65, 0xEE);
    const auto start = Clock::now();
    const IoResult result = io_.read(host_.get(), buffer, 1000ms);
    EXPECT_LE(since(start), kSlack);
    ASSERT_EQ(result.status, IoStatus::ok);
    ASSERT_EQ(result.transferred, 3u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0x00, 0x20, 0x05}));
}

TEST_F(PipeTest, ReadWaitsForAReportThatComesLater) {
    std::thread device([this] {
        std::this_thread::sleep_for(100ms);
        deviceSends({0x00, 0x01});
    });
    Bytes buffer(65, 0xEE);
    const auto start = Clock::now();
    const IoResult result = io_.read(host_.get(), buffer, 10s);
    EXPECT_LE(since(start), 100ms + kSlack);  // when the report came, not at the limit
    device.join();
    ASSERT_EQ(result.status, IoStatus::ok);
    ASSERT_EQ(result.transferred, 2u);
    EXPECT_EQ(buffer[1], 0x01);
}

// The pending read must be cancelled, not left to land later in a buffer
// that its owner has moved on from: the report sent after the time-out goes
// to the next read, and the first buffer stays as it was.
TEST_F(PipeTest, ReadOfASilentDeviceTimesOutAndIsCancelled) {
    Bytes abandoned(65, 0xEE);
    const auto start = Clock::now();
    EXPECT_EQ(io_.read(host_.get(), abandoned, 50ms).status, IoStatus::timedOut);
    EXPECT_GE(since(start), 50ms - kTick);
    EXPECT_LE(since(start), 50ms + kCancelWaitLimit + kSlack);

    deviceSends({0x00, 0x42});
    Bytes next(65, 0xEE);
    const IoResult result = io_.read(host_.get(), next, 1000ms);
    ASSERT_EQ(result.status, IoStatus::ok);
    ASSERT_EQ(result.transferred, 2u);
    EXPECT_EQ(next[1], 0x42);
    EXPECT_EQ(abandoned, Bytes(65, 0xEE));
}

TEST_F(PipeTest, WriteGivesTheCountTheDeviceTook) {
    const Bytes report = {0x00, 0x20, 0x01, 0x05, 0x02, 0x06};
    const IoResult result = io_.write(host_.get(), report, 1000ms);
    ASSERT_EQ(result.status, IoStatus::ok);
    EXPECT_EQ(result.transferred, report.size());
    EXPECT_EQ(deviceReceives(), report);
}

// A report longer than the buffer is an error, never half a report.
TEST_F(PipeTest, ReadIntoTooSmallABufferFails) {
    deviceSends(Bytes(65, 0x11));
    Bytes buffer(8, 0xEE);
    EXPECT_EQ(io_.read(host_.get(), buffer, 1000ms).status, IoStatus::failed);
}

TEST_F(PipeTest, TransfersFailOnceTheDeviceIsGone) {
    device_.reset();
    Bytes buffer(65);
    EXPECT_EQ(io_.read(host_.get(), buffer, 1000ms).status, IoStatus::failed);
    EXPECT_EQ(io_.write(host_.get(), buffer, 1000ms).status, IoStatus::failed);
}

}  // namespace
}  // namespace usbio2::win32
