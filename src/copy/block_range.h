// A run of blocks of one libdvdread domain and where it lands in its target:
// what a title VOB, a menu VOB or one cell's piece of a title backup copies,
// and what the rescue reads in passes.
#pragma once

#include <cstdint>

#include <dvdread/dvd_reader.h>

struct block_range_t {
    int first_block = 0;             // of the domain
    int blocks = 0;                  // 0 still opens (and so creates) the target
    int64_t target_offset_bytes = 0; // where first_block lands in the target

    bool operator==(const block_range_t &) const = default;

    int64_t bytes() const { return static_cast<int64_t>(blocks) * DVD_VIDEO_LB_LEN; }

    // Where block (of the domain, inside the range) lands in the target.
    // Example: block_range_t{100, 10, 4096}.target_offset_of(102) == 8192
    int64_t target_offset_of(int64_t block) const {
        return target_offset_bytes + (block - first_block) * DVD_VIDEO_LB_LEN;
    }
};
