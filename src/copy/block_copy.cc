/*
 * Copies a run of blocks from a DVD file to a stream, chunk by chunk through the caller's buffer,
 * and stops at the first failure; chunks already written stay in the stream.
 */
#include "copy/block_copy.h"

#include <algorithm>
#include <cstdint>

#include "copy/block_read.h"
#include "progress.h"

copy_result copy_blocks(dvd_file_t *dvd_file, int offset_blocks, int size_blocks,
                        chunk_buffer &buffer, FILE *out) {
    int chunk_blocks = CHUNK_BLOCKS;
    int left_blocks = size_blocks;
    while (left_blocks > 0) {
        // Only the last chunk shrinks: if CHUNK_BLOCKS were 512, 1200 blocks would go as 512, 512
        // and 176.
        chunk_blocks = std::min(chunk_blocks, left_blocks);
        // A short read counts as failed, and none of its blocks are written.
        if (DVDReadBlock(dvd_file, offset_blocks, static_cast<unsigned int>(chunk_blocks),
                         buffer.data()) != chunk_blocks) {
            return copy_result::read_failed;
        }
        const std::size_t chunk_bytes = static_cast<std::size_t>(chunk_blocks) * DVD_VIDEO_LB_LEN;
        if (std::fwrite(buffer.data(), chunk_bytes, 1, out) != 1) {
            return copy_result::write_failed;
        }
        progress_advance(static_cast<int64_t>(chunk_bytes));
        offset_blocks += chunk_blocks;
        left_blocks -= chunk_blocks;
    }
    return copy_result::done;
}
