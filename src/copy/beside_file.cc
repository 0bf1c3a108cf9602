#include "copy/beside_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "backup/own_file.h"
#include "interrupt.h"
#include "path.h"

int beside_open(const char *path, std::string *temporary, int *error, int mode) {
    *temporary = std::string(path) + ".new";
    if (temporary->size() >= PATH_BYTES) {
        temporary->clear();
        *error = ENAMETOOLONG;
        return -1;
    }
    // Only a killed run of this title directory, whose lock this run holds,
    // leaves a file there; a directory stays and fails the open.
    (void)::unlink(temporary->c_str());
    interrupt_set_temporary(temporary->c_str());
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        *error = errno;
        interrupt_set_temporary(nullptr);
    }
    return fd;
}

int beside_commit(int fd, const std::string &temporary, const char *path) {
    int error = 0;
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path) != 0)
        error = errno;
    if (error != 0) {
        (void)::unlink(temporary.c_str());
        interrupt_set_temporary(nullptr);
        return error;
    }
    interrupt_set_temporary(nullptr);
    return flush_directory_of(path);
}

void beside_abandon(int fd, const std::string &temporary) {
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        (void)::unlink(temporary.c_str());
    interrupt_set_temporary(nullptr);
}
