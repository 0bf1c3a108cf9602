// What the disc's navigation walk reads of a served image: a rescue walks
// before it copies, and a row that counts the reads of blocks counts the
// walk's too.
#pragma once

#include <cstdint>
#include <vector>

#include "bad_media.h"

namespace media {

// How many times the walk reads each block of [first_block, first_block +
// blocks) of the image served serves: a dry run of -t played walks the
// navigation as a rescue's first walk does (the same reads, each block
// asked for read once) and reads no VOB block besides. The served reads are
// cleared before and after.
// Example: const std::vector<int> walked = walk_reads_of(served, vob.first_block, vob_blocks);
std::vector<int> walk_reads_of(const fuse_image_t &served, std::uint64_t first_block,
                               std::uint64_t blocks);

} // namespace media
