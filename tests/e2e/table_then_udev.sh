#!/bin/sh
# In the amd64 test machine, as root, in one boot: the scenario table
# (usbio2-e2e-runner), then the udev rule check (usbio2-udev-check). The
# table goes first and must: the check starts udevd, which would go on
# applying rules to every node the table's rows make, and the rows prove the
# tool against the kernel's own nodes with nothing between. Each part prints
# its own result and its time on the machine's clock; both run whatever the
# other's result, and the exit status is 0 only when both passed.
#
#   usbio2-table-then-udev [WORDS...]     (WORDS go to usbio2-e2e-runner)
set -u

# Tenths of a second since the machine started, on its own clock.
clock() { awk '{ printf "%d", $1 * 10 }' /proc/uptime; }
seconds() {  # TENTHS
    echo "$(($1 / 10)).$(($1 % 10)) s"
}
verdict() {  # STATUS
    if [ "$1" = 0 ]; then echo passed; else echo "FAILED (exit status $1)"; fi
}

echo "== the scenario table, on the bare kernel"
start=$(clock)
usbio2-e2e-runner "$@"
table=$?
tableTime=$(($(clock) - start))

echo "== the udev rule on a USB board, under udevd"
start=$(clock)
usbio2-udev-check
udev=$?
udevTime=$(($(clock) - start))

echo "== scenario table: $(verdict "$table"), $(seconds "$tableTime") of the machine's time"
echo "== udev rule: $(verdict "$udev"), $(seconds "$udevTime") of the machine's time"
[ "$table" = 0 ] && [ "$udev" = 0 ]
