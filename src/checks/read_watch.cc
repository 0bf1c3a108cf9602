/*
 * Each read goes to inner_ and its result comes back unchanged; a failure sets failed_ on the way.
 * No later success clears the flag, so it can be asked once the run is over.
 */
#include "checks/read_watch.h"

bool read_watch_t::read_bytes(const copy_target_t &target, copy_source_t &source,
                              unsigned char *data, std::size_t size_bytes) {
    const bool read = inner_->read_bytes(target, source, data, size_bytes);
    failed_ = failed_ || !read;
    return read;
}

read_result_t read_watch_t::read_run(const copy_target_t &target, copy_source_t &source,
                                     int first_block, int blocks, chunk_buffer &buffer,
                                     block_consumer_t &out) {
    const read_result_t result = inner_->read_run(target, source, first_block, blocks, buffer, out);
    // A write_failed result says nothing about the drive, so it leaves the flag alone.
    failed_ = failed_ || result == read_result_t::read_failed;
    return result;
}

read_result_t read_watch_t::read_ranges(const copy_target_t &target, chunk_buffer &buffer,
                                        block_consumer_t &out) {
    const read_result_t result = inner_->read_ranges(target, buffer, out);
    failed_ = failed_ || result == read_result_t::read_failed;
    return result;
}
