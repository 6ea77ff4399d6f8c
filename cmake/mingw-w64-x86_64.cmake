# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(usbio2CrossPrefix x86_64-w64-mingw32)
# The -posix variants: their C++ runtime has std::thread and friends.
set(CMAKE_C_COMPILER ${usbio2CrossPrefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${usbio2CrossPrefix}-g++-posix)
set(CMAKE_RC_COMPILER ${usbio2CrossPrefix}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
