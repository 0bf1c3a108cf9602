/*
 * Writes the backup's files through one descriptor, fd_, which leads either to the target itself
 * or to a temporary beside it that replaces the target at a whole close. open_target chooses
 * between the two with the help of writes_beside, write puts the bytes at their offsets, and close
 * commits, keeps or drops the temporary. temporary_ and beside_of_ can outlive a close, since an
 * appended file may come in several runs that share one temporary. An open target must be closed
 * before the next open, which sets fd_ anew.
 */
#include "copy/target_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/beside_file.h"
#include "copy/copy_texts.h"
#include "copy/target_link.h"
#include "file_report.h"

namespace {

constexpr int FILE_MODE = 0666; // as fopen creates files, less the umask

enum class opening_t { creating, opening };

// Opens with flags; on failure prints the line of how, the path and the
// system's text, and notes a write error at the target's first byte.
int open_or_say(const copy_target_t &target, int flags, opening_t how) {
    const char *targetname = target.targetname;
    const int fd = ::open(targetname, flags, FILE_MODE);
    if (fd < 0) {
        // Saved at once, because the printing below may change errno before it is noted.
        const int saved_errno = errno;
        const char *error = std::strerror(saved_errno);
        if (how == opening_t::creating)
            say_file("Error creating %s\n%s\n", targetname, error);
        else
            say_file("Error opening %s\n%s\n", targetname, error);
        note_file_failure(target.failure, file_io_t::write, targetname,
                          target.job.range.target_offset_bytes, saved_errno);
    }
    return fd;
}

bool is_info_file(const copy_job_t &job) {
    return job.domain == DVD_READ_INFO_FILE || job.domain == DVD_READ_INFO_BACKUP_FILE;
}

bool is_image(const copy_target_t &target) {
    return target.job.file.kind == video_ts_kind_t::image;
}

} // namespace

int write_all_at(int fd, const unsigned char *data, std::size_t bytes, int64_t offset_bytes,
                 int64_t *failed_at_bytes) {
    while (bytes > 0) {
        const ssize_t written = ::pwrite(fd, data, bytes, static_cast<off_t>(offset_bytes));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            *failed_at_bytes = offset_bytes;
            return written < 0 ? errno : EIO;
        }
        // A short write goes on with the rest: if 512 of 2048 bytes at offset 4096 were written,
        // the next round writes 1536 bytes at 4608. A write of nothing ended the loop above, which
        // could otherwise go round for ever.
        data += written;
        bytes -= static_cast<std::size_t>(written);
        offset_bytes += written;
    }
    return 0;
}

