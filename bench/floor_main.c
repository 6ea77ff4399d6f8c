/* The floor of one board write: only what no process that writes a board can
 * avoid. Opens the node, writes the port output command, reads the reply and
 * closes; no discovery, no checks, no output. It is C, so no C++ run-time
 * starts before main, and the benchmark times the tool against this.
 * usbio2-bench-floor /dev/hidrawN */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <unistd.h>

#include "floor_exchange.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 100;
    }
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    const int status = exchangeWithBoard(fd, 0);
    close(fd);
    return status;
}
