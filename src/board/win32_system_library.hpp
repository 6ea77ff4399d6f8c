// Windows: libraries of the system taken from the system folder alone, never
// from the program's folder, where anyone may have left a file of the same
// name (a program unpacked in a Downloads folder runs beside whatever else
// was downloaded there).
#pragma once

#include <windows.h>

namespace usbio2::win32 {

// From here on, a library that the process loads without naming its folder
// (the system's own libraries load others so, at any time) is looked for in
// the system folder alone. Windows 7 without update KB2533623 and Vista
// cannot be told so; there nothing changes. Called first thing, before any
// library is loaded by name.
void searchSystemFolderOnly();

// Loads `name` (for example L"hid.dll") by its full path in the system
// folder, and the libraries it needs in turn from the system folder first;
// null when it cannot. The library stays loaded until the process ends.
HMODULE loadSystemLibrary(const wchar_t* name);

// Sets `function` to the function `name` of `library`; false, and `function`
// null, when the library has no such function.
template <typename Function>
bool findFunction(HMODULE library, const char* name, Function& function) {
    // Through void (*)(), which converts to and from every function pointer
    // type without a warning that the types differ.
    function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

}  // namespace usbio2::win32
