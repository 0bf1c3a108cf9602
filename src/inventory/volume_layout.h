// Where things lie on a DVD medium, from its own file systems: the ISO 9660
// directory tree (every file, also those outside VIDEO_TS) and the UDF
// volume's anchor and descriptor sequences. The structure of a volume made
// for DVD-Video (descriptors, path tables, directories, UDF file entries)
// lies before its first file; the UDF anchors and the reserve sequence may
// lie near its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Blocks [first_block, first_block + blocks) of the medium.
struct block_extent_t {
    int64_t first_block = 0;
    int64_t blocks = 0;
    int64_t end_block() const { return first_block + blocks; }
};

// A file of the ISO 9660 tree, one entry per extent it has.
struct volume_file_t {
    std::string path; // "/VIDEO_TS/VTS_01_1.VOB": as recorded, without ";1"
    int64_t first_block = 0;
    int64_t size_bytes = 0;
};

struct volume_layout_t {
    int64_t iso9660_blocks = 0; // the primary descriptor's volume space size; 0: no ISO 9660
    int64_t udf_end_block = 0;  // the block after the UDF partition; 0: no UDF volume found
    std::vector<block_extent_t> structure; // sorted, merged, inside the medium
    std::vector<volume_file_t> files;      // in the order of the tree, depth first
};

// Reads one 2048-byte block of the medium into data; false when it can't.
using block_source_t = std::function<bool(int64_t block, unsigned char *data)>;

// The layout of a medium of medium_blocks blocks. The UDF anchors that may
// lie near the end (256 blocks before it, and its last block) are looked
// for only outside files: a disc in a drive would seek for them. Every number the volume
// gives is checked against the medium before it is used; a directory tree
// deeper than 16 levels, a directory larger than 1 MiB or a directory met
// twice is not followed further, and no block is walked as a directory twice. A block that can't be
// read adds nothing (what lies behind it stays unknown). Never fails. Example: volume_layout_t
// layout = read_volume_layout(source, 2295104, vob_extents);
volume_layout_t read_volume_layout(const block_source_t &read, int64_t medium_blocks,
                                   const std::vector<block_extent_t> &files = {});

// Sorts extents by first block and merges those that overlap or touch;
// empty ones are dropped.
void merge_extents(std::vector<block_extent_t> &extents);
