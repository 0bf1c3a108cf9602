// Whole-file backups: the whole disc and one title set.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/engine.h"
#include "copy/plan.h"
#include "inventory/file_set.h"

// The planners: what -M and -T X write and remove, from the inventory
// alone. A disc whose inventory can't be read is a refusal without a line of
// the mode's (the inventory said why). Every step of a title set's files
// that fails, and a refusal among them, ends with the mode's line for it:
// "Mirror of VMG faild" or "Mirror of Title set %d faild" (-M), "Mirror of
// Title set 0 (VMG) faild" or "Mirror of Title set %d faild" (-T).

// -M: the video manager's files, then every title set's.
// Example: const plan_t plan = DVDPlanMirror(dvd);
plan_t DVDPlanMirror(disc_t *dvd);
plan_t DVDPlanMirrorOf(const title_set_info_t &title_set_info);

// -T X: title set X's files; X = 0 the video manager's. A title set the disc
// doesn't have: "Can't copy title_set %d there is only %d title_sets present
// on this DVD".
plan_t DVDPlanTitleSet(disc_t *dvd, int title_set);
plan_t DVDPlanTitleSetOf(const title_set_info_t &title_set_info, int title_set);

// The steps of one title set's files (0 the video manager's), added to plan:
// first the names of an earlier backup that the disc doesn't have, then the
// IFO, BUP, menu VOB and title VOBs; a title set with a gap in its title VOBs
// is refused after the VOBs before the gap. Returns false when it added a
// refusal. Borrows the inventory.
bool DVDPlanTitleSetFiles(plan_t &plan, const title_set_info_t &title_set_info, int title_set);

// Plan and run: each returns 0 when every file was copied, 1 when a step
// failed (reported).
int DVDMirror(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
              const char *title_name);
int DVDMirrorTitleSet(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int title_set);
