#include "copy/written_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/copy_texts.h"
#include "file_report.h"
#include "progress.h"

namespace {

// Closed files held at once before the oldest are flushed ahead of the next
// durable point, which keeps the descriptors few on a disc of many files.
constexpr std::size_t MAX_HELD_CLOSED = 64;

bool same_inode(int a, int b) {
    struct stat x;
    struct stat y;
    return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// fdatasync, and close when the sink is done with the file. Returns 0 or errno.
int flush_one(int fd, bool close_it) {
    int saved_errno = 0;
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            saved_errno = errno;
            break;
        }
    }
    if (close_it && ::close(fd) != 0 && saved_errno == 0)
        saved_errno = errno;
    return saved_errno;
}

} // namespace

written_files_t::~written_files_t() {
    for (const held_t &h : held_)
        if (h.fd >= 0)
            ::close(h.fd);
}

void written_files_t::flush_closed_early() {
    std::size_t closed = 0;
    for (const held_t &h : held_)
        closed += !h.open && h.fd >= 0 ? 1 : 0;
    if (closed < MAX_HELD_CLOSED)
        return;
    std::vector<held_t> kept;
    for (held_t &h : held_) {
        if (!h.open && h.fd >= 0) {
            progress_flushing(line_, h.targetname.c_str());
            h.failed_errno = flush_one(h.fd, true);
            h.fd = -1;
            if (h.failed_errno == 0)
                continue; // flushed and let go
        }
        kept.push_back(std::move(h));
    }
    held_ = std::move(kept);
    progress_flushing(line_, nullptr);
}

int written_files_t::opened(const copy_target_t &target, int fd) {
    for (held_t &h : held_) {
        if (h.targetname != target.targetname || h.fd < 0)
            continue;
        h.open = true;
        // The same file opened again keeps the descriptor that saw its
        // earlier writes; a new file under the name replaces it.
        if (same_inode(h.fd, fd))
            return 0;
        ::close(h.fd);
        h.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (h.fd >= 0)
            return 0;
        const int saved_errno = errno;
        say_file("Error opening %s\n%s\n", target.targetname, std::strerror(saved_errno));
        return 1;
    }
    flush_closed_early();
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
        const int saved_errno = errno;
        say_file("Error opening %s\n%s\n", target.targetname, std::strerror(saved_errno));
        return 1;
    }
    held_.push_back(held_t{target.job, target.targetname, held, true, 0});
    return 0;
}

void written_files_t::closed(const copy_target_t &target) {
    for (held_t &h : held_)
        if (h.targetname == target.targetname)
            h.open = false;
}

int written_files_t::flush() {
    int result = 0;
    std::vector<held_t> kept;
    for (held_t &h : held_) {
        int saved_errno = h.failed_errno;
        if (h.fd >= 0) {
            progress_flushing(line_, h.targetname.c_str());
            saved_errno = flush_one(h.fd, !h.open);
        }
        // A file's failure is said once, at the first flush that meets it.
        if (saved_errno != 0 &&
            std::find(failed_.begin(), failed_.end(), h.targetname) == failed_.end()) {
            const copy_target_t target{h.job, h.targetname.c_str()};
            say_write_failed(target);
            say_file("Error flushing %s: %s\n", h.targetname.c_str(), std::strerror(saved_errno));
            say_file_failure(h.targetname.c_str(), file_io_t::flush, 0, saved_errno);
            failed_.push_back(h.targetname);
        }
        if (saved_errno != 0)
            result = 1;
        if (h.open) {
            h.failed_errno = 0;
            kept.push_back(std::move(h));
        }
    }
    held_ = std::move(kept);
    progress_flushing(line_, nullptr);
    return result;
}
