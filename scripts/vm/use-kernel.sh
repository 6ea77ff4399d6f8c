# shellcheck shell=bash
# Sourced by scripts/vm/boot and scripts/vm/build-image: use_kernel [MODULE...]
# sets `kernel` to the folder scripts/vm/kernel gives and holds a shared lock
# on its file "ready" (file descriptor 8) while the caller lives, so that
# scripts/vm/kernel, which removes an old folder only when it can lock that
# file exclusively, leaves it alone. A folder removed between the two steps
# is asked for again.
use_kernel() {
    for _ in 1 2 3; do
        kernel=$(scripts/vm/kernel "$@")
        if { exec 8<"$kernel/ready"; } 2>/dev/null && flock -s 8 && [[ -e $kernel/ready ]]; then
            return 0
        fi
    done
    echo "$(basename "$0"): the kernel's folder $kernel went away while in use" >&2
    return 1
}
