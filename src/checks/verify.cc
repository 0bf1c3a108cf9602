/*
 * Checks a backup against the disc by running the copy's steps with a sink that compares instead
 * of writing. For each target open picks the file_t at current_, write compares chunks with the
 * file at the same offsets, and close gives the verdict after the last run; finish covers the
 * files still without one. Faults of a file are noted in its file_t and not returned, so that the
 * run goes on to the next. verify_reader_t zeroes blocks the disc can't give and reports them to
 * the sink, which must happen before their bytes are compared.
 */
#include "checks/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/block_read.h"
#include "file_report.h"
#include "path.h"

namespace {

// Offset of the first byte where a and b differ; bytes when they are equal.
std::size_t first_mismatch(const unsigned char *a, const unsigned char *b, std::size_t bytes) {
    if (std::memcmp(a, b, bytes) == 0) {
        return bytes;
    }
    std::size_t i = 0;
    // Needs no bound: memcmp has shown that a difference lies within bytes.
    while (a[i] == b[i]) {
        ++i;
    }
    return i;
}

} // namespace

compare_sink_t::~compare_sink_t() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

compare_sink_t::file_t *compare_sink_t::find(const char *targetname) {
    for (file_t &file : files_) {
        if (file.targetname == targetname) {
            return &file;
        }
    }
    return nullptr;
}

int compare_sink_t::remove_stale(const copy_target_t &) { return 0; }

int compare_sink_t::open(const copy_target_t &target) {
    // Reserved at the first open and reused for each later file. This is the one failure that open
    // returns; trouble with the file itself is left for the verdict.
    if (buffer_.empty() && reserve_buffer(buffer_, CHUNK_BYTES, target.targetname)) {
        return 1;
    }
    const copy_job_t &job = target.job;
    file_t *file = find(target.targetname);
    // A run from the start begins a fresh record. A later run of a title VOB, with an offset above
    // 0, goes on with the old one and so keeps its first difference and unreadable ranges.
    const bool from_start =
        job.open == target_open_t::replace || job.range.target_offset_bytes == 0;
    if (file == nullptr) {
        files_.push_back(file_t{target.targetname});
        file = &files_.back();
    } else if (from_start) {
        *file = file_t{target.targetname};
    }
    // An index stays good when files_ grows and moves its elements; a pointer would not.
    current_ = static_cast<std::size_t>(file - files_.data());
    // The verdict is settled already, so fd_ stays -1 and write just counts the disc's bytes.
    if (file->missing || file->read_errno != 0 || file->not_regular) {
        return 0;
    }
    // Never blocking: a FIFO standing for a VOB is refused, not waited on.
    fd_ = ::open(target.targetname, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        // Saved because the stat below may overwrite errno.
        const int saved_errno = errno;
        struct stat there;
        if (saved_errno == ENOENT || saved_errno == ENOTDIR) {
            file->missing = true;
        } else if (::stat(target.targetname, &there) == 0 && !S_ISREG(there.st_mode)) {
            file->not_regular = true; // a socket
        } else {
            file->read_errno = saved_errno;
        }
        return 0;
    }
    struct stat info;
    if (fstat(fd_, &info) != 0) {
        file->read_errno = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // A FIFO or a directory can be opened for reading and is caught here.
        file->not_regular = true;
    } else {
        file->file_bytes = info.st_size;
    }
    if (file->not_regular || file->read_errno != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return 0;
}

void compare_sink_t::compare(file_t &file, int64_t offset_bytes, const unsigned char *data,
                             std::size_t bytes) {
    // Only the part that the file holds; a size that differs is its own line.
    const int64_t end = std::min(offset_bytes + static_cast<int64_t>(bytes), file.file_bytes);
    int64_t at = offset_bytes;
    // Only the first difference is reported, so once it is known the file is read no further.
    while (at < end && file.first_difference < 0) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<int64_t>(end - at, static_cast<int64_t>(buffer_.size())));
        const ssize_t got = pread(fd_, buffer_.data(), piece, at);
        // A read of 0 bytes below the size fstat gave means that the file has shrunk; errno is not
        // set then, so EIO stands in.
        if (got <= 0) {
            file.read_errno = got < 0 ? errno : EIO;
            return;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        const unsigned char *disc = data + (at - offset_bytes);
        std::size_t i = 0;
        while (i < n) {
            // Gives n when the rest of the piece is equal, otherwise the next difference, which
            // may lie in an unreadable range.
            i += first_mismatch(disc + i, buffer_.data() + i, n - i);
            if (i == n) {
                break;
            }
            // A difference in bytes the disc didn't give is no difference.
            const int64_t where = at + static_cast<int64_t>(i);
            const auto hole = std::find_if(
                file.unreadable.begin(), file.unreadable.end(), [where](const range_t &r) {
                    return where >= r.offset_bytes && where < r.offset_bytes + r.bytes;
                });
            if (hole == file.unreadable.end()) {
                file.first_difference = where;
                return;
            }
            // Goes on behind the range, counted from the start of this piece: with at 2048 and a
            // range of 2048 bytes at 4096, i becomes 4096. The limit n is for a range that reaches
            // past the piece.
            i = static_cast<std::size_t>(
                std::min<int64_t>(hole->offset_bytes + hole->bytes - at, static_cast<int64_t>(n)));
        }
        // A short read is no error; the next round fetches the rest.
        at += got;
    }
}