int open_target_file(const char *path, bool in_place, file_failure_t *failure) {
    // Never written through a link into another file.
    if (unshare_target(path, in_place) != 0)
        return -1;
    // O_NOFOLLOW refuses a link put there after unshare_target looked. With O_NONBLOCK a FIFO that
    // has no reader makes the open fail instead of wait.
    const int fd = ::open(
        path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (in_place ? 0 : O_TRUNC),
        0644);
    int saved_errno = fd < 0 ? errno : 0;
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        saved_errno = errno != 0 && !S_ISREG(st.st_mode) ? EINVAL : errno;
    if (saved_errno != 0) {
        if (fd >= 0)
            ::close(fd);
        say_file("Error creating %s\n%s\n", path, std::strerror(saved_errno));
        note_file_failure(failure, file_io_t::write, path, 0, saved_errno);
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

// This only starts the writing and gives no promise that the bytes are on the disk; a flush is
// still needed for that.
void start_write_back(int fd, int64_t offset_bytes, std::size_t bytes) {
    // Where the file system can't start it, the flush does all of it.
    (void)::sync_file_range(fd, static_cast<off_t>(offset_bytes), static_cast<off_t>(bytes),
                            SYNC_FILE_RANGE_WRITE);
}

// A sink that ends with a target open, or between the runs of an appended file, gives up the
// temporary, so the file it was to replace stays.
file_sink_t::~file_sink_t() {
    if (fd_ >= 0)
        ::close(fd_);
    drop_temporary();
}

int file_sink_t::remove_stale(const copy_target_t &target) {
    if (::unlink(target.targetname) == 0) {
        return 0;
    }
    const int saved_errno = errno;
    // On Linux unlink gives EISDIR for a directory, which therefore stays and still counts as 0.
    if (saved_errno == ENOENT || saved_errno == ENOTDIR || saved_errno == EISDIR) {
        return 0;
    }
    say_file("Error removing %s\n%s\n", target.targetname, std::strerror(saved_errno));
    return 1;
}

int file_sink_t::open_target(const copy_target_t &target) {
    const char *targetname = target.targetname;
    if (is_image(target)) {
        // An image there is replaced only once the new one is whole.
        if (writes_beside(target))
            return open_image_beside(target);
        fd_ = open_target_file(target.targetname, false, target.failure);
        return fd_ < 0 ? 1 : 0;
    }
    if (target.job.open == target_open_t::append) {
        // This has to be asked before writes_beside, which is true for this target as well:
        // open_beside would then drop the temporary with all that the earlier runs wrote.
        if (!temporary_.empty() && beside_of_ == targetname) {
            // A later run of a file written beside goes on in its temporary.
            fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ >= 0)
                return 0;
            const int saved_errno = errno;
            say_file("Error creating %s\n%s\n", temporary_.c_str(), std::strerror(saved_errno));
            note_file_failure(target.failure, file_io_t::write, temporary_.c_str(),
                              target.job.range.target_offset_bytes, saved_errno);
            drop_temporary();
            return 1;
        }
        if (writes_beside(target))
            return open_beside(target, true);
        // A run at offset 0 starts the file anew, so a link's bytes need not be carried over. A
        // later run adds to what is there, so unshare_target must keep the bytes.
        const int truncate = target.job.range.target_offset_bytes == 0 ? O_TRUNC : 0;
        // Never written through a link into another file.
        if (unshare_target(targetname, truncate == 0) != 0)
            return 1;
        fd_ = open_or_say(target, O_WRONLY | O_CREAT | truncate, opening_t::creating);
        return fd_ < 0 ? 1 : 0;
    }
    struct stat fileinfo;
    // stat follows links: a link to a regular file is announced like the file itself, while one
    // that leads nowhere goes to the else branch.
    if (stat(targetname, &fileinfo) == 0) {
        say_target_exists(target);
        if (!S_ISREG(fileinfo.st_mode)) {
            say_target_not_valid(target);
            return 1;
        }
        // With keep_failed_ set, the file there is emptied and written in place, after it has been
        // parted from any other name it shares.
        if (!writes_beside(target)) {
            if (unshare_target(targetname, false) != 0)
                return 1;
            fd_ = open_or_say(target, O_WRONLY | O_CREAT | O_TRUNC, opening_t::opening);
            return fd_ < 0 ? 1 : 0;
        }
        return open_beside(target, false);
    } else {
        if (unshare_target(targetname, false) != 0) // a link that leads nowhere
            return 1;
        fd_ = open_or_say(target, O_WRONLY | O_CREAT | O_TRUNC, opening_t::creating);
    }
    return fd_ < 0 ? 1 : 0;
}

int file_sink_t::open_beside(const copy_target_t &target, bool creating) {
    // The file there stays until its replacement is whole. It is opened
    // first all the same, so that one the run may not write is refused as it
    // always was.
    const int probe =
        open_or_say(target, O_WRONLY, creating ? opening_t::creating : opening_t::opening);
    // The probe has neither O_CREAT nor O_TRUNC among its flags, so the file there keeps its
    // bytes.
    if (probe < 0)
        return 1;
    ::close(probe);
    return open_temporary(target, 0666);
}

int file_sink_t::open_image_beside(const copy_target_t &target) {
    // The same mode as open_target_file asks for, so a new image is created alike whether or not
    // one was there before.
    return open_temporary(target, 0644);
}

int file_sink_t::open_temporary(const copy_target_t &target, int mode) {
    drop_temporary(); // a file whose last run never came
    int error = 0;
    fd_ = beside_open(target.targetname, &temporary_, &error, mode);
    if (fd_ >= 0) {
        beside_of_ = target.targetname;
        return 0;
    }
    // The line names the target when there is no temporary name to show. temporary_ is cleared
    // afterwards, so that no later call takes it for a temporary still held.
    const char *named = temporary_.empty() ? target.targetname : temporary_.c_str();
    say_file("Error creating %s\n%s\n", named, std::strerror(error));
    note_file_failure(target.failure, file_io_t::write, named, 0, error);
    temporary_.clear();
    return 1;
}

void file_sink_t::drop_temporary() {
    if (!temporary_.empty())
        beside_abandon(-1, temporary_);
    temporary_.clear();
    beside_of_.clear();
}

// The answer depends on the sink's state. It stays true while the target's temporary is held, also
// between runs. An open fd_ without such a temporary means writing in place, so the file that the
// open itself created doesn't turn the answer to true. A later appended run with no temporary goes
// on in the file itself.
bool file_sink_t::writes_beside(const copy_target_t &target) const {
    if (!temporary_.empty() && beside_of_ == target.targetname)
        return true;
    if (keep_failed_ || fd_ >= 0 ||
        (target.job.open == target_open_t::append && target.job.range.target_offset_bytes != 0))
        return false;
    struct stat fileinfo;
    // lstat makes a link to an image count as no regular file, so it goes through
    // open_target_file, which gives the name its own file.
    if (is_image(target))
        return ::lstat(target.targetname, &fileinfo) == 0 && S_ISREG(fileinfo.st_mode);
    return stat(target.targetname, &fileinfo) == 0 && S_ISREG(fileinfo.st_mode);
}

int file_sink_t::open(const copy_target_t &target) {
    if (open_target(target) != 0)
        return 1;
    // When noting the target fails, the descriptor is closed again, because a caller that gets 1
    // won't call close.
    if (written_ != nullptr && written_->opened(target, fd_) != 0) {
        ::close(fd_);
        fd_ = -1;
        return 1;
    }
    return 0;
}

int file_sink_t::write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                       std::size_t bytes) {
    int64_t failed_at_bytes = 0;
    const int error = write_all_at(fd_, data, bytes, offset_bytes, &failed_at_bytes);
    if (error == 0) {
        start_write_back(fd_, offset_bytes, bytes);
        return 0;
    }
    // The offset noted is where writing stopped, which can lie past offset_bytes when part of the
    // data went through.
    note_file_failure(target.failure, file_io_t::write, target.targetname, failed_at_bytes, error);
    return 1;
}

