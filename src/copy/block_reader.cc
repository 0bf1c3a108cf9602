#include "copy/block_reader.h"

#include <algorithm>

#include "copy/block_read.h"

bool chunked_reader_t::read_bytes(const copy_target_t &, dvd_file_t *file, unsigned char *data,
                                  std::size_t size_bytes) {
    return DVDReadBytes(file, data, size_bytes) == static_cast<ssize_t>(size_bytes);
}

read_result_t chunked_reader_t::read_run(const copy_target_t &, dvd_file_t *file, int first_block,
                                         int blocks, chunk_buffer &buffer, block_consumer_t &out) {
    int chunk_blocks = CHUNK_BLOCKS;
    int left_blocks = blocks;
    int block = first_block;
    while (left_blocks > 0) {
        chunk_blocks = std::min(chunk_blocks, left_blocks);
        if (DVDReadBlock(file, block, static_cast<unsigned int>(chunk_blocks), buffer.data()) !=
            chunk_blocks) {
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
