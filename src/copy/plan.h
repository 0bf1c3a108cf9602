// What a backup will do, in order, before it does it: each stale name to
// remove, each target file to write (its name, its size once the run ends
// well, where its bytes come from), and what the mode says on the way,
// including the refusal that ends it. A mode's planner builds it from the
// inventories alone, reading no VOB block and writing nothing; one runner
// (runner.h) carries it out, and --dry-run prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/block_range.h"
#include "copy/copy_job.h"
#include "copy/copy_source.h"
#include "copy/medium_area.h"
#include "copy/target_name.h"

enum class plan_action_t {
    remove, // take away what an earlier backup left under file's name
    write,  // write file from the disc
    say,    // text goes to standard error, and the run goes on
    refuse, // text goes to standard error, and the run ends there with 1
};

struct plan_step_t {
    plan_action_t action = plan_action_t::say;
    video_ts_file_t file{}; // remove, write

    // remove: true for a whole-file backup, which looks the name up first and,
    // at -v 1, names what it removed; false for a title backup, which hands
    // every name to the sink.
    bool only_if_there = false;

    // write: the source is the domain of title set file.title_set, read whole
    // as bytes (DVD_READ_INFO_FILE, DVD_READ_INFO_BACKUP_FILE) or as ranges of
    // blocks (DVD_READ_MENU_VOBS, DVD_READ_TITLE_VOBS), written in order.
    dvd_read_domain_t domain = DVD_READ_INFO_FILE;
    target_open_t open = target_open_t::replace; // append: every range is appended
    int64_t size_bytes = 0;                      // the target once the run ends well
    std::vector<block_range_t> ranges;
    // write of the image (file.kind image): the ranges are blocks of the
    // whole medium (first_block counted from its start, each landing at its
    // own block of the image), read in the order given; areas[k] is what
    // range k holds (where it lies in a VOB, what a rescue only probes).
    // Empty for every other step.
    std::vector<area_kind_t> areas;
    // The image's source, the medium (borrowed): set by whoever opened it
    // before the runner carries the step out; the planner leaves it null.
    copy_source_t *medium = nullptr;

    // say, refuse: the lines; remove, write: the lines said after the step
    // failed (after the engine's or the sink's own).
    std::string text;

    bool operator==(const plan_step_t &) const = default;
};

struct plan_t {
    std::vector<plan_step_t> steps;
    bool operator==(const plan_t &) const = default;
};

// printf into a std::string: the planners' texts are the fixed message texts.
std::string plan_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

void plan_say(plan_t &plan, std::string text);
void plan_refuse(plan_t &plan, std::string text);
void plan_remove(plan_t &plan, const video_ts_file_t &file, bool only_if_there);

// A whole IFO or BUP: size_bytes read as bytes from domain.
void plan_write_bytes(plan_t &plan, const video_ts_file_t &file, dvd_read_domain_t domain,
                      int64_t size_bytes);

// A whole VOB, replaced: range.blocks blocks from range.first_block.
void plan_write_blocks(plan_t &plan, const video_ts_file_t &file, dvd_read_domain_t domain,
                       const block_range_t &range);

// The image of the whole medium: file (kind image) of size_bytes, from the
// medium's areas in the order given.
// Example: plan_write_medium(plan, {video_ts_kind_t::image, 0, 0}, bytes, areas);
void plan_write_medium(plan_t &plan, const video_ts_file_t &file, int64_t size_bytes,
                       const std::vector<block_range_t> &ranges,
                       const std::vector<area_kind_t> &areas);

// One more range appended to a title backup's VOB file (of title VOBs) that
// holds size_bytes once all its ranges are written: the last step when it
// writes the same file, else a new step.
void plan_append_range(plan_t &plan, const video_ts_file_t &file, const block_range_t &range,
                       int64_t size_bytes);

// After a step from from_step on fails, or with a refusal among them, lines
// are said too (a mode's "Mirror of Title set 2 faild").
// Example: const std::size_t from = plan.steps.size(); ...; plan_fail_with(plan, from, "...\n");
void plan_fail_with(plan_t &plan, std::size_t from_step, const std::string &lines);

// True when a write step of plan writes file.
bool plan_writes(const plan_t &plan, const video_ts_file_t &file);

// The bytes the write steps copy: the progress line's whole run.
int64_t plan_bytes(const plan_t &plan);
