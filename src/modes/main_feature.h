// -F: the title set chosen as the main feature, and nothing else.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/engine.h"
#include "copy/plan.h"

// The planner: the main title set's files as -T would write them, each
// failure ending with "Mirror of main featur file which is title set %d
// faild". No main title set (or an inventory that can't be read): "Guess work
// of main feature film faild".
plan_t DVDPlanMainFeature(disc_t *dvd);

// Plan and run. Returns 0 when the main title set was copied completely, 1
// otherwise (reported).
int DVDMirrorMainFeature(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                         const char *title_name);
