// Whole-file copy of a title set's IFO and BUP.
#pragma once

#include <dvdread/dvd_reader.h>

#include "inventory/file_set.h"

// Copies the IFO, then the BUP of title_set (0 = video manager) into
// <targetdir>/<title_name>/VIDEO_TS. Returns 0 when done, also when the IFO
// size is 0 (nothing copied); 1 after a reported failure, or silently for a
// title set past the inventory.
// Example: if (DVDCopyIfoBup(dvd, info, 3, "/backup", "MOVIE")) return 1;
int DVDCopyIfoBup(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                  const char *targetdir, const char *title_name);
