/*
 * Builds the backup's directories from the outside in, because mkdir creates only the last part of
 * a path. Each step composes its full path in a fixed buffer and passes it to make_level, and the
 * first non-zero result ends the sequence. make_target_tree gets its two upper levels from
 * make_title_directory and adds VIDEO_TS below them.
 */
#include "cli/target_tree.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "path.h"

namespace {

// Passes one level whose path is in targetname. Returns 0 or 1 as the tree.
int make_level(const char (&targetname)[PATH_BYTES], const char *not_valid_message,
               const char *failed_message, bool refuse_other_files = false) {
    struct stat fileinfo;
    // stat follows symbolic links, so a link to a directory passes as one. A failed stat of
    // whatever cause falls through to mkdir, whose errno then gives the reason.
    if (stat(targetname, &fileinfo) == 0) {
        if (S_ISDIR(fileinfo.st_mode))
            return 0;
        std::fprintf(stderr, "%s", not_valid_message);
        // With 0 the caller goes on to the next level; below an ordinary file, mkdir then fails
        // there with ENOTDIR.
        return refuse_other_files ? 1 : 0;
    }
    if (mkdir(targetname, 0700) == 0)
        return 0;
    // fprintf may change errno, so mkdir's value is kept for perror.
    const int error = errno;
    std::fprintf(stderr, "%s", failed_message);
    errno = error;
    std::perror("");
    return 1;
}

} // namespace

int make_title_directory(const char *targetdir, const char *title_name, bool refuse_other_files) {
    char targetname[PATH_BYTES];
    if (compose_path(targetname, "%s", targetdir) ||
        make_level(targetname, "The target directory is not valid, it may be a ordinary file\n",
                   "Faild creating target directory\n", refuse_other_files))
        return 1;
    if (compose_path(targetname, "%s/%s", targetdir, title_name) ||
        make_level(targetname, "The title directory is not valid, it may be a ordinary file\n",
                   "Faild creating title directory\n", refuse_other_files))
        return 1;
    return 0;
}

int make_target_tree(const char *targetdir, const char *title_name) {
    char targetname[PATH_BYTES];
    if (make_title_directory(targetdir, title_name, false))
        return 1;
    if (compose_path(targetname, "%s/%s/VIDEO_TS", targetdir, title_name) ||
        make_level(targetname, "The VIDEO_TS directory is not valid, it may be a ordinary file\n",
                   "Faild creating VIDEO_TS directory\n"))
        return 1;
    return 0;
}
