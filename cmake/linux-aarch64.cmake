# Cross build for 64-bit ARM Linux (Debian arm64: 64-bit Raspberry Pi OS and
# the like) with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(usbio2CrossPrefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${usbio2CrossPrefix}-gcc)
set(CMAKE_CXX_COMPILER ${usbio2CrossPrefix}-g++)

# The architecture's name in a Debian package.
set(USBIO2_DEBIAN_ARCHITECTURE arm64)

include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
