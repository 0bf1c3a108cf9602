// Where a cell of a title set lies among its disc title VOBs.
#pragma once

#include "inventory/file_set.h"

enum cell_location_status_t {
    CELL_LOCATED,      // the fields below describe the cell
    CELL_BAD_VOB_SIZE, // bad_vob (from 1) is not a whole number of blocks
    CELL_NOT_IN_VOBS,  // no title VOB holds the cell's first sector
    CELL_PAST_VOBS,    // the cell ends after the last block of the last title VOB
};

struct cell_location_t {
    cell_location_status_t status;
    int bad_vob;           // for CELL_BAD_VOB_SIZE: the VOB number, from 1
    int vob;               // disc VOB, from 1, that holds the first sector
    int first_run_blocks;  // blocks from the first sector to the end of the cell or of
                           // that VOB; 0 for an empty cell (last sector below the first)
    int second_run_sector; // first block after that VOB
    int second_run_blocks; // the rest of the cell, whatever VOBs it spans; 0 when none
};

// Places the cell [cell_start_sector, cell_end_sector] (blocks of the title-VOB
// domain, both included) in the title VOBs listed by title_set. VOB v covers
// the blocks after those of VOBs 1 to v - 1. A VOB size is tested only when the
// search reaches it: the VOBs up to the one holding the first sector, and, for a
// cell that runs past that one, those it runs into.
// Example: VOBs of 1000 and 1000 blocks, cell 900 to 1099 give vob 1, 100
// blocks, then 100 blocks from block 1000.
cell_location_t locate_cell(const title_set_t &title_set, int cell_start_sector,
                            int cell_end_sector);
