/*
 * Decides from the inventory whether a title set's IFO and BUP can be copied, and turns the answer
 * into plan steps. DVDDescribeInfoFile makes the decision for one file, and the planner maps it to
 * a write step, a refusal or nothing. DVDCopyIfoBup runs that same plan, so a planned and a direct
 * copy follow the same rules.
 */
#include "copy/ifo_copy.h"

#include "copy/copy_texts.h"
#include "copy/runner.h"

namespace {

// One of the two files: false after a refusal; absent set when there is
// nothing to copy.
bool plan_info_file(plan_t &plan, const title_set_info_t *title_set_info, int title_set,
                    video_ts_kind_t which, bool &absent) {
    copy_job_t job{};
    absent = false;
    switch (DVDDescribeInfoFile(title_set_info, title_set, which, job)) {
    case info_plan_t::no_title_set:
        // The empty text makes the runner end with 1 without printing anything.
        plan_refuse(plan, "");
        return false;
    case info_plan_t::absent:
        absent = true;
        return true;
    case info_plan_t::bad_size:
        plan_refuse(plan, invalid_size_text({which, title_set, 0}));
        return false;
    case info_plan_t::copy:
        break;
    }
    plan_write_bytes(plan, job.file, job.domain, job.size_bytes);
    return true;
}

} // namespace

info_plan_t DVDDescribeInfoFile(const title_set_info_t *title_set_info, int title_set,
                                video_ts_kind_t which, copy_job_t &job) {
    // Has to come first, because title_set indexes the array below.
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return info_plan_t::no_title_set;
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    const int32_t size_bytes = which == video_ts_kind_t::ifo ? files.size_ifo : files.size_bup;
    // No BUP is copied after an absent IFO.
    if (files.size_ifo == 0 || size_bytes == 0) {
        return info_plan_t::absent;
    }
    // With 2048-byte blocks, 12288 bytes are 6 blocks and pass, while 12289 are refused.
    if (!whole_blocks(size_bytes)) {
        return info_plan_t::bad_size;
    }
    job = copy_job_t{};
    job.file = {which, title_set, 0};
    job.open = target_open_t::replace;
    job.domain = which == video_ts_kind_t::ifo ? DVD_READ_INFO_FILE : DVD_READ_INFO_BACKUP_FILE;
    job.size_bytes = size_bytes;
    job.target_bytes = size_bytes;
    return info_plan_t::copy;
}

bool DVDPlanIfoBup(plan_t &plan, const title_set_info_t *title_set_info, int title_set) {
    bool absent = false;
    if (!plan_info_file(plan, title_set_info, title_set, video_ts_kind_t::ifo, absent)) {
        return false;
    }
    if (absent) {
        return true;
    }
    // A BUP of size 0 after a good IFO still returns true, leaving just the IFO's step.
    return plan_info_file(plan, title_set_info, title_set, video_ts_kind_t::bup, absent);
}

int DVDCopyIfoBup(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                  int title_set, const char *targetdir, const char *title_name) {
    plan_t plan;
    // The result can be dropped because a refusal is itself a step, on which the runner returns 1.
    // If only the BUP has a bad size, the IFO's step stands before the refusal and is still
    // copied.
    DVDPlanIfoBup(plan, title_set_info, title_set);
    return DVDRunPlan(dvd, seams, plan, targetdir, title_name);
}
