// The cells that hold a range of chapters of one title, read from the title
// set's parsed IFO.
#pragma once

#include <string>
#include <vector>

#include <dvdread/ifo_types.h>

#include "inventory/limits.h"
#include "inventory/titles.h"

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

// A chapter range held to a title's chapters: an end (then a start) past the
// last chapter becomes the last chapter.
struct chapter_range_t {
    int start_chapter;
    int end_chapter;
    bool end_cut;   // end_chapter was past the last chapter
    bool start_cut; // start_chapter was past the last chapter
};
// Example: clamp_chapter_range(12, 14, 20) gives 12, 12, both cut
chapter_range_t clamp_chapter_range(int chapters, int start_chapter, int end_chapter);

// Trims each end sector that reaches into the next cell (cells sorted by
// start sector, ascending): end[i] = start[i + 1] - 1 where end[i] >=
// start[i + 1]. Starts and the last end never change.
void align_end_sector(int *cell_start_sector, int *cell_end_sector, int size);

// The cells of chapters start_chapter to end_chapter of title, as a title
// backup writes them: gathered by DVDGetChapterCells, sorted by first sector
// (bsort_min_to_max) and each end trimmed before the next cell
// (align_end_sector). Fails as DVDGetChapterCells does; throws std::bad_alloc.
// Example: chapter_cells_t cells = DVDGetTitleCells(ifo, titles_info->titles[0], 1, 3);
chapter_cells_t DVDGetTitleCells(const ifo_handle_t *vts_ifo, const titles_t &title,
                                 int start_chapter, int end_chapter);
