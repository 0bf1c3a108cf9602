// Whole-file backups: the whole disc, one title set, and their building blocks.
#pragma once

#include <cstdint>

#include <dvdread/dvd_reader.h>

#include "copy/engine.h"
#include "inventory/file_set.h"

// Each returns 0 when every file was copied, 1 when a step failed (reported);
// every copy goes through seams.

// -M: the video manager's files, then every title set's.
int DVDMirror(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
              const char *title_name);

// -T X: title set X's files; X = 0 the video manager's.
int DVDMirrorTitleSet(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int title_set);

// VIDEO_TS.IFO, VIDEO_TS.BUP and VIDEO_TS.VOB where present. Borrows the inventory.
int DVDMirrorVMG(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                 const char *targetdir, const char *title_name);

// IFO, BUP, menu VOB and title VOBs of title set n. Borrows the inventory.
int DVDMirrorTitleX(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                    int title_set, const char *targetdir, const char *title_name);

// The bytes that DVDMirrorVMG (title_set 0) or DVDMirrorTitleX copies, from
// the copiers' own descriptions of the inventory's files; a file the copiers
// refuse or skip counts 0, and so does a title set outside the inventory.
// For the progress line's whole run.
// Example: int64_t bytes = DVDCountTitleSetBytes(info.get(), 1);
int64_t DVDCountTitleSetBytes(const title_set_info_t *title_set_info, int title_set);
