#include "backup/title_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_report.h"
#include "path.h"

int lock_title_directory(const char *targetdir, const char *title_name) {
    char video_ts[PATH_BYTES];
    if (compose_path(video_ts, "%s/%s/VIDEO_TS", targetdir, title_name))
        return 1;
    // Never closed: the lock goes with the process, whichever way it ends.
    const int fd = open(video_ts, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return 0;
    say_file("Another discvault run is writing %s\n", video_ts);
    close(fd);
    return 1;
}
