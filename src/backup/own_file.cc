#include "backup/own_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_report.h"

namespace {

void say_not_regular(const char *path) { say_file("%s is not a regular file\n", path); }

void say_linked(const char *path) {
    say_file("%s has more than one link; the program keeps its own files under one name\n", path);
}

// Whether the regular file at path (never followed) has another name too:
// a hard link to a file elsewhere, which a write would change there as well.
bool linked_there(const char *path) {
    struct stat info;
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

// After an open that failed with saved_errno: whether something other than
// a regular file stands at path (a link not followed gives ELOOP, a socket
// ENXIO, a directory opened for writing EISDIR).
bool not_regular_there(const char *path, own_links_t links) {
    // lstat sees a link itself, where stat would report its target. Either call may change errno,
    // so callers save theirs first.
    struct stat info;
    const int found = links == own_links_t::refuse ? ::lstat(path, &info) : ::stat(path, &info);
    return found == 0 && !S_ISREG(info.st_mode);
}

// Returns 0, or the errno of the write that failed with *written_bytes
// the bytes written before it.
int write_all(int fd, const std::string &text, std::size_t *written_bytes) {
    const char *data = text.data();
    std::size_t left = text.size();
    *written_bytes = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        *written_bytes += static_cast<std::size_t>(n);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

own_result_t open_own_file(const char *path, int flags, mode_t mode, own_links_t links, int *fd,
                           int *error) {
    *fd = -1;
    *error = 0;
    const int nofollow = links == own_links_t::refuse ? O_NOFOLLOW : 0;
    const int opened = ::open(path, flags | nofollow | O_NONBLOCK | O_CLOEXEC, mode);
    if (opened < 0) {
        const int saved_errno = errno;
        if (saved_errno == ENOENT)
            return own_result_t::missing;
        if (not_regular_there(path, links)) {
            say_not_regular(path);
            return own_result_t::refused;
        }
        *error = saved_errno;
        return own_result_t::failed;
    }
    struct stat info;
    if (::fstat(opened, &info) != 0) {
        *error = errno;
        ::close(opened);
        return own_result_t::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(opened);
        say_not_regular(path);
        return own_result_t::refused;
    }
    if (info.st_nlink > 1) {
        ::close(opened);
        say_linked(path);
        return own_result_t::refused;
    }
    const int status = ::fcntl(opened, F_GETFL);
    if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) {
        *error = errno;
        ::close(opened);
        return own_result_t::failed;
    }
    *fd = opened;
    return own_result_t::done;
}

// Use text only on done: a read that fails midway leaves the earlier chunks in it.
own_result_t read_own_file(const char *path, std::size_t max_bytes, std::string *text, int *error) {
    text->clear();
    int fd = -1;
    const own_result_t opened = open_own_file(path, O_RDONLY, 0, own_links_t::refuse, &fd, error);
    if (opened != own_result_t::done)
        return opened;
    // The size the file claims only sizes the buffer; the bound holds
    // whatever the reads give.
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
        static_cast<unsigned long long>(info.st_size) <= max_bytes)
        text->reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            ::close(fd);
            return own_result_t::failed;
        }
        if (n == 0)
            break;
        // Tested before appending, so text never outgrows the bound. With a bound of 100000, reads
        // of 65536 and then 40000 bytes make 105536 and are refused; exactly 100000 passes.
        if (text->size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            text->clear();
            say_file("%s is larger than %llu bytes, more than the program writes there\n", path,
                     static_cast<unsigned long long>(max_bytes));
            return own_result_t::refused;
        }
        text->append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return own_result_t::done;
}

int refuse_unsafe_own_name(const char *path, own_links_t links) {
    if (links == own_links_t::refuse && linked_there(path)) {
        say_linked(path);
        return 1;
    }
    if (!not_regular_there(path, links))
        return 0;
    say_not_regular(path);
    return 1;
}

int flush_directory_of(const char *path) {
    std::string dir(path);
    const std::size_t slash = dir.rfind('/');
    // The slash is kept so that the root works: "/a" gives "/", "x/a" gives "x/", and a bare "a"
    // gives ".".
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return errno;
    const int result = ::fsync(dir_fd) != 0 ? errno : 0;
    ::close(dir_fd);
    return result;
}

own_room_t::~own_room_t() { release_own_room(*this); }

off_t own_room_bytes(const char *path) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > OWN_ROOM_BYTES / 2)
        return 2 * st.st_size;
    return OWN_ROOM_BYTES;
}

int reserve_own_room(own_room_t &room, const char *path, off_t room_bytes) {
    release_own_room(room);
    struct stat st;
    const std::string temp = std::string(path) + ".new";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && ::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 1 && ::unlink(temp.c_str()) == 0)
        fd = ::open(temp.c_str(), flags, 0644);
    if (fd < 0)
        return errno;
    // The size stays 0: a run cut off leaves an empty file that the next one removes.
    int error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, room_bytes) == 0 ? 0 : errno;
    if (error == 0 && ::fstat(fd, &st) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    }
    room.temp_path = temp;
    room.fd = fd;
    room.device = st.st_dev;
    room.inode = st.st_ino;
    return 0;
}

