# Cross build for 32-bit ARM Linux with hardware floating point (Debian armhf:
# ARMv7 and later, 32-bit Raspberry Pi OS on a Raspberry Pi 2 or newer) with
# Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(usbio2CrossPrefix arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${usbio2CrossPrefix}-gcc)
set(CMAKE_CXX_COMPILER ${usbio2CrossPrefix}-g++)

# The architecture's name in a Debian package.
set(USBIO2_DEBIAN_ARCHITECTURE armhf)

include(${CMAKE_CURRENT_LIST_DIR}/cross-find-root.cmake)
