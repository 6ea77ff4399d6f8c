#!/usr/bin/env bash
# The planted-library test (planted-dll.cmake) under Wine, where no HID
# device can be found.
# Usage: planted-dll.sh EXE EMULATOR...
# (USBIO2_CMAKE: cmake; USBIO2_PLANTED: the folder of the planted libraries)
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
source "$(dirname "$0")/script-start.sh"

# Wine has libraries of its own by these names, and Wine 8 takes its own
# cfgmgr32.dll before a file of that name beside the program (not so its
# hid.dll). Told to take files first, it looks for each as Windows does, in
# the program's folder first, and uses its own where the search ends in its
# system folder.
export WINEDLLOVERRIDES="hid,cfgmgr32=n,b"
"$USBIO2_CMAKE" -DPROGRAM="$exe" -DPLANTED="$USBIO2_PLANTED" -DWORK="$work/trial" \
  -DEMULATOR="$(IFS=';' && echo "${emulator[*]}")" -P "$(dirname "$0")/planted-dll.cmake"
