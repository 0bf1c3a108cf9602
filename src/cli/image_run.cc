#include "cli/image_run.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/css_notice.h"
#include "file_report.h"
#include "image/image_copy.h"
#include "interrupt.h"
#include "path.h"

namespace {

// One level of the target path; 0 when it is there as a directory or was made.
int make_directory(const char *path, const char *not_valid_message, const char *failed_message) {
    struct stat st;
    if (::stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        std::fprintf(stderr, "%s", not_valid_message);
        return 1;
    }
    if (::mkdir(path, 0700) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "%s", failed_message);
    errno = error;
    std::perror("");
    return 1;
}

// An exclusive lock on the title directory for the rest of the process.
int lock_directory(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return 0;
    say_file("Another discvault run is writing %s\n", path);
    ::close(fd);
    return 1;
}

// The image would be written over the medium it is read from.
int refuse_image_over_disc(const char *device, const char *image_path) {
    struct stat disc;
    struct stat image;
    if (::stat(device, &disc) != 0 || ::stat(image_path, &image) != 0 ||
        disc.st_dev != image.st_dev || disc.st_ino != image.st_ino)
        return 0;
    say_file("The backup would overwrite the disc's own %s\n", image_path);
    return 1;
}

} // namespace

bool refuse_image_of_tree(const char *device) {
    struct stat st;
    if (::stat(device, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::fprintf(stderr, "A directory tree is not a disc; use -M to back up its files\n");
    return true;
}

int run_image(disc_t *dvd, const run_description_t &o, const char *title_name) {
    if (refuse_image_of_tree(o.dvd))
        return -1;
    char title_dir[PATH_BYTES];
    char image_path[PATH_BYTES];
    char map_path[PATH_BYTES];
    if (compose_path(title_dir, "%s/%s", o.targetdir, title_name) ||
        compose_path(image_path, "%s/%s.iso", title_dir, title_name) ||
        compose_path(map_path, "%s.map", image_path))
        return -1;
    image_job_t job{o.dvd, image_path, map_path, title_name};
    job.rescue = o.rescue;
    job.checksums = o.checksums;
    scramble_observer_t scrambled;
    if (o.verify)
        return DVDVerifyImage(dvd, job, scrambled);
    // A map that is refused leaves the target as it was.
    if (job.rescue && DVDCheckImageMap(dvd, job) != 0)
        return -1;
    if (make_directory(o.targetdir,
                       "The target directory is not valid, it may be a ordinary file\n",
                       "Faild creating target directory\n") ||
        make_directory(title_dir, "The title directory is not valid, it may be a ordinary file\n",
                       "Faild creating title directory\n"))
        return -1;
    if (lock_directory(title_dir) != 0 || refuse_image_over_disc(o.dvd, image_path) != 0)
        return -1;
    if (interrupt_install(image_path) != 0) {
        std::fprintf(stderr, "Can't catch the interrupt signals\n");
        return -1;
    }
    const int status = DVDWriteImage(dvd, job, scrambled);
    return DVDReportScrambled(dvd, scrambled, status);
}
