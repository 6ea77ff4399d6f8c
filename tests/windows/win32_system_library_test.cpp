// Libraries taken from the system folder alone, against a library lying
// beside the test program (usbio2_beside_tests.dll, a planted_dll.cpp built
// there), which Windows' standard search finds there first.
#include "board/win32_system_library.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

namespace usbio2 {
namespace {

constexpr const wchar_t* kBeside = L"usbio2_beside_tests.dll";

// The planted library's mark of having been loaded, removed.
void removeMark() {
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring mark(path.data(), length);
    mark.replace(mark.find_last_of(L'\\') + 1, std::wstring::npos, kBeside);
    ::DeleteFileW((mark + L".loaded").c_str());
}

// One test, in this order: after searchSystemFolderOnly the process never
// searches its own folder again.
TEST(SystemLibrary, NoLibraryIsTakenFromBesideTheProgram) {
    const HMODULE byName = ::LoadLibraryW(kBeside);
    ASSERT_NE(byName, nullptr) << "the library beside the program is not found by name: "
                                  "this test would show nothing";
    ::FreeLibrary(byName);
    removeMark();

    const HMODULE fromSystem = win32::loadSystemLibrary(kBeside);
    EXPECT_EQ(fromSystem, nullptr);
    if (fromSystem != nullptr) {
        ::FreeLibrary(fromSystem);
    }

    win32::searchSystemFolderOnly();
    const HMODULE afterwards = ::LoadLibraryW(kBeside);
    EXPECT_EQ(afterwards, nullptr);
    if (afterwards != nullptr) {
        ::FreeLibrary(afterwards);
    }
    removeMark();
}

TEST(SystemLibrary, LoadsTheSystemsOwnLibraries) {
    for (const wchar_t* name : {L"hid.dll", L"cfgmgr32.dll"}) {
        EXPECT_NE(win32::loadSystemLibrary(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace usbio2
