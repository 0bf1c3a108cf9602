#include "backup/title_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_report.h"
#include "path.h"

namespace {

// Locks the directory at path where there is one. Never closed: the lock goes
// with the process, whichever way it ends.
int lock_directory(const char *path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return 0;
    say_file("Another discvault run is writing %s\n", path);
    close(fd);
    return 1;
}

} // namespace

int lock_title_directory(const char *targetdir, const char *title_name) {
    char title_dir[PATH_BYTES];
    char video_ts[PATH_BYTES];
    if (compose_path(title_dir, "%s/%s", targetdir, title_name) ||
        compose_path(video_ts, "%s/%s/VIDEO_TS", targetdir, title_name))
        return 1;
    return lock_directory(video_ts) != 0 || lock_directory(title_dir) != 0 ? 1 : 0;
}
