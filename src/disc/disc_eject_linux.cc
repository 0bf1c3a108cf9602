#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "disc/disc_eject.h"
#include "file_report.h"

int DVDEjectDisc(const char *device) {
    // O_NONBLOCK: a drive opens even while it says it has no disc ready.
    const int fd = ::open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::ioctl(fd, CDROMEJECT, 0) != 0)
            error = errno;
        ::close(fd);
    }
    if (error == 0)
        return 0;
    say_file("Can't eject %s: %s\n", device, std::strerror(error));
    return 1;
}
