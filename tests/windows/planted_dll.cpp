// A stand-in for a system library (built as hid.dll and as cfgmgr32.dll),
// planted beside usbio2-write.exe by the planted-library test. Loaded, it
// leaves a file named like itself plus ".loaded" beside itself. It exports
// the functions the tool calls in those libraries, so that a program that
// imports them by name starts with it in their place; none of them is meant
// to be called.
#include <windows.h>

#include <algorithm>
#include <array>
#include <iterator>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        constexpr wchar_t kMark[] = L".loaded";
        std::array<wchar_t, MAX_PATH + std::size(kMark)> path{};
        const DWORD length = ::GetModuleFileNameW(module, path.data(), MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            std::copy(std::begin(kMark), std::end(kMark), path.begin() + length);
            const HANDLE file = ::CreateFileW(path.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ::CloseHandle(file);
            }
        }
    }
    return TRUE;
}

// Every export of planted_dll.def is this function.
extern "C" int plantedStandIn() { return 0; }
