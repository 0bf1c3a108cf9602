// The description of one target file of a backup (or of one run of blocks
// appended to it): what the engine copies, built from the inventory alone,
// without touching the disc or the target. The progress totals and the
// copies themselves come from the same descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/block_range.h"
#include "copy/medium_area.h"
#include "copy/target_name.h"
#include "file_report.h"
#include "path.h"

class copy_source_t; // copy_source.h

enum class target_open_t {
    replace, // the overwrite check, then an empty file (IFO, BUP, menu VOB, -M/-T/-F title VOBs)
    append,  // title backups: a run lands at target_offset_bytes, after the target's earlier runs
};

struct copy_job_t {
    const char *targetdir;  // borrowed; the target is <targetdir>/<title_name>/VIDEO_TS/<file>
    const char *title_name; // borrowed
    video_ts_file_t file;   // names the target and selects the kind's message texts
    target_open_t open;

    // The source, in title set file.title_set; for a range of the image, the
    // domain its area stands for (medium_area.h), which the observers tell.
    dvd_read_domain_t domain;
    // DVD_READ_INFO_FILE and DVD_READ_INFO_BACKUP_FILE are read whole as bytes:
    int64_t size_bytes;
    // DVD_READ_MENU_VOBS and DVD_READ_TITLE_VOBS give a run of blocks; for
    // the others only range.target_offset_bytes counts (0).
    block_range_t range;

    int64_t target_bytes; // what the target holds once all its runs are written

    // The image (file.kind image): the blocks of *ranges (blocks of the whole
    // medium, each landing at its own block of the target) read in order
    // from *source instead of a libdvdread domain, (*areas)[k] what range k
    // holds. All three borrowed; null for every other target.
    copy_source_t *source = nullptr;
    const std::vector<block_range_t> *ranges = nullptr;
    const std::vector<area_kind_t> *areas = nullptr;
};

// The bytes a job puts into its target.
inline int64_t job_bytes(const copy_job_t &job) {
    if (job.source != nullptr)
        return job.target_bytes;
    if (job.domain == DVD_READ_INFO_FILE || job.domain == DVD_READ_INFO_BACKUP_FILE) {
        return job.size_bytes;
    }
    return job.range.bytes();
}

// A job while the engine copies it: the description and its composed path.
// What the seams see.
struct copy_target_t {
    const copy_job_t &job;
    const char *targetname; // <targetdir>/<title_name>/VIDEO_TS/<file>
    // Where the seams note a read or write that failed (file_report.h), for
    // the run's last lines; null: not noted. A reader notes the byte of its
    // source domain with an empty path, and the engine names the disc's file.
    file_failure_t *failure = nullptr;
};
