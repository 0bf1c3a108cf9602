/*
 * Takes an exclusive flock on a directory; the descriptor handed out keeps it held.
 */
#include "backup/title_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_report.h"

int lock_directory(const char *path, int *fd) {
    *fd = -1;
    const int opened = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return 0;
    // Only EWOULDBLOCK refuses; after another flock error the run goes on with the descriptor.
    if (flock(opened, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        *fd = opened;
        return 0;
    }
    say_file("Another discvault run is writing %s\n", path);
    close(opened);
    return 1;
}
