/*
 * Reads the source in chunks and hands the blocks to a consumer, noting in the target's failure
 * record where a read failed. read_ranges joins neighbouring ranges into runs and passes each to
 * the virtual read_run, so a derived reader's own policy applies there too. chunked_reader_t's
 * read_run either retries a short chunk through DVDReadBlock or, with keeps_good_prefix_, leaves
 * it to read_good_prefix. The one buffer is refilled by every chunk, so a consumer has to be done
 * with the data when put returns.
 */
#include "copy/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "copy/block_read.h"

bool chunked_reader_t::read_bytes(const copy_target_t &target, copy_source_t &source,
                                  unsigned char *data, std::size_t size_bytes) {
    int64_t failed_at_bytes = -1;
    int error = 0;
    const ssize_t got =
        DVDReadWholeFile(source, data, size_bytes, [&](int64_t at, std::size_t, int e) {
            // Every piece is tried, but only the first failure is kept as the place to report.
            if (failed_at_bytes < 0) {
                failed_at_bytes = at;
                error = e;
            }
        });
    // got is the count of the first call alone, so a file whose pieces all arrived on the second
    // pass still returns false.
    if (got == static_cast<ssize_t>(size_bytes)) {
        return true;
    }
    // Where every piece read the second time, the first call's count is the place.
    if (failed_at_bytes < 0) {
        // A negative count, an error of the first call, becomes byte 0.
        failed_at_bytes = got > 0 ? got : 0;
    }
    note_file_failure(target.failure, file_io_t::read, "", failed_at_bytes, error);
    return false;
}

read_result_t chunked_reader_t::read_run(const copy_target_t &target, copy_source_t &source,
                                         int first_block, int blocks, chunk_buffer &buffer,
                                         block_consumer_t &out) {
    int chunk_blocks = CHUNK_BLOCKS;
    int left_blocks = blocks;
    int block = first_block;
    while (left_blocks > 0) {
        // Only the last chunk shrinks: 1500 blocks go as 512, 512 and 476.
        chunk_blocks = std::min(chunk_blocks, left_blocks);
        // Asks the source directly instead of through DVDReadBlock, whose retry would go on to the
        // blocks behind the first bad one.
        if (keeps_good_prefix_ &&
            source.read_blocks(block, chunk_blocks, buffer.data()) != chunk_blocks) {
            return read_good_prefix(target, source, block, chunk_blocks, buffer, out);
        }
        if (keeps_good_prefix_) {
            if (out.put(block, buffer.data(), chunk_blocks) != 0) {
                return read_result_t::write_failed;
            }
            block += chunk_blocks;
            left_blocks -= chunk_blocks;
            continue;
        }
        int failed_block = -1;
        int error = 0;
        if (DVDReadBlock(source, block, static_cast<unsigned int>(chunk_blocks), buffer.data(),
                         [&](int failed, int e) {
                             if (failed_block < 0) {
                                 failed_block = failed;
                                 error = e;
                             }
                         }) != chunk_blocks) {
            // failed_block stays -1 when the chunk fell short without a block being reported, as
            // for block numbers outside the range of int; the chunk's start is noted then.
            const int at = failed_block < 0 ? block : failed_block;
            // The place is a byte offset in the source, not in the target. It is widened before
            // the multiplication because block 1048576 times 2048 no longer fits an int.
            note_file_failure(target.failure, file_io_t::read, "", int64_t{at} * DVD_VIDEO_LB_LEN,
                              error);
            return read_result_t::read_failed;
        }
        if (out.put(block, buffer.data(), chunk_blocks) != 0) {
            return read_result_t::write_failed;
        }
        block += chunk_blocks;
        left_blocks -= chunk_blocks;
    }
    return read_result_t::done;
}

// Reads the chunk again block by block, since the short read does not tell which blocks in buffer
// are good. Example: with block 1000 and the first failure at 1003, good is 3, blocks 1000 to 1002
// go out, and byte 2054144 is noted.
read_result_t chunked_reader_t::read_good_prefix(const copy_target_t &target, copy_source_t &source,
                                                 int block, int chunk_blocks, chunk_buffer &buffer,
                                                 block_consumer_t &out) {
    int good = 0;
    int error = 0;
    for (; good < chunk_blocks; ++good) {
        // Cleared so that a read that sets no errno is not reported with an older error.
        errno = 0;
        if (source.read_blocks(block + good, 1,
                               buffer.data() + static_cast<std::size_t>(good) * DVD_VIDEO_LB_LEN) !=
            1) {
            error = errno;
            break;
        }
    }
    // The good blocks go out before the read failure is noted; if they can't be written,
    // write_failed is returned and the read failure stays unrecorded. An empty piece is never
    // handed over.
    if (good > 0 && out.put(block, buffer.data(), good) != 0) {
        return read_result_t::write_failed;
    }
    note_file_failure(target.failure, file_io_t::read, "", int64_t{block + good} * DVD_VIDEO_LB_LEN,
                      error);
    return read_result_t::read_failed;
}

read_result_t block_reader_t::read_ranges(const copy_target_t &target, chunk_buffer &buffer,
                                          block_consumer_t &out) {
    const copy_job_t &job = target.job;
    // Both job.ranges and job.source are dereferenced without a test, so the caller must have set
    // them.
    const std::vector<block_range_t> &ranges = *job.ranges;
    for (std::size_t k = 0; k < ranges.size();) {
        // Ranges that follow each other on the medium are read as one run,
        // so that its chunks keep their places (a chunk a whole number of
        // pages into the target, as the page cache writes fastest).
        block_range_t run = ranges[k];
        // Ranges of 50 blocks at 100, 20 at 150 and 10 at 300 become two runs: 70 blocks at 100,
        // then 10 at 300. The 64-bit sum and the INT_MAX test keep the joined count from
        // overflowing.
        std::size_t next = k + 1;
        while (next < ranges.size() &&
               int64_t{ranges[next].first_block} == int64_t{run.first_block} + run.blocks &&
               ranges[next].blocks <= INT_MAX - run.blocks)
            run.blocks += ranges[next++].blocks;
        // A copy of the job, so that the run carries its own range and domain while the caller's
        // job stays as it was. The domain is that of the run's first range.
        copy_job_t range_job = job;
        range_job.range = run;
        range_job.domain = job.areas != nullptr && k < job.areas->size()
                               ? area_domain((*job.areas)[k])
                               : DVD_READ_INFO_FILE;
        const copy_target_t range_target{range_job, target.targetname, target.failure};
        const read_result_t result =
            read_run(range_target, *job.source, run.first_block, run.blocks, buffer, out);
        if (result != read_result_t::done)
            return result;
        k = next;
    }
    return read_result_t::done;
}
