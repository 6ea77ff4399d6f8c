# Shared by the cross toolchain files, after each has set usbio2CrossPrefix
# (the target's triplet): libraries and headers come from the target's trees
# only, never from the host's; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${usbio2CrossPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Linux target's trees are the cross compiler's own, /usr/<triplet>, and
# the multiarch folders of Debian's packages of the target's architecture
# (libgtest-dev:arm64 puts its library and CMake files in /usr/lib/<triplet>):
# under the root /, CMake looks in lib/<triplet> for CMAKE_LIBRARY_ARCHITECTURE
# alone, never in the host's lib/x86_64-linux-gnu. The headers such packages
# share with the host's, in /usr/include, hold nothing of an architecture's
# own (multiarch keeps that in /usr/include/<triplet>), and the cross
# compiler searches /usr/include last itself. Windows has no such packages:
# the MinGW builds keep to the cross compiler's tree.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CMAKE_LIBRARY_ARCHITECTURE ${usbio2CrossPrefix})
  list(APPEND CMAKE_FIND_ROOT_PATH /)
endif()
