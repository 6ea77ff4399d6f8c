// The SetupAPI/HID backend against whatever HID interfaces the system has:
// under Wine a virtual mouse and keyboard, on a PC its own devices. No
// board is needed, and none is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "board/board_protocol.hpp"
#include "board/hid_layer.hpp"
#include "board/win32_handle.hpp"

namespace usbio2 {
namespace {

using namespace std::chrono_literals;

using Ids = std::pair<std::uint16_t, std::uint16_t>;

// Every interface the filter was asked about, in the order asked.
std::vector<Ids> offered;

bool recordAndAccept(std::uint16_t vendorId, std::uint16_t productId) {
    offered.emplace_back(vendorId, productId);
    return true;
}

bool recordAndReject(std::uint16_t vendorId, std::uint16_t productId) {
    offered.emplace_back(vendorId, productId);
    return false;
}

// Wine's HID bus always shows a virtual mouse and keyboard of its own, beside
// the machine's hidraw devices (its SDL devices are off in the tests'
// prefix); so under Wine there is always an interface to list and open.
constexpr Ids kWineMouse{0x845e, 0x0001};
constexpr Ids kWineKeyboard{0x845e, 0x0002};

bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool contains(const std::vector<Ids>& list, Ids ids) {
    return std::find(list.begin(), list.end(), ids) != list.end();
}

TEST(WindowsHidLayer, ListsExactlyTheInterfacesTheFilterWants) {
    auto hid = makeSystemHidLayer();

    offered.clear();
    EXPECT_TRUE(hid->listInterfaces(recordAndReject).interfaces.empty());
    const auto seenWhenRejecting = offered;

    offered.clear();
    const std::vector<HidInterfaceInfo> all = hid->listInterfaces(recordAndAccept).interfaces;
    EXPECT_EQ(offered, seenWhenRejecting);
    // Each interface accepted is listed once, with the IDs it was offered
    // with and a path; none at all on a system without HID devices.
    std::vector<Ids> listed;
    std::vector<Ids> withoutPath;
    std::vector<Ids> boards;
    for (const HidInterfaceInfo& info : all) {
        listed.emplace_back(info.vendorId, info.productId);
        if (info.path.empty()) {
            withoutPath.push_back(listed.back());
        }
        if (isBoard(info.vendorId, info.productId)) {
            boards.push_back(listed.back());
        }
    }
    EXPECT_EQ(listed, offered);
    EXPECT_TRUE(withoutPath.empty());
    if (underWine()) {
        EXPECT_TRUE(contains(listed, kWineMouse));
        EXPECT_TRUE(contains(listed, kWineKeyboard));
    }

    // Asked for boards, the layer lists exactly the boards among all: none
    // where no board is plugged in, as under Wine.
    std::vector<Ids> listedBoards;
    for (const HidInterfaceInfo& info : hid->listInterfaces(isBoard).interfaces) {
        listedBoards.emplace_back(info.vendorId, info.productId);
    }
    EXPECT_EQ(listedBoards, boards);
}

TEST(WindowsHidLayer, OpeningAMissingDeviceIsNotFound) {
    auto hid = makeSystemHidLayer();
    const OpenResult opened = hid->open(
        L"\\\\?\\hid#vid_0000&pid_0000#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, OpenError::notFound);
}

// The whole path through a real device handle: opened for overlapped I/O,
// asked its IDs and report lengths, and read with a time limit it keeps
// when the device has nothing to say.
TEST(WindowsHidLayer, OpensAListedInterfaceAndReadsWithATimeLimit) {
    auto hid = makeSystemHidLayer();
    const std::vector<HidInterfaceInfo> all = hid->listInterfaces(recordAndAccept).interfaces;
    // Under Wine its virtual mouse, which is always there; elsewhere the
    // first interface, if any.
    auto chosen = all.begin();
    if (underWine()) {
        chosen = std::find_if(all.begin(), all.end(), [](const HidInterfaceInfo& info) {
            return Ids(info.vendorId, info.productId) == kWineMouse;
        });
        ASSERT_NE(chosen, all.end()) << "Wine lists no virtual mouse";
    } else if (all.empty()) {
        GTEST_SKIP() << "no HID interface on this system";
    }
    const HidInterfaceInfo& info = *chosen;
    const OpenResult opened = hid->open(info.path);
    ASSERT_NE(opened.device, nullptr);
    const std::optional<HidIds> ids = opened.device->ids();
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(ids->vendorId, info.vendorId);
    EXPECT_EQ(ids->productId, info.productId);
    const ReportLengths lengths = opened.device->reportLengths();
    ASSERT_GT(lengths.input, 0u);
    // Discovery learned the same lengths through its handle without access
    // rights; and no second name is given on this platform.
    ASSERT_TRUE(info.lengths.has_value());
    EXPECT_EQ(info.lengths->input, lengths.input);
    EXPECT_EQ(info.lengths->output, lengths.output);
    // The path is the identity: no second name is listed, and the device
    // opened by the path is the one listed.
    EXPECT_EQ(info.identity, "");
    EXPECT_TRUE(opened.device->isDevice(info.identity));

    std::vector<std::uint8_t> buffer(lengths.input);
    const ReadResult read = opened.device->read(buffer, 50ms);
    EXPECT_NE(read.status, ReadStatus::failed);
    if (read.status == ReadStatus::ok) {
        EXPECT_EQ(read.length, lengths.input);  // someone moved the mouse
    }
}

// An interface that another program holds exclusively is still listed, in
// its place, so that the boards after it keep their indices; only opening it
// to read and write fails, as busy.
TEST(WindowsHidLayer, AnInterfaceHeldExclusivelyElsewhereIsStillListed) {
    auto hid = makeSystemHidLayer();
    const std::vector<HidInterfaceInfo> before = hid->listInterfaces(recordAndAccept).interfaces;
    if (before.empty()) {
        GTEST_SKIP() << "no HID interface on this system";
    }
    const std::wstring path = before.back().path.native();
    const win32::UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held) {
        GTEST_SKIP() << "the interface cannot be held exclusively here";
    }
    const OpenResult second = hid->open(path);
    if (second.device != nullptr) {
        GTEST_SKIP() << "this system does not enforce exclusive opens of HID devices";
    }
    EXPECT_EQ(second.error, OpenError::busy);

    std::vector<std::wstring> pathsBefore;
    std::vector<std::wstring> pathsWhileHeld;
    for (const HidInterfaceInfo& info : before) {
        pathsBefore.push_back(info.path.native());
    }
    for (const HidInterfaceInfo& info : hid->listInterfaces(recordAndAccept).interfaces) {
        pathsWhileHeld.push_back(info.path.native());
    }
    EXPECT_EQ(pathsWhileHeld, pathsBefore);
}

// A path that another handle holds without sharing fails to open as busy,
// which gives the board the hint that another program holds it. Wine does
// not keep HID devices' share modes (above), but it keeps those of files,
// so a file held exclusively stands in for a board held by another program.
TEST(WindowsHidLayer, APathHeldWithoutSharingIsBusy) {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    ASSERT_NE(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()), 0u);
    const std::wstring path =
        std::wstring(folder.data()) + L"usbio2-held-" + std::to_wstring(::GetCurrentProcessId());
    const win32::UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                 nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                                                 nullptr));
    ASSERT_TRUE(held);
    const OpenResult opened = makeSystemHidLayer()->open(path);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, OpenError::busy);
}

}  // namespace
}  // namespace usbio2
