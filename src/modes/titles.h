// -t X and -s/-e: one title, or a range of its chapters, written cell by cell.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/engine.h"
#include "copy/plan.h"

// The planners. Chapters start_chapter to end_chapter of title titles (from
// 1); titles 0 picks the main title set's title with the most chapters, and
// says so as the plan is made ("No title specified for chapter extraction,
// will try to figure out main feature title"). A range past the title's
// chapters is cut, with the "Turncated ..." lines as its first steps. Then
// DVDPlanCells's steps for the range's cells.
// Example: const plan_t plan = DVDPlanChapters(dvd, 1, 3, 2);
plan_t DVDPlanChapters(disc_t *dvd, int start_chapter, int end_chapter, int titles);

// The title that chapters of title titles come from: titles itself, or for 0
// the one DVDPlanChapters picks (0 when it finds none). Writes nothing.
// Example: std::printf("in title %d", DVDChapterTitle(dvd, 0));
int DVDChapterTitle(disc_t *dvd, int titles);

// Chapters 1 to the last of title titles.
plan_t DVDPlanTitles(disc_t *dvd, int titles);

// Plan and run: each returns 0 when the title or the range was written, 1
// otherwise (reported).
int DVDMirrorTitles(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                    const char *title_name, int titles);
int DVDMirrorChapters(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int start_chapter, int end_chapter, int titles);
