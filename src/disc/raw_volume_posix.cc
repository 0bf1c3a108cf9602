// POSIX: the volume is the -i path itself, a device or an image file. The
// handle is the descriptor plus one, so that a real descriptor 0 (standard
// input closed) stays apart from the contract's 0 for no handle.
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/raw_volume.h"

namespace {

int descriptor(int handle) { return handle - 1; }

} // namespace

int os2_open(const char *psz_device) {
    const int fd = open(psz_device, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info;
    // A directory opens read-only on Linux, but holds no volume to read.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || fd == INT_MAX) {
        close(fd);
        return 0;
    }
    return fd + 1;
}

int os2_seek(int i_fd, int i_blocks) {
    if (i_fd <= 0 || i_blocks < 0)
        return -1;
    const off_t at = lseek(descriptor(i_fd), static_cast<off_t>(i_blocks), SEEK_SET);
    return at == static_cast<off_t>(i_blocks) ? i_blocks : -1;
}

int os2_read(int i_fd, char *p_buffer, int i_blocks) {
    if (i_fd <= 0)
        return -EBADF;
    if (i_blocks < 0)
        return -EINVAL;
    int done_bytes = 0;
    while (done_bytes < i_blocks) {
        const ssize_t got = read(descriptor(i_fd), p_buffer + done_bytes,
                                 static_cast<size_t>(i_blocks - done_bytes));
        if (got < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            return done_bytes > 0 ? done_bytes : -error;
        }
        if (got == 0)
            break;
        done_bytes += static_cast<int>(got);
    }
    return done_bytes;
}

void os2_close(int i_fd) {
    if (i_fd > 0)
        close(descriptor(i_fd));
}
