/*
 * Decides from the inventory's sizes whether a menu or title VOB can be copied, and turns the
 * answer into plan steps. The describe functions only read the inventory and return a verdict,
 * with a job when it is copy. The plan functions map that verdict to a write, a line or a refusal,
 * and the copy functions run the resulting plan. Sizes are held in bytes, while jobs count in
 * blocks of DVD_VIDEO_LB_LEN.
 */
#include "copy/vob_copy.h"

#include <cstdint>
#include <cstdio>

#include "copy/copy_texts.h"
#include "copy/runner.h"

namespace {

copy_job_t vob_job(int title_set, int vob, dvd_read_domain_t domain, int first_block, int blocks) {
    copy_job_t job{};
    job.file = {video_ts_kind_t::vob, title_set, vob};
    job.open = target_open_t::replace;
    job.domain = domain;
    job.range = {first_block, blocks, 0};
    // The run starts at target offset 0 and is the whole file, so the target's size is the run's
    // own.
    job.target_bytes = job.range.bytes();
    return job;
}

} // namespace

vob_description_t DVDDescribeMenu(const title_set_info_t *title_set_info, int title_set) {
    // Has to come first: title_set indexes the array below.
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return {vob_plan_t::no_title_set, 0, {}};
    }
    const int32_t size_menu = title_set_info->title_set[title_set].size_menu;
    if (size_menu == 0) {
        return {vob_plan_t::empty, 0, {}};
    }
    if (!whole_blocks(size_menu)) {
        return {vob_plan_t::bad_size, 0, {}};
    }
    // The menu is read from the start of its own domain, so its first block is 0; a size of 20480
    // bytes gives 10 blocks of 2048.
    return {vob_plan_t::copy, 0,
            vob_job(title_set, 0, DVD_READ_MENU_VOBS, 0, size_menu / DVD_VIDEO_LB_LEN)};
}

// The order of the checks picks the verdict when several apply: an empty VOB 1 wins over an empty
// vob, and title set 0 gets video_manager only after its count and sizes have passed.
vob_description_t DVDDescribeTitleVob(const title_set_info_t *title_set_info, int title_set,
                                      int vob) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return {vob_plan_t::no_title_set, 0, {}};
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    // A VOB number outside the size table is refused like one past the count.
    if (files.number_of_vob_files < vob || vob < 1 || vob > TITLE_VOB_SLOTS) {
        return {vob_plan_t::no_such_vob, 0, {}};
    }
    if (files.size_vob[0] == 0) {
        return {vob_plan_t::first_vob_empty, 0, {}};
    }
    const int32_t size_vob = files.size_vob[vob - 1];
    if (size_vob == 0) {
        return {vob_plan_t::empty, 0, {}};
    }
    if (!whole_blocks(size_vob)) {
        return {vob_plan_t::bad_size, vob, {}};
    }
    if (title_set == 0) {
        return {vob_plan_t::video_manager, 0, {}};
    }
    // At most nine earlier VOBs of under 2^20 blocks each: the sum fits an int.
    int offset_blocks = 0;
    // The title VOBs of a set are read as one run of blocks, so a VOB starts where the earlier
    // ones end: with 1000 and 500 blocks before it, VOB 3 starts at block 1500. A bad size among
    // them leaves that start unknown, so the copy is refused under the number of the earlier VOB.
    for (int i = 0; i < vob - 1; ++i) {
        if (!whole_blocks(files.size_vob[i])) {
            return {vob_plan_t::bad_size, i + 1, {}};
        }
        // Divided before adding, since two VOBs of 1 GiB would already overflow an int if summed
        // in bytes.
        offset_blocks += files.size_vob[i] / DVD_VIDEO_LB_LEN;
    }
    return {
        vob_plan_t::copy, 0,
        vob_job(title_set, vob, DVD_READ_TITLE_VOBS, offset_blocks, size_vob / DVD_VIDEO_LB_LEN)};
}

bool DVDPlanMenu(plan_t &plan, const title_set_info_t *title_set_info, int title_set) {
    const vob_description_t menu = DVDDescribeMenu(title_set_info, title_set);
    switch (menu.plan) {
    case vob_plan_t::copy:
        plan_write_blocks(plan, menu.job.file, menu.job.domain, menu.job.range);
        return true;
    // A title set without a menu is normal: no step is added and planning goes on.
    case vob_plan_t::empty:
        return true;
    case vob_plan_t::bad_size:
        plan_refuse(plan, invalid_size_text({video_ts_kind_t::vob, title_set, 0}));
        return false;
    case vob_plan_t::no_title_set:
    // DVDDescribeMenu does not return this verdict or the two after it; they are listed so that
    // the switch names every enumerator.
    case vob_plan_t::no_such_vob:
    case vob_plan_t::first_vob_empty:
    case vob_plan_t::video_manager:
        break;
    }
    plan_refuse(plan, "");
    return false;
}

bool DVDPlanTitleVob(plan_t &plan, const title_set_info_t *title_set_info, int title_set, int vob) {
    const vob_description_t title_vob = DVDDescribeTitleVob(title_set_info, title_set, vob);
    switch (title_vob.plan) {
    case vob_plan_t::copy:
        plan_write_blocks(plan, title_vob.job.file, title_vob.job.domain, title_vob.job.range);
        return true;
    case vob_plan_t::no_title_set:
        plan_refuse(plan, "Faild num title test\n");
        return false;
    case vob_plan_t::no_such_vob:
        plan_refuse(plan, "Faild vob test\n");
        return false;
    // An empty VOB is no failure: this case and the next add a line and return true, so the caller
    // can go on planning.
    case vob_plan_t::first_vob_empty:
        plan_say(plan, "Faild vob 1 size test\n");
        return true;
    case vob_plan_t::empty:
        plan_say(plan, plan_text("Faild vob %d test\n", vob));
        return true;
    case vob_plan_t::bad_size:
        // Names bad_vob, not vob: asked for VOB 3 when VOB 1 has the bad size, the text is about
        // VOB 1.
        plan_refuse(plan, invalid_size_text({video_ts_kind_t::vob, title_set, title_vob.bad_vob}));
        return false;
    case vob_plan_t::video_manager:
        plan_refuse(plan, "Don't try to copy a Title VOB from the VMG domain there aren't any\n");
        return false;
    }
    plan_refuse(plan, "");
    return false;
}

int DVDCopyMenu(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                int title_set, const char *targetdir, const char *title_name) {
    plan_t plan;
    // The returned bool can be dropped, because a refusal is already in the plan that is run next.
    DVDPlanMenu(plan, title_set_info, title_set);
    return DVDRunPlan(dvd, seams, plan, targetdir, title_name);
}

int DVDCopyTileVobX(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                    int title_set, int vob, const char *targetdir, const char *title_name) {
    plan_t plan;
    DVDPlanTitleVob(plan, title_set_info, title_set, vob);
    return DVDRunPlan(dvd, seams, plan, targetdir, title_name);
}
