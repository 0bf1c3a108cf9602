// The cells that hold a range of chapters of one title, read from the title
// set's parsed IFO.
#pragma once

#include <string>
#include <vector>

#include <dvdread/ifo_types.h>

#include "inventory/limits.h"

struct chapter_cells_t {
    std::vector<int> cell_start_sector; // first block of each cell, in the title-VOB domain
    std::vector<int> cell_end_sector;   // its last block, included; same index as its start
    std::string error;                  // empty on success, else one line ending in '\n'
};

// Gathers the cells of chapters start_chapter to end_chapter (from 1, both
// included) of title vts_title (from 1) of the title set whose IFO is vts_ifo;
// chapters is the title's chapter count from the video manager. Consecutive
// chapters in one program chain form a group, which runs from the first cell of
// its first chapter's program to the cell before the first cell of the next
// chapter's program when that chapter is in the same chain, else to the chain's
// last cell. The cells come in chain order, unsorted and untrimmed.
// Every number of the IFO is checked before it indexes a table: on any
// failure both lists are empty and error says why. Reads nothing else.
// Example: chapter_cells_t cells = DVDGetChapterCells(ifo, 1, 12, 5, 5);
chapter_cells_t DVDGetChapterCells(const ifo_handle_t *vts_ifo, int vts_title, int chapters,
                                   int start_chapter, int end_chapter);
