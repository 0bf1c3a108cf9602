// A reader in front of the run's reader that notes whether any read failed,
// so that a run which ended at a read can say why a drive refuses.
#pragma once

#include <cstddef>

#include <dvdread/dvd_reader.h>

#include "copy/block_reader.h"
#include "copy/copy_job.h"

// Passes every read on to inner (borrowed, outlives the watch) and returns
// what it returned; failed() is true once any read has failed.
// Example: read_watch_t watch(seams.reader); seams.reader = &watch;
class read_watch_t final : public block_reader_t {
  public:
    explicit read_watch_t(block_reader_t *inner) : inner_(inner) {}
    bool read_bytes(const copy_target_t &target, copy_source_t &source, unsigned char *data,
                    std::size_t size_bytes) override;
    read_result_t read_run(const copy_target_t &target, copy_source_t &source, int first_block,
                           int blocks, chunk_buffer &buffer, block_consumer_t &out) override;
    read_result_t read_ranges(const copy_target_t &target, chunk_buffer &buffer,
                              block_consumer_t &out) override;
    bool failed() const { return failed_; }

  private:
    block_reader_t *inner_;
    bool failed_ = false;
};
