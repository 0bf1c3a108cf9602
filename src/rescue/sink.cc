/*
 * Writes each target of a rescue either in place, through a descriptor this code holds, or through
 * new_files_. open() makes the choice from the map and leaves it in fd_: 0 or more means in place,
 * -1 means new_files_ has the target. write() and close() go by that alone, so a target opened in
 * place needs its close() before the next open().
 */
#include "rescue/sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "copy/target_link.h"
#include "file_report.h"

namespace {

// True for the targets whose map entry write() takes back when a write fails; VOBs are left out.
bool reads_bytes(const copy_job_t &job) {
    return job.domain == DVD_READ_INFO_FILE || job.domain == DVD_READ_INFO_BACKUP_FILE;
}

} // namespace

rescue_sink_t::rescue_sink_t(rescue_session_t &session) : session_(session) {
    new_files_.note_written(&session.written);
    new_files_.keep_failed_files(); // the map describes them
}

rescue_sink_t::~rescue_sink_t() {
    if (fd_ >= 0)
        ::close(fd_);
}

int rescue_sink_t::remove_stale(const copy_target_t &target) {
    if (rescue_resumable(session_, target.targetname))
        return 0;
    return new_files_.remove_stale(target);
}

int rescue_sink_t::open(const copy_target_t &target) {
    bool in_place = false;
    if (rescue_target(session_, target.targetname, target.job.target_bytes, &in_place) == nullptr)
        return 1;
    if (in_place) {
        // The bytes resumed go to a file of the backup's own, never through a link.
        if (unshare_target(target.targetname, true) != 0)
            return 1;
        // No O_TRUNC, as the bytes already rescued must stay, and no O_CREAT, as the file has to
        // be there.
        fd_ = ::open(target.targetname, O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            const int saved_errno = errno;
            say_file("Error opening %s\n%s\n", target.targetname, std::strerror(saved_errno));
            return 1;
        }
        if (session_.written.opened(target, fd_) != 0) {
            ::close(fd_);
            // With the number left in fd_, the destructor would close it a second time and write()
            // would take the target as open in place.
            fd_ = -1;
            return 1;
        }
        return 0;
    }
    if (new_files_.open(target))
        return 1;
    // truncate needs an existing file, so this follows new_files_.open. What has not been written
    // yet reads as zeros.
    if (::truncate(target.targetname, static_cast<off_t>(target.job.target_bytes)) != 0) {
        const int saved_errno = errno;
        say_file("Error writing %s\n%s\n", target.targetname, std::strerror(saved_errno));
        new_files_.close(target, false);
        return 1;
    }
    return 0;
}

int rescue_sink_t::write(const copy_target_t &target, int64_t offset_bytes,
                         const unsigned char *data, std::size_t bytes) {
    int failed = 0;
    if (fd_ < 0) {
        failed = new_files_.write(target, offset_bytes, data, bytes);
    } else {
        int64_t failed_at_bytes = 0;
        if (const int error = write_all_at(fd_, data, bytes, offset_bytes, &failed_at_bytes)) {
            note_file_failure(target.failure, file_io_t::write, target.targetname, failed_at_bytes,
                              error);
            failed = 1;
        } else {
            start_write_back(fd_, offset_bytes, bytes);
        }
    }
    // The reader marked an IFO or BUP before the engine wrote it whole: what
    // didn't reach the file is not read.
    map_file_t *file = failed != 0 && reads_bytes(target.job)
                           ? rescue_entry(session_, target.targetname)
                           : nullptr;
    // The whole entry goes back to untried, from 0 to its size, even when only part of the file
    // failed.
    if (file != nullptr)
        map_mark(*file, 0, file->size_bytes(), range_state::untried);
    return failed;
}

int rescue_sink_t::close(const copy_target_t &target, bool complete) {
    if (fd_ < 0)
        return new_files_.close(target, complete);
    const int fd = fd_;
    // Cleared first, so that fd_ does not name a closed descriptor on any way out.
    fd_ = -1;
    session_.written.closed(target);
    const int result = ::close(fd);
    // For an incomplete target the result of the close is dropped and 0 returned.
    return complete && result != 0 ? 1 : 0;
}
