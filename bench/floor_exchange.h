/* The board write both floors make: the port output command that
 * "usbio2-write /s0 5 6" sends (report ID 0, port 1 = 5, port 2 = 6, tag 0 in
 * its last byte), then its reply, which hidraw hands over without a
 * report-ID byte. With `waitForReply`, poll first, as the tool does for its
 * time limit. 0 when the board answered, 2 otherwise. */
#ifndef USBIO2_BENCH_FLOOR_EXCHANGE_H
#define USBIO2_BENCH_FLOOR_EXCHANGE_H

#include <poll.h>
#include <unistd.h>

static int exchangeWithBoard(int fd, int waitForReply) {
    unsigned char command[65] = {0x00, 0x20, 0x01, 0x05, 0x02, 0x06};
    if (write(fd, command, sizeof command) != (ssize_t)sizeof command) {
        return 2;
    }
    if (waitForReply) {
        struct pollfd wanted = {fd, POLLIN, 0};
        if (poll(&wanted, 1, 1000) != 1 || (wanted.revents & POLLIN) == 0) {
            return 2;
        }
    }
    unsigned char reply[64];
    if (read(fd, reply, sizeof reply) != (ssize_t)sizeof reply || reply[63] != 0) {
        return 2;
    }
    return 0;
}

#endif
