// The observer seam: who sees each chunk the engine has written. The progress
// line's (progress_observer_t below) and those that count or check
// (checks/: the checksums, the scrambled count, the bytes copied) sit side
// by side, each seeing every chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy/copy_job.h"
#include "progress.h"

class chunk_observer_t {
  public:
    virtual ~chunk_observer_t() = default;

    // The target is open and its source too; its first chunk comes next.
    // For a title backup's target, once per run appended to it.
    virtual void target_begun(const copy_target_t &target) = 0;

    // bytes bytes in data were written at byte offset_bytes of the target.
    // Called after each successful sink write, in the order of the writes.
    // Example: a 1500-block run gives chunks at 0, 1048576 and 2097152 of
    // the target, the last of 476 blocks.
    virtual void chunk_written(const copy_target_t &target, int64_t offset_bytes,
                               const unsigned char *data, std::size_t bytes) = 0;

    // The engine is done with the target: complete when the job was copied
    // and the target closed with success, false after any failure.
    virtual void target_ended(const copy_target_t &target, bool complete) = 0;
};

// The progress line of src/progress: every target begins a file of
// target_bytes on the line, except an appended run into the target that the
// last run went to (a title VOB's runs are one file), and every chunk
// advances it. The line is borrowed (null: nothing is drawn).
class progress_observer_t final : public chunk_observer_t {
  public:
    explicit progress_observer_t(progress_line_t *line = nullptr) : line_(line) {}
    progress_line_t *line() const { return line_; }
    void target_begun(const copy_target_t &target) override;
    void chunk_written(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                       std::size_t bytes) override;
    void target_ended(const copy_target_t &target, bool complete) override;

  private:
    progress_line_t *line_;
    char last_[PATH_BYTES] = {};
};
