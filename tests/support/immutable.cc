/*
 * Switches the immutable flag through the inode flag ioctls, and undoes it when a guard goes out
 * of scope.
 */
#include "immutable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool set_immutable(const std::string &path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // FS_IOC_SETFLAGS replaces the whole set of flags, so the current ones are read first and just
    // the one bit is changed.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Runs when a test ends early too; a file left immutable couldn't be deleted with its directory.
// Failures are ignored, so one path doesn't keep the others from being cleared.
immutable_guard_t::~immutable_guard_t() {
    for (const auto &p : paths)
        set_immutable(p, false);
}
