#include "cli/standard_descriptors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself: those below it are open by now.
        const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd != fd) {
            if (null_fd >= 0)
                close(null_fd);
            return 1;
        }
    }
    return 0;
}

int flush_standard_output(const char *what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "Error writing the %s to standard output\n", what);
    return 1;
}
