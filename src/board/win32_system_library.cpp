#include "board/win32_system_library.hpp"

#include <array>
#include <string>

namespace usbio2::win32 {

void searchSystemFolderOnly() {
    // Looked up rather than imported: a program importing it would not even
    // start where it is missing.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    SetDefaultDllDirectoriesFunction setDefaultDllDirectories = nullptr;
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel32 != nullptr &&
        findFunction(kernel32, "SetDefaultDllDirectories", setDefaultDllDirectories)) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

HMODULE loadSystemLibrary(const wchar_t* name) {
    // A 32-bit program on 64-bit Windows is given the 64-bit system folder's
    // name, and Windows redirects the load to the 32-bit libraries.
    std::array<wchar_t, MAX_PATH> folder{};
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) {
        return nullptr;
    }
    const std::wstring path = std::wstring(folder.data(), length) + L'\\' + name;
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        // Windows 7 without update KB2533623 and Vista know no
        // LOAD_LIBRARY_SEARCH_ flag. There the libraries this one needs are
        // looked for in its own folder, the system folder, before any other.
        library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

}  // namespace usbio2::win32
