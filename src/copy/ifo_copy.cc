#include "copy/ifo_copy.h"

#include <cstdio>

#include "copy/engine.h"

namespace {

void say_invalid_size(video_ts_kind_t which, int title_set) {
    if (which == video_ts_kind_t::ifo) {
        std::fprintf(stderr, "The IFO of title set %d doesn't have a valid DVD size\n", title_set);
    } else {
        std::fprintf(stderr, "The BUP of title set %d doesn't have a valid DVD size\n", title_set);
    }
}

// One of the two files: 0 done or absent, 1 after its failure; absent set
// when there was nothing to copy.
int copy_info_file(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                   int title_set, video_ts_kind_t which, const char *targetdir,
                   const char *title_name, bool &absent) {
    copy_job_t job{};
    absent = false;
    switch (DVDDescribeInfoFile(title_set_info, title_set, which, targetdir, title_name, job)) {
    case info_plan_t::no_title_set:
        return 1;
    case info_plan_t::absent:
        absent = true;
        return 0;
    case info_plan_t::bad_size:
        say_invalid_size(which, title_set);
        return 1;
    case info_plan_t::copy:
        break;
    }
    chunk_buffer buffer;
    return DVDCopyTarget(dvd, seams, job, buffer);
}

} // namespace

info_plan_t DVDDescribeInfoFile(const title_set_info_t *title_set_info, int title_set,
                                video_ts_kind_t which, const char *targetdir,
                                const char *title_name, copy_job_t &job) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return info_plan_t::no_title_set;
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    const int32_t size_bytes = which == video_ts_kind_t::ifo ? files.size_ifo : files.size_bup;
    // No BUP is copied after an absent IFO.
    if (files.size_ifo == 0 || size_bytes == 0) {
        return info_plan_t::absent;
    }
    if (!whole_blocks(size_bytes)) {
        return info_plan_t::bad_size;
    }
    job = copy_job_t{};
    job.targetdir = targetdir;
    job.title_name = title_name;
    job.file = {which, title_set, 0};
    job.open = target_open_t::replace;
    job.domain = which == video_ts_kind_t::ifo ? DVD_READ_INFO_FILE : DVD_READ_INFO_BACKUP_FILE;
    job.size_bytes = size_bytes;
    job.target_bytes = size_bytes;
    return info_plan_t::copy;
}

int DVDCopyIfoBup(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                  int title_set, const char *targetdir, const char *title_name) {
    bool absent = false;
    if (copy_info_file(dvd, seams, title_set_info, title_set, video_ts_kind_t::ifo, targetdir,
                       title_name, absent) != 0) {
        return 1;
    }
    if (absent) {
        return 0;
    }
    return copy_info_file(dvd, seams, title_set_info, title_set, video_ts_kind_t::bup, targetdir,
                          title_name, absent);
}
