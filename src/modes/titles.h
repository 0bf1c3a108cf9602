// -t X and -s/-e: one title, or a range of its chapters, written cell by cell.
#pragma once

#include "copy/engine.h"
#include "disc/disc.h"

// Backs up chapters 1 to the last of title titles (from 1).
// Returns 0 when the whole title was written, 1 otherwise (reported).
int DVDMirrorTitles(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                    const char *title_name, int titles);

// Backs up chapters start_chapter to end_chapter of title titles; titles 0
// picks the main title set's title with the most chapters.
// Returns 0 when the range was written, 1 otherwise (reported).
int DVDMirrorChapters(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int start_chapter, int end_chapter, int titles);