namespace {

// The room's temporary is still the file this run created at its name.
bool room_still_ours(const own_room_t &room) {
    struct stat st;
    return room.fd >= 0 && ::lstat(room.temp_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == room.device && st.st_ino == room.inode;
}

} // namespace

void release_own_room(own_room_t &room) {
    if (room.fd < 0)
        return;
    if (room_still_ours(room))
        ::unlink(room.temp_path.c_str());
    ::close(room.fd);
    room.fd = -1;
    room.temp_path.clear();
}

own_result_t replace_own_file(const char *path, const std::string &text, mode_t mode, int *error,
                              std::string *failed_path, own_room_t *room, file_failure_t *failure) {
    *error = 0;
    const std::string temp = std::string(path) + ".new";
    *failed_path = temp;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    // The room's temporary, written from its start into the blocks set aside.
    if (room != nullptr && room->fd >= 0 && room->temp_path == temp && room_still_ours(*room)) {
        fd = room->fd;
        room->fd = -1;
        room->temp_path.clear();
    } else if (room != nullptr) {
        release_own_room(*room);
    }
    if (fd < 0)
        fd = ::open(temp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        // What a run that was cut off left behind is removed; a link or
        // anything else planted there is refused, and nothing goes through it.
        struct stat info;
        if (::lstat(temp.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            say_not_regular(temp.c_str());
            return own_result_t::refused;
        }
        if (linked_there(temp.c_str())) {
            say_linked(temp.c_str());
            return own_result_t::refused;
        }
        if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
            *error = errno;
            return own_result_t::failed;
        }
        fd = ::open(temp.c_str(), flags, mode);
    }
    if (fd < 0) {
        *error = errno;
        if (*error == EEXIST && not_regular_there(temp.c_str(), own_links_t::refuse)) {
            say_not_regular(temp.c_str());
            return own_result_t::refused;
        }
        return own_result_t::failed;
    }
    std::size_t written_bytes = 0;
    int saved_errno = write_all(fd, text, &written_bytes);
    if (saved_errno != 0)
        note_file_failure(failure, file_io_t::write, temp.c_str(),
                          static_cast<int64_t>(written_bytes), saved_errno);
    // Gives back what was set aside past the text.
    if (saved_errno == 0 && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        saved_errno = errno;
        note_file_failure(failure, file_io_t::write, temp.c_str(),
                          static_cast<int64_t>(written_bytes), saved_errno);
    }
    if (saved_errno == 0 && ::fdatasync(fd) != 0) {
        saved_errno = errno;
        note_file_failure(failure, file_io_t::flush, temp.c_str(), 0, saved_errno);
    }
    if (::close(fd) != 0 && saved_errno == 0) {
        saved_errno = errno;
        note_file_failure(failure, file_io_t::flush, temp.c_str(), 0, saved_errno);
    }
    if (saved_errno != 0) {
        ::unlink(temp.c_str());
        *error = saved_errno;
        return own_result_t::failed;
    }
    // The rename would replace a link or a FIFO standing at path; refusing
    // it keeps the one safe way of every own file.
    if (not_regular_there(path, own_links_t::refuse)) {
        ::unlink(temp.c_str());
        say_not_regular(path);
        return own_result_t::refused;
    }
    if (linked_there(path)) {
        ::unlink(temp.c_str());
        say_linked(path);
        return own_result_t::refused;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        *error = errno;
        *failed_path = path;
        ::unlink(temp.c_str());
        return own_result_t::failed;
    }
    // The rename itself lasts once the directory is on the disk.
    const int flushed = flush_directory_of(path);
    if (flushed != 0) {
        *error = flushed;
        *failed_path = path;
        return own_result_t::failed;
    }
    // Room for the next one, or, on a disk that has less, for one as long as this.
    const off_t text_bytes = static_cast<off_t>(text.size());
    if (room != nullptr &&
        reserve_own_room(*room, path, std::max(OWN_ROOM_BYTES, 2 * text_bytes)) != 0 &&
        text_bytes > 0)
        (void)reserve_own_room(*room, path, text_bytes);
    return own_result_t::done;
}

int replace_own_file_now(const char *path, const char *temp, const char *dir_path, const char *text,
                         std::size_t bytes, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp, flags, mode);
    struct stat info;
    if (fd < 0 && errno == EEXIST && ::lstat(temp, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_nlink == 1 && ::unlink(temp) == 0)
        fd = ::open(temp, flags, mode);
    if (fd < 0)
        return errno;
    int error = 0;
    while (error == 0 && bytes > 0) {
        const ssize_t n = ::write(fd, text, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else {
            text += n;
            bytes -= static_cast<std::size_t>(n);
        }
    }
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::lstat(path, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1))
        error = EEXIST;
    if (error == 0 && ::rename(temp, path) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp);
        return error;
    }
    const int dir_fd = ::open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return errno;
    error = ::fsync(dir_fd) == 0 ? 0 : errno;
    ::close(dir_fd);
    return error;
}
