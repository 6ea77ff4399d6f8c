/* The floor of one board write with the work the tool must do to find the
 * board and be sure of it, and nothing more: list the HID devices in sysfs,
 * read each board's report descriptor there, count the boards, find the
 * first one's hidraw node, open it, check through fstat and /sys/dev/char
 * that the open node serves that HID device, write the port output command,
 * wait for the reply with poll, read it and close. No arguments, no output:
 * it writes board 0, as "usbio2-write /s0 5 6" does.
 * usbio2-bench-floor-required */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "floor_exchange.h"

/* "BBBB:1352:0120.NNNN" or "BBBB:1352:0121.NNNN". */
static int isBoardName(const char* name) {
    return strlen(name) == 19 && name[4] == ':' && name[9] == ':' && name[14] == '.' &&
           strncmp(name + 5, "1352", 4) == 0 &&
           (strncmp(name + 10, "0120", 4) == 0 || strncmp(name + 10, "0121", 4) == 0);
}

int main(void) {
    const int devices = open("/sys/bus/hid/devices", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (devices < 0) {
        return 1;
    }
    DIR* list = fdopendir(devices);
    if (list == NULL) {
        return 1;
    }
    int boards = 0;
    char first[32] = "";
    unsigned firstNode = 0;
    struct dirent* entry;
    while ((entry = readdir(list)) != NULL) {
        if (!isBoardName(entry->d_name)) {
            continue;
        }
        const int device = openat(devices, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (device < 0) {
            return 1;
        }
        unsigned char descriptor[4096];
        const int descriptorFd = openat(device, "report_descriptor", O_RDONLY | O_CLOEXEC);
        if (descriptorFd < 0 || read(descriptorFd, descriptor, sizeof descriptor) <= 0) {
            return 1;
        }
        close(descriptorFd);
        const int hidraw = openat(device, "hidraw", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* nodes = hidraw < 0 ? NULL : fdopendir(hidraw);
        if (nodes == NULL) {
            return 1;
        }
        unsigned node = 0;
        int found = 0;
        struct dirent* nodeEntry;
        while ((nodeEntry = readdir(nodes)) != NULL) {
            if (sscanf(nodeEntry->d_name, "hidraw%u", &node) == 1) {
                found = 1;
                break;
            }
        }
        closedir(nodes);
        close(device);
        if (!found) {
            return 1;
        }
        if (boards == 0 || node < firstNode) {
            snprintf(first, sizeof first, "%s", entry->d_name);
            firstNode = node;
        }
        ++boards;
    }
    closedir(list);
    if (boards == 0) {
        return 1;
    }

    char path[64];
    snprintf(path, sizeof path, "/dev/hidraw%u", firstNode);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        return 1;
    }
    char entryPath[64];
    snprintf(entryPath, sizeof entryPath, "/sys/dev/char/%u:%u", major(status.st_rdev),
             minor(status.st_rdev));
    char link[1024];
    const ssize_t length = readlink(entryPath, link, sizeof link - 1);
    if (length <= 0) {
        return 1;
    }
    link[length] = '\0';
    /* ".../0003:1352:0120.0001/hidraw/hidraw0": the HID device before it. */
    char* served = strstr(link, "/hidraw/");
    if (served == NULL) {
        return 1;
    }
    *served = '\0';
    const char* name = strrchr(link, '/');
    if (name == NULL || strcmp(name + 1, first) != 0) {
        return 1;
    }

    const int answered = exchangeWithBoard(fd, 1);
    close(fd);
    return answered;
}
