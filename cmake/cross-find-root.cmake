# Shared by the cross toolchain files, after each has set usbio2CrossPrefix
# (the target's triplet): libraries and headers come from the target's tree
# only, never from the host; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${usbio2CrossPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
