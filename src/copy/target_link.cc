/*
 * Gives a name that is a link a regular file of its own, so that later writes to the name can't
 * reach the other file. unshare_target builds the new file at a temporary name, has copy_bytes
 * fill it when the old bytes are wanted, renames it over path and has flush_directory flush the
 * rename. Until the rename, path still names the old file, so an earlier error leaves it as it
 * was.
 */
#include "copy/target_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_report.h"

namespace {

constexpr int FILE_MODE = 0666; // as the backup's files, less the umask

void say_creating_failed(const char *path, int error) {
    say_file("Error creating %s\n%s\n", path, std::strerror(error));
}

// Copies what the file at path gives (followed: the bytes the name showed)
// into fd. Returns 0 or errno; a name that gives no regular file gives nothing.
int copy_bytes(const char *path, int fd) {
    // O_NONBLOCK keeps the open from waiting on a FIFO. A link that leads nowhere gives ENOENT,
    // which counts as no bytes to copy.
    const int in = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT ? 0 : errno;
    struct stat info;
    int error = ::fstat(in, &info) != 0 ? errno : 0;
    if (error == 0 && S_ISREG(info.st_mode)) {
        for (;;) {
            // With null offsets both descriptors' own positions move on, so each round starts
            // where the last one ended; 0 means the end of the file.
            const ssize_t n = ::copy_file_range(in, nullptr, fd, nullptr, 1 << 30, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
        }
    }
    ::close(in);
    return error;
}

int flush_directory(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept, so "/a" gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

} // namespace

int unshare_target(const char *path, bool keep_bytes) {
    struct stat info;
    if (::lstat(path, &info) != 0 ||
        !(S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1)))
        return 0;
    const std::string temp = std::string(path) + ".new";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), flags, FILE_MODE);
    struct stat left;
    if (fd < 0 && errno == EEXIST && ::lstat(temp.c_str(), &left) == 0 && S_ISREG(left.st_mode) &&
        left.st_nlink == 1 && ::unlink(temp.c_str()) == 0)
        fd = ::open(temp.c_str(), flags, FILE_MODE);
    if (fd < 0) {
        say_creating_failed(temp.c_str(), errno);
        return 1;
    }
    int error = keep_bytes ? copy_bytes(path, fd) : 0;
    // The bytes a map claims are on the disk before the name is the new file's.
    if (error == 0 && keep_bytes && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), path) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        say_creating_failed(path, error);
        return 1;
    }
    // The rename is done by now: after a failed flush path already names the new file, though 1 is
    // returned.
    if (const int flushed = flush_directory(path); flushed != 0) {
        say_creating_failed(path, flushed);
        return 1;
    }
    return 0;
}
