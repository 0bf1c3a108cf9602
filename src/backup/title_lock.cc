#include "backup/title_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_report.h"
#include "path.h"

int lock_directory(const char *path, int *fd) {
    *fd = -1;
    const int opened = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return 0;
    if (flock(opened, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        *fd = opened;
        return 0;
    }
    say_file("Another discvault run is writing %s\n", path);
    close(opened);
    return 1;
}

int lock_title_directory(const char *targetdir, const char *title_name) {
    char title_dir[PATH_BYTES];
    char video_ts[PATH_BYTES];
    if (compose_path(title_dir, "%s/%s", targetdir, title_name) ||
        compose_path(video_ts, "%s/%s/VIDEO_TS", targetdir, title_name))
        return 1;
    // Never closed: the locks go with the process, whichever way it ends.
    int video_ts_fd = -1;
    int title_dir_fd = -1;
    return lock_directory(video_ts, &video_ts_fd) != 0 ||
                   lock_directory(title_dir, &title_dir_fd) != 0
               ? 1
               : 0;
}
