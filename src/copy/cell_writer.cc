#include "copy/cell_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "copy/engine.h"

namespace {

copy_job_t run_job(int title_set, int vob, int first_block, int blocks, const char *targetdir,
                   const char *title_name) {
    return vob_run_job(title_set, vob, DVD_READ_TITLE_VOBS, first_block, blocks,
                       target_open_t::append, targetdir, title_name);
}

// The title set of title titles when both are on the disc, else -1 (after
// the message when say).
int title_set_of(int titles, const title_set_info_t &title_set_info,
                 const titles_info_t &titles_info, bool say) {
    if (say ? !title_on_disc(titles_info, titles)
            : titles < 1 || titles > titles_info.number_of_titles) {
        return -1;
    }
    const int title_set = titles_info.titles[titles - 1].title_set;
    if (!title_set_on_disc(title_set_info, title_set)) {
        if (say) {
            std::fprintf(stderr, "Title %d lies in title set %d, which the DVD doesn't have\n",
                         titles, title_set);
        }
        return -1;
    }
    return title_set;
}

} // namespace

std::vector<cell_description_t> DVDDescribeCells(const title_set_t &files, int title_set,
                                                 const int *cell_start_sector,
                                                 const int *cell_end_sector, int length,
                                                 const char *targetdir, const char *title_name) {
    std::vector<cell_description_t> cells(static_cast<std::size_t>(length < 0 ? 0 : length));
    std::map<int, int64_t> vob_bytes; // what each target VOB gets, by its number
    for (std::size_t f = 0; f < cells.size(); ++f) {
        cell_description_t &cell = cells[f];
        cell.where = locate_cell(files, cell_start_sector[f], cell_end_sector[f]);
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
            if (&piece != pieces && piece.blocks == 0) {
                break;
            }
            // A target VOB that is full goes on in the next name; an empty
            // run still creates its own.
            int vob = piece.vob;
            int first_block = piece.first_block;
            int left_blocks = piece.blocks;
            do {
                int64_t &bytes = vob_bytes[vob];
                const int64_t room_blocks = TARGET_VOB_LIMIT_BLOCKS - bytes / DVD_VIDEO_LB_LEN;
                const bool last_name = vob >= MAX_TARGET_VOBS;
                if (room_blocks <= 0 && left_blocks > 0 && !last_name) {
                    ++vob;
                    continue;
                }
                const int blocks =
                    last_name ? left_blocks
                              : static_cast<int>(std::min<int64_t>(left_blocks, room_blocks));
                copy_job_t run =
                    run_job(title_set, vob, first_block, blocks, targetdir, title_name);
                run.target_offset_bytes = bytes;
                bytes += job_bytes(run);
                cell.runs.push_back(run);
                first_block += blocks;
                left_blocks -= blocks;
            } while (left_blocks > 0);
        }
    }
    for (cell_description_t &cell : cells) {
        for (copy_job_t &run : cell.runs) {
            run.target_bytes = vob_bytes[run.file.vob];
        }
    }
    return cells;
}

int64_t DVDCountCellBytes(const int *cell_start_sector, const int *cell_end_sector, int length,
                          int titles, const title_set_info_t *title_set_info,
                          const titles_info_t *titles_info) {
    const int title_set = title_set_of(titles, *title_set_info, *titles_info, false);
    if (title_set < 0) {
        return 0;
    }
    int64_t bytes = 0;
    for (const cell_description_t &cell :
         DVDDescribeCells(title_set_info->title_set[title_set], title_set, cell_start_sector,
                          cell_end_sector, length, "", "")) {
        for (const copy_job_t &run : cell.runs) {
            bytes += job_bytes(run);
        }
    }
    return bytes;
}

int DVDWriteCells(disc_t *dvd, const copy_seams_t &seams, int *cell_start_sector,
                  int *cell_end_sector, int length, int titles,
                  const title_set_info_t *title_set_info, const titles_info_t *titles_info,
                  const char *targetdir, const char *title_name) {
    const int title_set = title_set_of(titles, *title_set_info, *titles_info, true);
    if (title_set < 0) {
        return 1;
    }
    for (int vob = 1; vob <= MAX_TARGET_VOBS; ++vob) {
        if (DVDRemoveStaleTarget(seams, run_job(title_set, vob, 0, 0, targetdir, title_name))) {
            return 1;
        }
    }
    const std::vector<cell_description_t> cells =
        DVDDescribeCells(title_set_info->title_set[title_set], title_set, cell_start_sector,
                         cell_end_sector, length, targetdir, title_name);
    chunk_buffer buffer;
    for (std::size_t f = 0; f < cells.size(); ++f) {
        const cell_description_t &cell = cells[f];
        if (cell.where.status == CELL_BAD_VOB_SIZE) {
            std::fprintf(stderr,
                         "The Title VOB number %d of title set %d doesn't have a valid DVD size\n",
                         cell.where.bad_vob, title_set);
            return 1;
        }
        if (title_set == 0) {
            std::fprintf(stderr,
                         "Don't try to copy chapters from the VMG domain there aren't any\n");
            return 1;
        }
        if (cell.where.status == CELL_NOT_IN_VOBS) {
            std::fprintf(stderr,
                         "The cell starting at sector %d lies outside the title VOBs of title "
                         "set %d\n",
                         cell_start_sector[f], title_set);
            return 1;
        }
        if (cell.where.status == CELL_PAST_VOBS) {
            std::fprintf(stderr,
                         "The cell ending at sector %d runs past the title VOBs of title set %d\n",
                         cell_end_sector[f], title_set);
            return 1;
        }
        for (const copy_job_t &run : cell.runs) {
            if (DVDCopyTarget(dvd, seams, run, buffer)) {
                return 1;
            }
        }
    }
    return 0;
}
