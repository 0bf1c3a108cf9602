/*
 * Walks a plan's steps in order and turns the remove and write steps into jobs for the sink or the
 * engine. DVDRunPlan chooses by the step's action; the helpers fill a copy_job_t from the step and
 * pass it on with the caller's seams. One buffer, held by DVDRunPlan, is shared by the appended
 * ranges of the whole run. The first step that fails or refuses ends the run, so what comes after
 * it in the plan is not begun.
 */
#include "copy/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include "file_report.h"
#include "progress.h"

namespace {

// Append and the title domain are set just for a step without only_if_there, the case of a title
// backup's old VOB; otherwise open and domain keep their zero values.
copy_job_t remove_job(const plan_step_t &step, const char *targetdir, const char *title_name) {
    copy_job_t job{};
    job.targetdir = targetdir;
    job.title_name = title_name;
    job.file = step.file;
    if (!step.only_if_there) {
        job.open = target_open_t::append;
        job.domain = DVD_READ_TITLE_VOBS;
    }
    return job;
}

// 0 done or skipped, 1 after the sink's lines. A title backup's old VOB that
// the plan writes again is not taken away first: the sink replaces it whole.
int remove(const copy_seams_t &seams, const plan_t &plan, const plan_step_t &step,
           const char *targetdir, const char *title_name, bool say_removed) {
    const copy_job_t job = remove_job(step, targetdir, title_name);
    if (!step.only_if_there) {
        return plan_writes(plan, step.file) ? 0 : DVDRemoveStaleTarget(seams, job);
    }
    char targetname[PATH_BYTES];
    struct stat fileinfo;
    // lstat looks at the name itself, so a link that leads nowhere still counts as there and is
    // removed.
    if (try_compose_target_path(targetname, targetdir, title_name, step.file) != 0 ||
        lstat(targetname, &fileinfo) != 0) {
        return 0;
    }
    if (DVDRemoveStaleTarget(seams, job)) {
        return 1;
    }
    // Looked up again because the sink may return 0 for a name it left in place, such as a
    // directory.
    if (say_removed && lstat(targetname, &fileinfo) != 0) {
        say_file("Removed %s, which the DVD doesn't have\n", targetname);
    }
    return 0;
}

int write(disc_t *dvd, const copy_seams_t &seams, const plan_step_t &step, const char *targetdir,
          const char *title_name, chunk_buffer &appended) {
    if (step.medium != nullptr) {
        // The image: one target, every range read from the medium in turn.
        chunk_buffer buffer;
        copy_job_t job = plan_step_job(step, {}, targetdir, title_name);
        job.source = step.medium;
        job.ranges = &step.ranges;
        job.areas = &step.areas;
        return DVDCopyTarget(dvd, seams, job, buffer);
    }
    if (step.ranges.empty()) {
        chunk_buffer buffer;
        return DVDCopyTarget(dvd, seams, plan_step_job(step, {}, targetdir, title_name), buffer);
    }
    for (const block_range_t &range : step.ranges) {
        chunk_buffer own;
        // Appended ranges go on in the caller's buffer, which outlives this step; for other files
        // each range gets a new one.
        chunk_buffer &buffer = step.open == target_open_t::append ? appended : own;
        if (DVDCopyTarget(dvd, seams, plan_step_job(step, range, targetdir, title_name), buffer)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

copy_job_t plan_step_job(const plan_step_t &step, const block_range_t &range, const char *targetdir,
                         const char *title_name) {
    copy_job_t job{};
    job.targetdir = targetdir;
    job.title_name = title_name;
    job.file = step.file;
    job.open = step.open;
    job.domain = step.domain;
    job.target_bytes = step.size_bytes;
    // Without ranges the job's length is the step's size_bytes and range stays zeroed. With
    // ranges, range gives the part to copy, while target_bytes still tells the size of the whole
    // file. The image passes an empty range here, and write then sets its ranges itself.
    if (step.ranges.empty()) {
        job.size_bytes = step.size_bytes;
    } else {
        job.range = range;
    }
    return job;
}

int DVDRunPlan(disc_t *dvd, const copy_seams_t &seams, const plan_t &plan, const char *targetdir,
               const char *title_name) {
    const progress_run_t progress(seams.progress, plan_bytes(plan));
    chunk_buffer appended;
    for (const plan_step_t &step : plan.steps) {
        int failed = 0;
        switch (step.action) {
        case plan_action_t::say:
            std::fputs(step.text.c_str(), stderr);
            continue;
        case plan_action_t::refuse:
            std::fputs(step.text.c_str(), stderr);
            return 1;
        case plan_action_t::remove:
            // A plan of no write steps may come with no disc (tests).
            failed = remove(seams, plan, step, targetdir, title_name,
                            dvd != nullptr && dvd->settings.verbose >= 1);
            break;
        case plan_action_t::write:
            failed = write(dvd, seams, step, targetdir, title_name, appended);
            break;
        }
        if (failed != 0) {
            std::fputs(step.text.c_str(), stderr);
            return 1;
        }
    }
    return 0;
}