int file_sink_t::close(const copy_target_t &target, bool complete) {
    const int fd = fd_;
    // Cleared before anything can fail, so the destructor never closes this descriptor a second
    // time.
    fd_ = -1;
    if (fd < 0) {
        return 0;
    }
    // Told for incomplete targets too, and while the descriptor is still open.
    if (written_ != nullptr) {
        written_->closed(target);
    }
    if (!temporary_.empty() && beside_of_ == target.targetname) {
        // With target_bytes 6144, a run of 2048 bytes at offset 2048 ends at 4096, so the
        // temporary is kept for the next run; the one at 4096 ends at 6144 and commits it.
        const int64_t end_bytes = target.job.range.target_offset_bytes + job_bytes(target.job);
        int error = 0;
        if (!complete) {
            ::close(fd);
        } else if (target.job.open == target_open_t::append &&
                   end_bytes < target.job.target_bytes) {
            // A title VOB's next run goes on in the temporary.
            if (::close(fd) == 0)
                return 0;
            error = errno;
        } else {
            error = beside_commit(fd, temporary_, target.targetname);
            temporary_.clear(); // renamed, or removed
        }
        // After a commit temporary_ is already empty and this just clears beside_of_; after a
        // failure it also gives up the temporary, and the old file stays.
        drop_temporary();
        if (!complete || error == 0)
            return 0;
        note_file_failure(target.failure, file_io_t::write, target.targetname, end_bytes, error);
        return 1;
    }
    const int result = ::close(fd);
    // Read before the unlink below can change errno; it matters only when result is not 0.
    const int saved_errno = errno;
    // Just an IFO or BUP opened with replace is removed here. A VOB cut short stays where it is,
    // with the bytes written so far.
    if (!complete && !keep_failed_ && target.job.open == target_open_t::replace &&
        is_info_file(target.job)) {
        ::unlink(target.targetname); // a failed IFO or BUP is no file of the backup
    }
    if (!complete || result == 0) {
        return 0;
    }
    note_file_failure(target.failure, file_io_t::write, target.targetname,
                      target.job.range.target_offset_bytes + job_bytes(target.job), saved_errno);
    return 1;
}
