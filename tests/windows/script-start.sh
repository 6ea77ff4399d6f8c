# shellcheck shell=bash
# Shared start of the scripts that run usbio2-write.exe under Wine, sourced
# with their arguments EXE EMULATOR...: runs the script again where no HID
# device can be found (tests/hide-hid-devices), sets exe and emulator, checks
# that the Japanese locale is there, and makes a work folder removed at exit.

# Wine finds devices in its server's device manager: a server already running
# for the prefix outside would see the machine's boards. With the devices
# hidden and a private folder for Wine's sockets, Wine starts a server of its
# own in here.
if [[ ${USBIO2_DEVICES_HIDDEN:-} != 1 ]]; then
  exec env USBIO2_DEVICES_HIDDEN=1 "$(dirname "${BASH_SOURCE[0]}")/../hide-hid-devices" "$0" "$@"
fi
sockets=/tmp/.wine-$(id -u)
if ! mkdir -p "$sockets" || ! mount -t tmpfs -o mode=0700 wine-sockets "$sockets"; then
  echo "no private folder for Wine's sockets in $sockets"
  exit 1
fi

# shellcheck disable=SC2034 # used by the scripts that source this
exe=$1
shift
# shellcheck disable=SC2034
emulator=("$@")

if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "the ja_JP.UTF-8 locale is missing; make it with: localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
