// The bytes a run copied: an observer that adds up every chunk written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy/chunk_observer.h"
#include "copy/copy_job.h"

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
