# Cross build for 32-bit Windows (x86) with Debian's MinGW-w64 (g++-mingw-w64-i686-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(usbio2CrossPrefix i686-w64-mingw32)
# The -posix variants: their C++ runtime has std::thread and friends.
set(CMAKE_C_COMPILER ${usbio2CrossPrefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${usbio2CrossPrefix}-g++-posix)
set(CMAKE_RC_COMPILER ${usbio2CrossPrefix}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
