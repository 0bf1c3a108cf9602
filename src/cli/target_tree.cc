#include "cli/target_tree.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_report.h"
#include "path.h"

namespace {

// How the levels are passed: made, or, for a dry run, foreseen.
struct level_walk_t {
    bool dry = false;
    bool made_one = false; // dry: a level above would have been made, so this one can be
};

// The error mkdir would give for path, which stat found missing with
// stat_error, or 0 when it would make it: its parent must be a directory
// that the caller may write to and search.
int foreseen_mkdir_error(const char *path, int stat_error) {
    if (stat_error != ENOENT)
        return stat_error;
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    if (parent.empty())
        return ENOENT;
    const std::size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    struct stat parentinfo;
    if (stat(parent.c_str(), &parentinfo) != 0)
        return errno;
    if (!S_ISDIR(parentinfo.st_mode))
        return ENOTDIR;
    return faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Passes one level whose path is in targetname. Returns 0 or 1 as the tree.
// A title directory or VIDEO_TS that is a symbolic link is refused: the
// backup would go into the directory it leads to, and remove stale files there.
int make_level(level_walk_t &walk, const char (&targetname)[PATH_BYTES],
               const char *not_valid_message, const char *failed_message,
               bool refuse_other_files = false, bool refuse_link = true) {
    struct stat fileinfo;
    if (refuse_link && lstat(targetname, &fileinfo) == 0 && S_ISLNK(fileinfo.st_mode)) {
        say_file("%s is a symbolic link; the backup goes only into a directory of its own\n",
                 targetname);
        return 1;
    }
    if (stat(targetname, &fileinfo) == 0) {
        if (S_ISDIR(fileinfo.st_mode))
            return 0;
        std::fprintf(stderr, "%s", not_valid_message);
        if (!refuse_other_files)
            return 0; // the next level's failure names the path
        say_file("%s: not a directory; move it away, or give another -o or -n\n", targetname);
        return 1;
    }
    int error = errno;
    if (walk.dry) {
        if (walk.made_one)
            return 0;
        error = foreseen_mkdir_error(targetname, error);
        if (error == 0) {
            walk.made_one = true;
            return 0;
        }
    } else {
        if (mkdir(targetname, 0700) == 0)
            return 0;
        error = errno;
    }
    std::fprintf(stderr, "%s", failed_message);
    errno = error;
    std::perror("");
    say_directory_failure(targetname, error);
    return 1;
}

int walk_title_directory(level_walk_t &walk, const char *targetdir, const char *title_name,
                         bool refuse_other_files) {
    char targetname[PATH_BYTES];
    if (compose_path(targetname, "%s", targetdir) ||
        make_level(walk, targetname,
                   "The target directory is not valid, it may be a ordinary file\n",
                   "Faild creating target directory\n", refuse_other_files, false))
        return 1;
    if (compose_path(targetname, "%s/%s", targetdir, title_name) ||
        make_level(walk, targetname,
                   "The title directory is not valid, it may be a ordinary file\n",
                   "Faild creating title directory\n", refuse_other_files))
        return 1;
    return 0;
}

int walk_target_tree(level_walk_t &walk, const char *targetdir, const char *title_name) {
    char targetname[PATH_BYTES];
    if (walk_title_directory(walk, targetdir, title_name, false))
        return 1;
    // A dry run stops at a VIDEO_TS in the way, where the run fails at its first file.
    if (compose_path(targetname, "%s/%s/VIDEO_TS", targetdir, title_name) ||
        make_level(walk, targetname,
                   "The VIDEO_TS directory is not valid, it may be a ordinary file\n",
                   "Faild creating VIDEO_TS directory\n", walk.dry))
        return 1;
    return 0;
}

} // namespace

int make_title_directory(const char *targetdir, const char *title_name, bool refuse_other_files) {
    level_walk_t walk;
    return walk_title_directory(walk, targetdir, title_name, refuse_other_files);
}

int make_target_tree(const char *targetdir, const char *title_name) {
    level_walk_t walk;
    return walk_target_tree(walk, targetdir, title_name);
}

int foresee_title_directory(const char *targetdir, const char *title_name,
                            bool refuse_other_files) {
    level_walk_t walk;
    walk.dry = true;
    return walk_title_directory(walk, targetdir, title_name, refuse_other_files);
}

int foresee_target_tree(const char *targetdir, const char *title_name) {
    level_walk_t walk;
    walk.dry = true;
    return walk_target_tree(walk, targetdir, title_name);
}
