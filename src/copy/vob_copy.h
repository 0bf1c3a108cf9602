// Block copies of menu VOBs and title VOBs, in chunks of 512 blocks.
#pragma once

#include <dvdread/dvd_reader.h>

#include "copy/copy_job.h"
#include "copy/engine.h"
#include "copy/plan.h"
#include "inventory/file_set.h"

// Copies the menu VOB of title_set (VIDEO_TS.VOB for 0, VTS_nn_0.VOB else).
// Returns 0 when done or when there is no menu VOB; 1 after a reported
// failure, or silently for a title set past the inventory.
// Example: if (DVDCopyMenu(dvd, seams, info, 0, "/backup", "MOVIE")) return 1;
int DVDCopyMenu(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                int title_set, const char *targetdir, const char *title_name);

// Copies title VOB vob (from 1) of title_set into VTS_nn_v.VOB. Returns 0
// when done or when the inventory shows the VOB (or VOB 1) as empty; 1 after
// a reported failure.
// Example: if (DVDCopyTileVobX(dvd, seams, info, 1, 2, "/backup", "MOVIE")) return 1;
int DVDCopyTileVobX(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                    int title_set, int vob, const char *targetdir, const char *title_name);

enum class vob_plan_t {
    copy,            // job describes the VOB
    no_title_set,    // title_set is past the inventory
    no_such_vob,     // vob outside 1 to the title set's count (title VOBs)
    first_vob_empty, // title VOB 1 has size 0: no title VOB is copied
    empty,           // the VOB has size 0 (for the menu: there is none)
    bad_size,        // VOB bad_vob (0 the menu) is no whole number of blocks
    video_manager,   // a title VOB of title set 0
};

struct vob_description_t {
    vob_plan_t plan;
    int bad_vob;    // for bad_size
    copy_job_t job; // for copy
};

// What DVDCopyMenu does with the menu VOB of title_set, from the inventory alone.
vob_description_t DVDDescribeMenu(const title_set_info_t *title_set_info, int title_set);

// What DVDCopyTileVobX does with title VOB vob of title_set, from the
// inventory alone; the job's run starts after the blocks of the VOBs before it.
// Example: DVDDescribeTitleVob(info, 1, 2).job.range.first_block
vob_description_t DVDDescribeTitleVob(const title_set_info_t *title_set_info, int title_set,
                                      int vob);

// The steps of DVDCopyMenu, added to plan: the menu VOB's write, nothing
// when there is none, or a refusal (with "The Menu VOB of title set %d
// doesn't have a valid DVD size" for a bad size). Returns false when it
// added a refusal.
bool DVDPlanMenu(plan_t &plan, const title_set_info_t *title_set_info, int title_set);

// The steps of DVDCopyTileVobX, added to plan: the title VOB's write, a line
// for an empty VOB ("Faild vob 1 size test", "Faild vob %d test") after
// which the run goes on, or a refusal with its line. Returns false when it
// added a refusal.
bool DVDPlanTitleVob(plan_t &plan, const title_set_info_t *title_set_info, int title_set, int vob);
