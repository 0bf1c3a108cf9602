/*
 * Turns a list of cells into the appends that rebuild title VOBs, first as a description, then as
 * a plan, then as a run of that plan. DVDDescribeCells works from the inventory alone: it places
 * each cell, cuts it into runs and keeps a running byte count per target VOB, so each run knows
 * its offset before anything is written. DVDPlanCells puts the removal of old VOBs ahead of those
 * runs and stops at the first cell it must refuse. DVDWriteCells hands the plan to DVDRunPlan.
 */
#include "copy/cell_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "copy/copy_texts.h"
#include "copy/runner.h"
#include "copy/vob_copy.h"

namespace {

// targetdir, title_name and source stay null here. The null source matters: job_bytes then counts
// the range's blocks. The offset of 0 is a placeholder that DVDDescribeCells overwrites.
copy_job_t run_job(int title_set, int vob, int first_block, int blocks) {
    copy_job_t job{};
    job.file = {video_ts_kind_t::vob, title_set, vob};
    job.open = target_open_t::append;
    job.domain = DVD_READ_TITLE_VOBS;
    job.range = {first_block, blocks, 0};
    return job;
}

} // namespace

std::vector<cell_description_t> DVDDescribeCells(const title_set_t &files, int title_set,
                                                 const int *cell_start_sector,
                                                 const int *cell_end_sector, int length) {
    // A negative length gives an empty list; cast directly, it would become a huge size.
    std::vector<cell_description_t> cells(static_cast<std::size_t>(length < 0 ? 0 : length));
    std::map<int, int64_t> vob_bytes; // what each target VOB gets, by its number
    for (std::size_t f = 0; f < cells.size(); ++f) {
        cell_description_t &cell = cells[f];
        cell.where = locate_cell(files, cell_start_sector[f], cell_end_sector[f]);
        // A cell that can't be placed keeps its entry, without runs, so cells[f] still matches
        // cell_start_sector[f].
        if (cell.where.status != CELL_LOCATED) {
            continue;
        }
        const struct {
            int vob, first_block, blocks;
        } pieces[] = {
            {cell.where.vob, cell_start_sector[f], cell.where.first_run_blocks},
            {cell.where.vob + 1, cell.where.second_run_sector, cell.where.second_run_blocks},
        };
        for (const auto &piece : pieces) {
            // Only the second piece is dropped when empty.
            if (&piece != pieces && piece.blocks == 0) {
                break;
            }
            // A target VOB that is full goes on in the next name; an empty
            // run still creates its own.
            int vob = piece.vob;
            int first_block = piece.first_block;
            int left_blocks = piece.blocks;
            // The body runs once even for 0 blocks, which yields the empty run. Example: 600000
            // blocks for an empty VOB 1 give a run of 524288 there, then one of 75712 in VOB 2.
            do {
                // A VOB seen for the first time starts at 0 bytes. The lookup is repeated on each
                // pass because vob may have moved on.
                int64_t &bytes = vob_bytes[vob];
                const int64_t room_blocks = TARGET_VOB_LIMIT_BLOCKS - bytes / DVD_VIDEO_LB_LEN;
                const bool last_name = vob >= MAX_TARGET_VOBS;
                // The continue goes to the loop's condition, which holds because left_blocks is
                // above 0. The last name is exempt: with no name after it, it takes all that is
                // left, whatever its room.
                if (room_blocks <= 0 && left_blocks > 0 && !last_name) {
                    ++vob;
                    continue;
                }
                const int blocks =
                    last_name ? left_blocks
                              : static_cast<int>(std::min<int64_t>(left_blocks, room_blocks));
                copy_job_t run = run_job(title_set, vob, first_block, blocks);
                // The offset is taken before bytes grows, so the next run into this VOB starts
                // where this one ends.
                run.range.target_offset_bytes = bytes;
                bytes += job_bytes(run);
                cell.runs.push_back(run);
                first_block += blocks;
                left_blocks -= blocks;
            } while (left_blocks > 0);
        }
    }
    // A second pass, because later cells may still add to a VOB. Example: two cells of 100 blocks
    // in VOB 1 get offsets 0 and 204800, and both runs get target_bytes 409600.
    for (cell_description_t &cell : cells) {
        for (copy_job_t &run : cell.runs) {
            run.target_bytes = vob_bytes[run.file.vob];
        }
    }
    return cells;
}

bool DVDPlanCells(plan_t &plan, const int *cell_start_sector, const int *cell_end_sector,
                  int length, int titles, const title_set_info_t *title_set_info,
                  const titles_info_t *titles_info) {
    if (!title_on_disc(*titles_info, titles)) {
        plan_refuse(plan, "");
        return false;
    }
    // Titles count from 1. The check above must come first, as it guards this index; the next one
    // guards title_set_info->title_set below.
    const int title_set = titles_info->titles[titles - 1].title_set;
    if (!title_set_on_disc(*title_set_info, title_set)) {
        plan_refuse(plan, plan_text("Title %d lies in title set %d, which the DVD doesn't have\n",
                                    titles, title_set));
        return false;
    }
    // Removal precedes the ranges because they are appended, and would otherwise land behind the
    // blocks of an earlier backup.
    for (int vob = 1; vob <= MAX_TARGET_VOBS; ++vob) {
        plan_remove(plan, {video_ts_kind_t::vob, title_set, vob}, false);
    }
    const std::vector<cell_description_t> cells =
        DVDDescribeCells(title_set_info->title_set[title_set], title_set, cell_start_sector,
                         cell_end_sector, length);
    // Cells are checked in list order, so the runs of those before a refused cell are already in
    // the plan.
    for (std::size_t f = 0; f < cells.size(); ++f) {
        const cell_description_t &cell = cells[f];
        if (cell.where.status == CELL_BAD_VOB_SIZE) {
            plan_refuse(plan,
                        invalid_size_text({video_ts_kind_t::vob, title_set, cell.where.bad_vob}));
            return false;
        }
        if (title_set == 0) {
            plan_refuse(plan, "Don't try to copy chapters from the VMG domain there aren't any\n");
            return false;
        }
        if (cell.where.status == CELL_NOT_IN_VOBS) {
            plan_refuse(plan, plan_text("The cell starting at sector %d lies outside the title "
                                        "VOBs of title set %d\n",
                                        cell_start_sector[f], title_set));
            return false;
        }
        if (cell.where.status == CELL_PAST_VOBS) {
            plan_refuse(plan, plan_text("The cell ending at sector %d runs past the title VOBs of "
                                        "title set %d\n",
                                        cell_end_sector[f], title_set));
            return false;
        }
        for (const copy_job_t &run : cell.runs) {
            plan_append_range(plan, run.file, run.range, run.target_bytes);
        }
    }
    return true;
}

int DVDWriteCells(disc_t *dvd, const copy_seams_t &seams, int *cell_start_sector,
                  int *cell_end_sector, int length, int titles,
                  const title_set_info_t *title_set_info, const titles_info_t *titles_info,
                  const char *targetdir, const char *title_name) {
    plan_t plan;
    // The result isn't needed here: the plan is run either way, with whatever steps and refusal it
    // holds.
    DVDPlanCells(plan, cell_start_sector, cell_end_sector, length, titles, title_set_info,
                 titles_info);
    return DVDRunPlan(dvd, seams, plan, targetdir, title_name);
}
