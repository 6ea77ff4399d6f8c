#!/bin/sh
# In the test machine, as root: udevd (Debian's, on its own, with the
# package's rule 60-usbio2.rules alone) takes in a board on a USB bus, and
# its node must get group plugdev, mode 0660 and the uaccess tag. A user in
# plugdev then writes the board; a user outside it gets the permission hint
# and exit code 1, and the board receives nothing from that user.
# Without logind no ACL follows from the tag; the tag itself is what shows.
#
#   usbio2-udev-check           (the whole check; exit 0 when it passed)
set -u

if [ "${1:-}" != board-present ]; then
    cat >/etc/passwd <<'EOF'
root:x:0:0:root:/root:/bin/sh
operator:x:1000:1000:in plugdev:/tmp:/bin/sh
visitor:x:1001:1001:not in plugdev:/tmp:/bin/sh
EOF
    cat >/etc/group <<'EOF'
root:x:0:
plugdev:x:46:operator
operator:x:1000:
visitor:x:1001:
EOF
    mkdir -p /run/udev
    # udevadm is udevd when called by that name.
    ln -sf /bin/udevadm /run/systemd-udevd
    /run/systemd-udevd --daemon || { echo "FAIL  udevd did not start"; exit 1; }
    udevadm trigger --action=add
    udevadm settle --timeout=30
    out=$(usbio2-board-sim --usb --boards 1 -- /bin/sh "$0" board-present)
    status=$?
    echo "$out"
    expected="port 1 = 5 (0x05), port 2 = 6 (0x06)"
    case $out in
        *"USB 1-1): $expected"*"after "*) echo "FAIL  the board received more than one command"; exit 1 ;;
        *"USB 1-1): $expected"*) ;;
        *) echo "FAIL  the board does not drive 5 and 6"; exit 1 ;;
    esac
    [ "$status" = 0 ] && echo "PASS  udev rule on a USB board"
    exit "$status"
fi

# The board is plugged in now.
status=0
fail() {
    echo "FAIL  $*"
    status=1
}
udevadm settle --timeout=30
node=/dev/$(ls /sys/class/hidraw)
info=$(udevadm info "$node")
echo "\$ udevadm info $node"
echo "$info"
echo "\$ ls -l $node"
ls -l "$node"
# shellcheck disable=SC2046 # the words of the listing are wanted
set -- $(ls -l "$node")
[ "$1" = crw-rw---- ] || fail "mode $1, expected crw-rw----"
[ "$4" = plugdev ] || fail "group $4, expected plugdev"
echo "$info" | grep -q '^E: CURRENT_TAGS=.*:uaccess:' || fail "no uaccess tag"
# Which lines of the rule gave it: the one matching on the USB device's IDs
# must be among them.
usb_line=$(grep -n 'SUBSYSTEMS=="usb"' /etc/udev/rules.d/60-usbio2.rules | cut -d: -f1)
applied=$(udevadm test --action=add "/sys/class/hidraw/${node#/dev/}" 2>&1 | grep '60-usbio2.rules')
echo "\$ udevadm test --action=add /sys/class/hidraw/${node#/dev/} | grep 60-usbio2.rules"
echo "$applied"
echo "$applied" | grep -q "60-usbio2.rules:$usb_line " || fail "the rule's USB line did not apply"

run_as() {
    user=$1
    shift
    echo "\$ su $user -c 'usbio2-write $*'"
    text=$(su -s /bin/sh "$user" -c "usbio2-write $*")
    code=$?
    echo "$text"
    echo "-- exit code $code"
}

run_as operator 5 6
[ "$code" = 0 ] || fail "the user in plugdev got exit code $code"
[ "$text" = "0: 5,6
USB-IO2の接続数 1個" ] || fail "the user in plugdev got other output"

run_as visitor 7 8
[ "$code" = 1 ] || fail "the user outside plugdev got exit code $code, expected 1"
[ "$text" = "0: 7,8
USB-IO2の接続数 1個
USB-IO2が見つかりません
$node を開く権限がありません (udevルール 60-usbio2.rules を入れてください)" ] ||
    fail "the user outside plugdev did not get the permission hint"
exit "$status"
