// The blocks of a title set's title VOBs that its program chains play.
// Structure protection puts unreadable blocks on purpose where no chain
// plays them; a rescue tries those once and counts them apart.
#pragma once

#include <utility>
#include <vector>

#include <dvdread/ifo_types.h>

// Block ranges of the title-VOB domain, first and last both included, sorted
// by first block, not overlapping and not touching.
using played_blocks_t = std::vector<std::pair<int, int>>;

// Every cell of every program chain of the title set's chain table (VTS_PGCIT).
// A chain, cell table or cell that the IFO gets wrong (null, a count past the
// table, last before first, a negative sector) adds nothing. Empty when the
// IFO has no chain table.
// Example: played_blocks_t played = DVDGetPlayedBlocks(vts_ifo.get());
played_blocks_t DVDGetPlayedBlocks(const ifo_handle_t *vts_ifo);

// The first blocks of every cell of every program chain of the title set,
// as DVDGetPlayedBlocks takes them, sorted, each once: where a cell may
// begin its bad run on a protected disc.
// Example: std::vector<int> starts = DVDGetCellStarts(vts_ifo.get());
std::vector<int> DVDGetCellStarts(const ifo_handle_t *vts_ifo);

// The cells' ranges sorted and merged where they overlap or touch: the form
// of played_blocks_t. Example: played_blocks_t played = merge_played_cells(cells);
played_blocks_t merge_played_cells(played_blocks_t cells);

// True when block lies in one of played's ranges.
bool block_played(const played_blocks_t &played, int block);
