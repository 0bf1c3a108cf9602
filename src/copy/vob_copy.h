// Block copies of menu VOBs and title VOBs, in chunks of 512 blocks.
#pragma once

#include <dvdread/dvd_reader.h>

#include "inventory/file_set.h"

// Copies the menu VOB of title_set (VIDEO_TS.VOB for 0, VTS_nn_0.VOB else).
// Returns 0 when done or when there is no menu VOB; 1 after a reported
// failure, or silently for a title set past the inventory.
// Example: if (DVDCopyMenu(dvd, info, 0, "/backup", "MOVIE")) return 1;
int DVDCopyMenu(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                const char *targetdir, const char *title_name);

// Copies title VOB vob (from 1) of title_set into VTS_nn_v.VOB. Returns 0
// when done or when the inventory shows the VOB (or VOB 1) as empty; 1 after
// a reported failure.
// Example: if (DVDCopyTileVobX(dvd, info, 1, 2, "/backup", "MOVIE")) return 1;
int DVDCopyTileVobX(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                    int vob, const char *targetdir, const char *title_name);
