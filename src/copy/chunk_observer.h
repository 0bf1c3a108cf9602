// The observer seam: who sees each chunk the engine has written. Today the
// progress line (progress_observer_t); a checksum of every target, or a count
// of scrambled blocks, is another observer beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy/copy_job.h"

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
// advances it.
class progress_observer_t final : public chunk_observer_t {
  public:
    void target_begun(const copy_target_t &target) override;
    void chunk_written(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                       std::size_t bytes) override;
    void target_ended(const copy_target_t &target, bool complete) override;

  private:
    char last_[PATH_BYTES] = {};
};

// The bytes the run's copies wrote, all targets together: what the run
// copied from the disc (a rescue writes only what it reads, and fills with
// zeros only what stays unreadable).
class byte_count_observer_t final : public chunk_observer_t {
  public:
    void target_begun(const copy_target_t &) override {}
    void chunk_written(const copy_target_t &, int64_t, const unsigned char *,
                       std::size_t bytes) override {
        bytes_ += static_cast<int64_t>(bytes);
    }
    void target_ended(const copy_target_t &, bool) override {}
    int64_t bytes() const { return bytes_; }

  private:
    int64_t bytes_ = 0;
};
