#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/drive_copyright.h"

drive_copyright_t drive_copyright(const char *device) {
    struct stat info;
    if (stat(device, &info) != 0 || !S_ISBLK(info.st_mode))
        return drive_copyright_t::unknown;
    // O_NONBLOCK: the open succeeds without a disc check that would wait for the tray.
    const int fd = open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return drive_copyright_t::unknown;
    dvd_struct answer = {};
    answer.type = DVD_STRUCT_COPYRIGHT;
    answer.copyright.layer_num = 0;
    const int result = ioctl(fd, DVD_READ_STRUCT, &answer);
    close(fd);
    if (result != 0) // ENOTTY from a loop device, EIO or ENOMEDIUM from a drive
        return drive_copyright_t::unknown;
    return answer.copyright.cpst != 0 ? drive_copyright_t::css : drive_copyright_t::none;
}
