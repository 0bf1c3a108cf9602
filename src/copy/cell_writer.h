// Writing a list of cells of one title set into title VOB files.
#pragma once

#include <dvdread/dvd_reader.h>

#include "inventory/file_set.h"
#include "inventory/titles.h"

// Trims each end sector that reaches into the next cell (cells sorted by
// start sector, ascending): end[i] = start[i + 1] - 1 where end[i] >=
// start[i + 1]. Starts and the last end never change.
void align_end_sector(int *cell_start_sector, int *cell_end_sector, int size);

// Removes VTS_nn_1.VOB to VTS_nn_10.VOB of the title's title set from the
// target, then appends every cell's blocks to the target VOB numbered after
// the disc VOB that holds the cell's first sector (a cell running past that
// VOB goes on in the next one). Returns 0 when every cell was written, 1
// after the first reported failure.
// Example: DVDWriteCells(dvd, starts, ends, n, 3, files, titles, "/backup", "MOVIE")
int DVDWriteCells(dvd_reader_t *dvd, int *cell_start_sector, int *cell_end_sector, int length,
                  int titles, const title_set_info_t *title_set_info,
                  const titles_info_t *titles_info, const char *targetdir,
                  const char *title_name);
