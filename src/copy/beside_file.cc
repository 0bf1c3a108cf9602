/*
 * Replaces a target file through a temporary beside it, and clears temporaries that an earlier run
 * left. A successful beside_open is followed by either beside_commit or beside_abandon, each of
 * which closes the descriptor and ends the registration with the interrupt code that beside_open
 * made. remove_leftover_temporaries goes through the plan with beside_leftover, which builds the
 * same ".new" name.
 */
#include "copy/beside_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/own_file.h"
#include "file_report.h"
#include "interrupt.h"
#include "path.h"

int beside_open(const char *path, std::string *temporary, int *error, int mode) {
    *temporary = std::string(path) + ".new";
    // Equality is too long as well, since the terminating null needs a byte. The emptied name
    // tells beside_abandon that there is nothing to unlink.
    if (temporary->size() >= PATH_BYTES) {
        temporary->clear();
        *error = ENAMETOOLONG;
        return -1;
    }
    // Only a killed run of this title directory, whose lock this run holds,
    // leaves a file there; a directory stays and fails the open.
    (void)::unlink(temporary->c_str());
    // Registered before the open: a signal just after the file's creation would otherwise leave it
    // behind.
    interrupt_set_temporary(temporary->c_str());
    // O_EXCL fails on a name that still exists, a symbolic link included, so nothing is written
    // through a link.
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
    // Only an interrupted flush is repeated. Another error is kept, and the close still runs
    // without overwriting it.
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
    // An error from here comes after the rename: path already names the new file.
    return flush_directory_of(path);
}

void beside_abandon(int fd, const std::string &temporary) {
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        (void)::unlink(temporary.c_str());
    interrupt_set_temporary(nullptr);
}

leftover_t beside_leftover(const char *path, std::string *temporary) {
    *temporary = std::string(path) + ".new";
    if (temporary->size() >= PATH_BYTES) {
        temporary->clear();
        return leftover_t::none;
    }
    struct stat info;
    // lstat judges a link itself, so a link to a directory is removable.
    if (::lstat(temporary->c_str(), &info) != 0)
        return leftover_t::none;
    return S_ISDIR(info.st_mode) ? leftover_t::refused : leftover_t::removable;
}

int remove_leftover_temporaries(const plan_t &plan, const char *targetdir, const char *title_name,
                                bool only_check) {
    // Names are gathered first and removed afterwards, so a directory met at the last step still
    // leaves everything in place. The set keeps one entry for a file that several steps write.
    std::set<std::string> removable;
    for (const plan_step_t &step : plan.steps) {
        char targetname[PATH_BYTES];
        if (step.action != plan_action_t::write ||
            try_compose_target_path(targetname, targetdir, title_name, step.file) != 0)
            continue;
        std::string temporary;
        switch (beside_leftover(targetname, &temporary)) {
        case leftover_t::none:
            break;
        case leftover_t::removable:
            removable.insert(temporary);
            break;
        case leftover_t::refused:
            say_file("%s is not a regular file\n", temporary.c_str());
            return 1;
        }
    }
    if (only_check)
        return 0;
    for (const std::string &temporary : removable) {
        // A name that has vanished since the check is no failure.
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
            const int saved_errno = errno;
            say_file("Error removing %s\n%s\n", temporary.c_str(), std::strerror(saved_errno));
            return 1;
        }
    }
    return 0;
}