int compare_sink_t::write(const copy_target_t &, int64_t offset_bytes, const unsigned char *data,
                          std::size_t bytes) {
    file_t &file = files_[current_];
    // Counted even when the file can't be compared: this is the size the disc's data calls for,
    // held against file_bytes in the verdict.
    file.disc_bytes = std::max(file.disc_bytes, offset_bytes + static_cast<int64_t>(bytes));
    if (fd_ >= 0 && file.read_errno == 0) {
        compare(file, offset_bytes, data, bytes);
    }
    return 0;
}

void compare_sink_t::unreadable(const copy_target_t &target, int64_t offset_bytes, int64_t bytes) {
    file_t &file = files_[current_];
    // Joins a range that follows directly on the last one, so that a bad stretch gives one line:
    // blocks failing at 0 and 2048 become one range of 4096 bytes.
    if (!file.unreadable.empty()) {
        range_t &last = file.unreadable.back();
        if (last.offset_bytes + last.bytes == offset_bytes) {
            last.bytes += bytes;
            return;
        }
    }
    file.unreadable.push_back({offset_bytes, bytes});
    say_file("%s: unreadable on the disc at byte %lld\n", base_name(target.targetname),
             static_cast<long long>(offset_bytes));
}

int compare_sink_t::close(const copy_target_t &target, bool complete) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // A title VOB's last run gives its line; an earlier one leaves it for later.
    const copy_job_t &job = target.job;
    const bool last_run = job.open == target_open_t::replace ||
                          job.range.target_offset_bytes + job_bytes(job) >= job.target_bytes;
    // An incomplete target gets no verdict here; finish gives it.
    if (complete && last_run) {
        give_verdict(files_[current_]);
    }
    return 0;
}

void compare_sink_t::give_verdict(file_t &file) {
    // finish visits every file again, so this keeps a verdict from being printed twice.
    if (file.given) {
        return;
    }
    file.given = true;
    const char *name = base_name(file.targetname.c_str());
    if (file.missing) {
        say_file("%s: missing\n", name);
        return;
    }
    if (file.not_regular) {
        say_file("%s is not a regular file\n", name);
        return;
    }
    if (file.read_errno != 0) {
        say_file("%s: can't be read: %s\n", name, std::strerror(file.read_errno));
        return;
    }
    // A difference and a wrong size are independent, so a file can get both lines.
    if (file.first_difference >= 0) {
        say_file("%s: differs from byte %lld\n", name,
                 static_cast<long long>(file.first_difference));
    }
    if (file.file_bytes != file.disc_bytes) {
        say_file("%s: %lld bytes instead of %lld\n", name, static_cast<long long>(file.file_bytes),
                 static_cast<long long>(file.disc_bytes));
    }
    if (file.first_difference < 0 && file.file_bytes == file.disc_bytes &&
        file.unreadable.empty() && say_identical_) {
        say_file("%s: identical\n", name);
    }
}

// Returns the number of files that are not identical, 0 when all match. A file with unreadable
// ranges counts as not identical even if the rest agrees.
int compare_sink_t::finish() {
    int identical = 0;
    for (file_t &file : files_) {
        give_verdict(file);
        if (!file.missing && !file.not_regular && file.read_errno == 0 &&
            file.first_difference < 0 && file.file_bytes == file.disc_bytes &&
            file.unreadable.empty()) {
            ++identical;
        }
    }
    const int files = static_cast<int>(files_.size());
    std::fprintf(stderr, "%d of %d file%s identical\n", identical, files, files == 1 ? "" : "s");
    return files - identical;
}

bool verify_reader_t::read_bytes(const copy_target_t &target, copy_source_t &source,
                                 unsigned char *data, std::size_t size_bytes) {
    // The callback's at counts from the start of data; the job's target offset turns it into an
    // offset in the file. The result is true even with unreadable pieces, so that the run
    // continues.
    DVDReadWholeFile(source, data, size_bytes, [&](int64_t at, std::size_t piece, int) {
        std::memset(data + at, 0, piece);
        sink_.unreadable(target, target.job.range.target_offset_bytes + at,
                         static_cast<int64_t>(piece));
    });
    return true;
}

read_result_t verify_reader_t::read_run(const copy_target_t &target, copy_source_t &source,
                                        int first_block, int blocks, chunk_buffer &buffer,
                                        block_consumer_t &out) {
    const copy_job_t &job = target.job;
    int block = first_block;
    int left_blocks = blocks;
    while (left_blocks > 0) {
        const int chunk_blocks = std::min(CHUNK_BLOCKS, left_blocks);
        const int first = block;
        DVDReadBlock(source, block, static_cast<unsigned int>(chunk_blocks), buffer.data(),
                     [&](int failed, int) {
                         // Finds the failed block's place in the buffer: block 1003 of a chunk
                         // starting at 1000 is zeroed at 3 * 2048 = 6144.
                         std::memset(buffer.data() + static_cast<std::size_t>(failed - first) *
                                                         DVD_VIDEO_LB_LEN,
                                     0, DVD_VIDEO_LB_LEN);
                         sink_.unreadable(target, job.range.target_offset_of(failed),
                                          DVD_VIDEO_LB_LEN);
                     });
        // Comes after the read has reported its unreadable blocks, so the comparison can pass over
        // the zeros put in for them.
        if (out.put(block, buffer.data(), chunk_blocks) != 0) {
            return read_result_t::write_failed;
        }
        block += chunk_blocks;
        left_blocks -= chunk_blocks;
    }
    return read_result_t::done;
}
