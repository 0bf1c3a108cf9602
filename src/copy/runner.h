// The one runner: carries out any plan (plan.h) through the engine, with the
// seams the caller chose.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/engine.h"
#include "copy/plan.h"

// Carries out plan's steps in order into <targetdir>/<title_name>/VIDEO_TS,
// inside one progress run of plan_bytes(plan) on seams.progress:
//   remove: when only_if_there, a name that is not there (or too long for a
//     path) is skipped, and at -v 1 a name the sink took away gives
//     "Removed %s, which the DVD doesn't have"; else the sink gets every name
//     that no write step of the plan writes (one it writes, it replaces);
//   write: the engine copies the file whole, or each range in turn (one
//     buffer for all appended ranges, a new one for each other file); the
//     image (a step with its medium) as one target of all its ranges;
//   say: the text, and on; refuse: the text, and the run ends with 1.
// A failed step ends the run with 1 after the engine's or the sink's lines and
// the step's text. Returns 0 when every step was carried out.
// Example: if (DVDRunPlan(dvd, seams, DVDPlanMirror(dvd), "/backup", "MOVIE")) ...
int DVDRunPlan(disc_t *dvd, const copy_seams_t &seams, const plan_t &plan, const char *targetdir,
               const char *title_name);

// The copy job of range of write step step (the whole file when it reads bytes).
copy_job_t plan_step_job(const plan_step_t &step, const block_range_t &range, const char *targetdir,
                         const char *title_name);
