// The description of one target file of a backup (or of one run of blocks
// appended to it): what the engine copies, built from the inventory alone,
// without touching the disc or the target. The progress totals and the
// copies themselves come from the same descriptions.
#pragma once

#include <cstdint>

#include <dvdread/dvd_reader.h>

#include "copy/target_name.h"
#include "path.h"

enum class target_open_t {
    replace, // the overwrite check, then an empty file (IFO, BUP, menu VOB, -M/-T/-F title VOBs)
    append,  // title backups: a run lands at target_offset_bytes, after the target's earlier runs
};

struct copy_job_t {
    const char *targetdir;  // borrowed; the target is <targetdir>/<title_name>/VIDEO_TS/<file>
    const char *title_name; // borrowed
    video_ts_file_t file;   // names the target and selects the kind's message texts
    target_open_t open;

    dvd_read_domain_t domain; // the source, in title set file.title_set
    // DVD_READ_INFO_FILE and DVD_READ_INFO_BACKUP_FILE are read whole as bytes:
    int64_t size_bytes;
    // DVD_READ_MENU_VOBS and DVD_READ_TITLE_VOBS give a run of blocks:
    int first_block; // of the domain
    int blocks;      // 0 still opens (and so creates) the target

    int64_t target_offset_bytes; // where the first byte lands in the target; 0 unless appended
    int64_t target_bytes;        // what the target holds once all its runs are written
};

// A job copying blocks first_block .. first_block + blocks - 1 of domain (the
// menu or title VOBs of title set title_set) into the target VOB vob, opened as
// open; target_bytes and target_offset_bytes are left 0 for the caller.
// Example: vob_run_job(1, 2, DVD_READ_TITLE_VOBS, 0, 512, open, "/tmp", "X")
inline copy_job_t vob_run_job(int title_set, int vob, dvd_read_domain_t domain, int first_block,
                              int blocks, target_open_t open, const char *targetdir,
                              const char *title_name) {
    copy_job_t job{};
    job.targetdir = targetdir;
    job.title_name = title_name;
    job.file = {video_ts_kind_t::vob, title_set, vob};
    job.open = open;
    job.domain = domain;
    job.first_block = first_block;
    job.blocks = blocks;
    return job;
}

// The bytes a job puts into its target.
inline int64_t job_bytes(const copy_job_t &job) {
    if (job.domain == DVD_READ_INFO_FILE || job.domain == DVD_READ_INFO_BACKUP_FILE) {
        return job.size_bytes;
    }
    return static_cast<int64_t>(job.blocks) * DVD_VIDEO_LB_LEN;
}

// A job while the engine copies it: the description and its composed path.
// What the seams see.
struct copy_target_t {
    const copy_job_t &job;
    const char *targetname; // <targetdir>/<title_name>/VIDEO_TS/<file>
};
