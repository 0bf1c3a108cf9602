// The order in which a rescue of the whole medium reads it: what a backup
// can't do without first, what costs the least to lose last.
//   1. structure: the volume's descriptors and directories (ISO 9660, UDF)
//   2. info: every IFO and BUP
//   3. menu_vob: the menu VOBs
//   4. played_vob: the title-VOB blocks that program chains play
//   5. then the rest, in the medium's order: unplayed_vob (title-VOB blocks
//      no chain plays), other files, the space between files
#pragma once

#include <cstdint>
#include <vector>

#include "copy/medium_area.h"
#include "inventory/volume_layout.h"

struct image_area_t {
    block_extent_t extent;
    area_kind_t kind = area_kind_t::rest;
};

// The extents of each kind; they may overlap and reach past the medium.
struct area_inputs_t {
    int64_t medium_blocks = 0;
    std::vector<block_extent_t> structure;
    std::vector<block_extent_t> info;
    std::vector<block_extent_t> menu_vobs;
    std::vector<block_extent_t> played;     // of the title VOBs
    std::vector<block_extent_t> title_vobs; // whole
};

// Every block of [0, medium_blocks) in exactly one area, of the first kind
// in the list above whose extents hold it; areas in reading order (1 to 4
// kind by kind, each by position; then 5 by position), neighbours of one
// kind merged.
// Example: for (const image_area_t &a : order_image_areas(inputs)) rescue(a.extent);
std::vector<image_area_t> order_image_areas(const area_inputs_t &inputs);
