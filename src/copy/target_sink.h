// The sink seam: where the engine's bytes go. file_sink_t below writes the
// files of the backup tree; others write or compare in its place (the
// rescue's, rescue/sink.h; verify's, checks/verify.h) or stand in front of
// one and pass every call on (the record's, copy/record_sink.h; the
// checksums', checks/checksum_observer.h). The engine holds one target open
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "copy/copy_job.h"
#include "copy/written_files.h"

class target_sink_t {
  public:
    virtual ~target_sink_t() = default;

    // Takes away what an earlier backup left under target's name before a
    // title backup appends to it. Returns 0 when nothing by that name is in
    // the way, 1 after its messages.
    virtual int remove_stale(const copy_target_t &target) = 0;

    // Opens target.targetname as target.job.open says. Returns 0, or 1 after
    // its messages (nothing is open then).
    virtual int open(const copy_target_t &target) = 0;

    // Puts bytes at byte offset_bytes of the open target; offsets need not
    // follow each other. Returns 0, or 1 with nothing printed (the engine says
    // the kind's write line).
    // Example: if (sink.write(target, 1048576, data, 2048)) ... write failure
    virtual int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                      std::size_t bytes) = 0;

    // Ends the open target. complete is true after the last write: the result
    // then counts (1: the target is not whole, the engine says the kind's
    // write line). After a failure complete is false and the result is 0.
    virtual int close(const copy_target_t &target, bool complete) = 0;

    // True when open would write target beside a file there, which then
    // changes only at a close with complete (it is replaced whole), and is
    // left as it was after a failure.
    virtual bool writes_beside(const copy_target_t &) const { return false; }
};

// pwrite of bytes at offset_bytes of fd until every byte is written, again
// after EINTR. Returns 0, or the errno of the write that failed (EIO for one
// that wrote nothing) with *failed_at_bytes the offset it was to write at.
// Example: if (const int e = write_all_at(fd, data, 2048, 0, &at)) ... e at byte at
int write_all_at(int fd, const unsigned char *data, std::size_t bytes, int64_t offset_bytes,
                 int64_t *failed_at_bytes);

// Opens path to write a file of the backup's own where no regular file must
// be replaced beside: never through a link (target_link.h), never blocking
// on a FIFO, refused when it is no regular file; emptied, or kept as it is
// with in_place. Returns the descriptor, or -1 after "Error creating %s\n"
// and the system's text (noted in failure, when not null).
// Example: const int fd = open_target_file("/backup/X/X.iso", false, nullptr);
int open_target_file(const char *path, bool in_place, file_failure_t *failure);

// Starts writing back to the disk the bytes just written at offset_bytes of
// fd, without waiting for them: the flush at the next durable point then
// has little left to wait for, and the disk works while the copy reads.
void start_write_back(int fd, int64_t offset_bytes, std::size_t bytes);

// The backup tree's files, written with pwrite at the offsets given.
// replace: "The IFO file %s exists will try to over write it.\n" (and the
// like for each kind) for an existing path, which is refused when it is no
// regular file; a regular file there keeps its bytes until the copy of its
// replacement ended well, which is written beside it (beside_file.h) and
// renamed over it at the close ("Error creating %s\n" and the system's text
// for a temporary that can't be made); "Error opening %s\n" or "Error
// creating %s\n" and the system's text when the open fails.
// append: a run at offset 0 creates or empties the target, a later run
// writes after the earlier ones; "Error creating %s\n" and the system's text
// when the open fails. A regular file there at the first run is replaced
// like one of replace, renamed over once the run that ends at target_bytes
// was closed whole.
// remove_stale: unlink; a name with no file ("no such file", a path through
// a non-directory) is nothing in the way, nor a directory (the open refuses
// it); every other failure gives "Error removing %s\n" and the system's text.
// A failed open, write or close is noted in the target's failure as a write
// error of the target, and a failed IFO or BUP written in place is removed
// (keep_failed_files keeps it, and writes over an existing file in place: a
// rescue's map describes it).
// The image (kind image): no line for one there; a regular file there (not
// through a link) is replaced beside as above, anything else is created
// anew where it is not one, never through a link nor blocking on a FIFO
// ("Error creating %s\n" and the system's text).
class file_sink_t final : public target_sink_t {
  public:
    ~file_sink_t() override;
    // From now on every target opened is noted in written (which must
    // outlive the copies), for a flush before a map or a manifest.
    void note_written(written_files_t *written) { written_ = written; }
    void keep_failed_files() { keep_failed_ = true; }
    int remove_stale(const copy_target_t &target) override;
    int open(const copy_target_t &target) override;
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override;
    int close(const copy_target_t &target, bool complete) override;
    bool writes_beside(const copy_target_t &target) const override;

  private:
    int open_target(const copy_target_t &target);
    int open_beside(const copy_target_t &target, bool creating);
    int open_image_beside(const copy_target_t &target);
    // The temporary beside target, created anew with mode (less the umask).
    int open_temporary(const copy_target_t &target, int mode);
    void drop_temporary();
    int fd_ = -1;
    // The temporary of the target written beside the file it replaces
    // (beside_of_), open or between a title VOB's runs; "" when none is.
    std::string temporary_;
    std::string beside_of_;
    written_files_t *written_ = nullptr;
    bool keep_failed_ = false;
};
