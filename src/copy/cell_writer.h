// Writing a list of cells of one title set into title VOB files.
#pragma once

#include <cstdint>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/cell_location.h"
#include "copy/copy_job.h"
#include "copy/engine.h"
#include "copy/plan.h"
#include "inventory/chapter_cells.h"
#include "inventory/file_set.h"
#include "inventory/titles.h"

// Takes a cell list as DVDGetTitleCells gives it (sorted, ends trimmed).
// Removes VTS_nn_1.VOB to VTS_nn_10.VOB of the title's title set from the
// target (a failed removal is reported with the system's text and ends the
// call), then appends every cell's blocks to the target VOB numbered after
// the disc VOB that holds the cell's first sector (a cell running past that
// VOB goes on in the next one). No target VOB grows past 1 GiB: what would
// goes on in the next name, as an authored disc is split. Returns 0 when every cell was written, 1
// after the first reported failure.
// Example: DVDWriteCells(dvd, seams, starts, ends, n, 3, files, titles, "/backup", "MOVIE")
int DVDWriteCells(disc_t *dvd, const copy_seams_t &seams, int *cell_start_sector,
                  int *cell_end_sector, int length, int titles,
                  const title_set_info_t *title_set_info, const titles_info_t *titles_info,
                  const char *targetdir, const char *title_name);

// The most blocks a target title VOB gets (1 GiB), as on an authored disc.
constexpr int64_t TARGET_VOB_LIMIT_BLOCKS = 524288;

// One cell of the list: where it lies and, when located, its runs.
struct cell_description_t {
    cell_location_t where;
    // Appended runs, each at its offset in its target VOB: none unless
    // located; one more each time the cell goes on in the next VOB.
    std::vector<copy_job_t> runs;
};

// What DVDWriteCells writes for the cells of a title in title set title_set
// (whose entry is files), from the inventory alone: one entry per cell, in
// order. Every run records the bytes its target VOB holds before it and in
// all.
// Example: DVDDescribeCells(files, 1, starts, ends, n)[0].runs[0]
std::vector<cell_description_t> DVDDescribeCells(const title_set_t &files, int title_set,
                                                 const int *cell_start_sector,
                                                 const int *cell_end_sector, int length);

// The steps of DVDWriteCells, added to plan: the removal of VTS_nn_1.VOB to
// VTS_nn_10.VOB, then each cell's ranges appended to their target VOBs, up to
// the first cell that is refused (with its line). A title or title set that
// isn't on the disc is a refusal before any step (title_on_disc's line or
// "Title %d lies in title set %d, which the DVD doesn't have").
// Returns false when it added a refusal.
// Example: DVDPlanCells(plan, starts, ends, n, 3, files, titles)
bool DVDPlanCells(plan_t &plan, const int *cell_start_sector, const int *cell_end_sector,
                  int length, int titles, const title_set_info_t *title_set_info,
                  const titles_info_t *titles_info);
