#include "modes/mirror.h"

#include <algorithm>

#include "copy/ifo_copy.h"
#include "copy/runner.h"
#include "copy/vob_copy.h"
#include "handles.h"
#include "inventory/limits.h"

namespace {

// The title VOBs tried: 1 to this, the VOBs before a gap.
int title_vobs_tried(const title_set_t &files) {
    return files.missing_vob != 0 ? std::min(files.number_of_vob_files, files.missing_vob - 1)
                                  : files.number_of_vob_files;
}

// Before a title set is written: the names of its files that an earlier
// backup left and the disc doesn't have, so that the backup holds the
// disc's files and no others. The IFO and BUP are always on the disc (the
// inventory needs both); a title VOB after a gap may be too, so with a gap
// no title VOB name is touched.
void plan_stale_files(plan_t &plan, const title_set_t &files, int title_set) {
    if (files.size_menu == 0) {
        plan_remove(plan, {video_ts_kind_t::vob, title_set, 0}, true);
    }
    if (title_set == 0 || files.missing_vob != 0) {
        return;
    }
    for (int vob = files.number_of_vob_files + 1; vob <= MAX_TARGET_VOBS; ++vob) {
        plan_remove(plan, {video_ts_kind_t::vob, title_set, vob}, true);
    }
}

// The inventory's steps: a refusal without a line when it can't be read.
title_set_info_ptr file_set_or_refuse(disc_t *dvd, plan_t &plan) {
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        plan_refuse(plan, "");
    }
    return title_set_info;
}

} // namespace

bool DVDPlanTitleSetFiles(plan_t &plan, const title_set_info_t &title_set_info, int title_set) {
    if (!title_set_on_disc(title_set_info, title_set)) {
        plan_refuse(plan, "");
        return false;
    }
    const title_set_t &files = title_set_info.title_set[title_set];
    plan_stale_files(plan, files, title_set);
    if (!DVDPlanIfoBup(plan, &title_set_info, title_set) ||
        !DVDPlanMenu(plan, &title_set_info, title_set)) {
        return false;
    }
    if (title_set == 0) {
        return true;
    }
    for (int vob = 1; vob <= title_vobs_tried(files); ++vob) {
        if (!DVDPlanTitleVob(plan, &title_set_info, title_set, vob)) {
            return false;
        }
    }
    // What was copied before the gap stays; a title set with a hole is no
    // backup, whatever the VOBs after it hold.
    if (files.missing_vob != 0) {
        plan_refuse(plan, plan_text("Title VOB VTS_%02d_%d.VOB is missing or empty on the DVD, so "
                                    "title set %d can't be copied whole\n",
                                    title_set, files.missing_vob, title_set));
        return false;
    }
    return true;
}

plan_t DVDPlanMirrorOf(const title_set_info_t &title_set_info) {
    plan_t plan;
    const bool vmg_whole = DVDPlanTitleSetFiles(plan, title_set_info, 0);
    plan_fail_with(plan, 0, "Mirror of VMG faild\n");
    if (!vmg_whole) {
        return plan;
    }
    for (int i = 1; i <= title_set_info.number_of_title_sets; ++i) {
        const std::size_t from = plan.steps.size();
        const bool whole = DVDPlanTitleSetFiles(plan, title_set_info, i);
        plan_fail_with(plan, from, plan_text("Mirror of Title set %d faild\n", i));
        if (!whole) {
            break;
        }
    }
    return plan;
}

plan_t DVDPlanMirror(disc_t *dvd) {
    plan_t plan;
    const title_set_info_ptr title_set_info = file_set_or_refuse(dvd, plan);
    return title_set_info ? DVDPlanMirrorOf(*title_set_info) : plan;
}

plan_t DVDPlanTitleSetOf(const title_set_info_t &title_set_info, int title_set) {
    plan_t plan;
    if (!title_set_on_disc(title_set_info, title_set)) {
        plan_refuse(plan,
                    plan_text("Can't copy title_set %d there is only %d title_sets present on "
                              "this DVD\n",
                              title_set, title_set_info.number_of_title_sets));
        return plan;
    }
    DVDPlanTitleSetFiles(plan, title_set_info, title_set);
    plan_fail_with(plan, 0,
                   title_set == 0 ? std::string("Mirror of Title set 0 (VMG) faild\n")
                                  : plan_text("Mirror of Title set %d faild\n", title_set));
    return plan;
}

plan_t DVDPlanTitleSet(disc_t *dvd, int title_set) {
    plan_t plan;
    const title_set_info_ptr title_set_info = file_set_or_refuse(dvd, plan);
    return title_set_info ? DVDPlanTitleSetOf(*title_set_info, title_set) : plan;
}

int DVDMirror(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
              const char *title_name) {
    return DVDRunPlan(dvd, seams, DVDPlanMirror(dvd), targetdir, title_name);
}

int DVDMirrorTitleSet(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int title_set) {
    return DVDRunPlan(dvd, seams, DVDPlanTitleSet(dvd, title_set), targetdir, title_name);
}
