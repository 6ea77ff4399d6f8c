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

# Libraries and headers come from the cross tree only, never from the host;
# programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${usbio2CrossPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
