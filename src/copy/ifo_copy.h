// Whole-file copy of a title set's IFO and BUP.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/copy_job.h"
#include "copy/engine.h"
#include "copy/plan.h"
#include "inventory/file_set.h"

// Copies the IFO, then the BUP of title_set (0 = video manager) into
// <targetdir>/<title_name>/VIDEO_TS. Returns 0 when done, also when the IFO
// size is 0 (nothing copied); 1 after a reported failure, or silently for a
// title set past the inventory.
// Example: if (DVDCopyIfoBup(dvd, seams, info, 3, "/backup", "MOVIE")) return 1;
int DVDCopyIfoBup(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                  int title_set, const char *targetdir, const char *title_name);

enum class info_plan_t {
    copy,         // job describes the file
    absent,       // nothing to copy: a size of 0, or a BUP whose IFO has size 0
    bad_size,     // no whole number of blocks
    no_title_set, // title_set is past the inventory
};

// What DVDCopyIfoBup does with the IFO (which ifo) or the BUP (which bup) of
// title_set, from the inventory alone; job is filled for copy.
// Example: if (DVDDescribeInfoFile(info, 1, video_ts_kind_t::bup, job) == ...copy)
info_plan_t DVDDescribeInfoFile(const title_set_info_t *title_set_info, int title_set,
                                video_ts_kind_t which, copy_job_t &job);

// The steps of DVDCopyIfoBup, added to plan: write the IFO, then the BUP;
// nothing for an IFO of size 0; a refusal with "The IFO of title set %d
// doesn't have a valid DVD size" (or the BUP's) for a size that is no whole
// number of blocks, without a line for a title set past the inventory.
// Returns false when it added a refusal.
// Example: if (!DVDPlanIfoBup(plan, info, 1)) return plan;
bool DVDPlanIfoBup(plan_t &plan, const title_set_info_t *title_set_info, int title_set);
