#include "copy/cell_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "copy/block_copy.h"
#include "copy/cell_location.h"
#include "handles.h"
#include "path.h"
#include "progress.h"

namespace {

constexpr int TARGET_VOB_NAMES = 10; // a cell starting in VOB 9 may go on in a tenth

// What the progress line shows of a title: the bytes each target VOB gets,
// and the target written now.
struct title_progress_t {
    int64_t vob_bytes[TARGET_VOB_NAMES + 1] = {}; // at [vob]; [0] unused
    int64_t title_bytes = 0;
    int vob = 0;

    void add(int target_vob, int blocks) {
        if (target_vob >= 1 && target_vob <= TARGET_VOB_NAMES) {
            vob_bytes[target_vob] += static_cast<int64_t>(blocks) * DVD_VIDEO_LB_LEN;
            title_bytes += static_cast<int64_t>(blocks) * DVD_VIDEO_LB_LEN;
        }
    }
    void begin_target(int target_vob, const char *targetname) {
        if (target_vob != vob && target_vob >= 1 && target_vob <= TARGET_VOB_NAMES) {
            vob = target_vob;
            progress_begin_file(targetname, vob_bytes[target_vob]);
        }
    }
};

// Appends blocks [first_sector, first_sector + blocks) of the title set's
// title VOBs to target VOB vob. An empty run still creates the target.
int append_run(dvd_reader_t *dvd, int title_set, int vob, int first_sector, int blocks,
               chunk_buffer &buffer, const char *targetdir, const char *title_name,
               title_progress_t &progress) {
    char targetname[PATH_BYTES];
    if (compose_path(targetname, "%s/%s/VIDEO_TS/VTS_%02i_%i.VOB", targetdir, title_name, title_set,
                     vob)) {
        return 1;
    }
    if (buffer.empty()) {
        try {
            buffer.resize(static_cast<std::size_t>(CHUNK_BLOCKS) * DVD_VIDEO_LB_LEN);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "Out of memory coping %s\n", targetname);
            return 1;
        }
    }
    file_ptr out(std::fopen(targetname, "ab"));
    if (!out) {
        const int saved_errno = errno;
        std::fprintf(stderr, "Error creating %s\n", targetname);
        std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
        return 1;
    }
    dvd_file_ptr dvd_file(DVDOpenFile(dvd, title_set, DVD_READ_TITLE_VOBS));
    if (!dvd_file) {
        std::fprintf(stderr, "Faild opending TITLE VOB\n");
        return 1;
    }
    progress.begin_target(vob, targetname);
    switch (copy_blocks(dvd_file.get(), first_sector, blocks, buffer, out.get())) {
    case copy_result::read_failed:
        std::fprintf(stderr, "Error reading TITLE VOB\n");
        return 1;
    case copy_result::write_failed:
        std::fprintf(stderr, "Error writing TITLE VOB\n");
        return 1;
    case copy_result::done:
        break;
    }
    dvd_file.reset();
    if (std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "Error writing TITLE VOB\n");
        return 1;
    }
    return 0;
}

} // namespace

void align_end_sector(int *cell_start_sector, int *cell_end_sector, int size) {
    for (int i = 0; i + 1 < size; ++i) {
        // No disc sector is negative; INT_MIN is only kept from overflowing.
        if (cell_end_sector[i] >= cell_start_sector[i + 1] && cell_start_sector[i + 1] != INT_MIN) {
            cell_end_sector[i] = cell_start_sector[i + 1] - 1;
        }
    }
}

int DVDWriteCells(dvd_reader_t *dvd, int *cell_start_sector, int *cell_end_sector, int length,
                  int titles, const title_set_info_t *title_set_info,
                  const titles_info_t *titles_info, const char *targetdir, const char *title_name) {
    if (titles < 1 || titles > titles_info->number_of_titles) {
        std::fprintf(stderr, "Title %d is not on the DVD, which has %d titles\n", titles,
                     titles_info->number_of_titles);
        return 1;
    }
    const int title_set = titles_info->titles[titles - 1].title_set;
    if (title_set < 0 || title_set > title_set_info->number_of_title_sets) {
        std::fprintf(stderr, "Title %d lies in title set %d, which the DVD doesn't have\n", titles,
                     title_set);
        return 1;
    }
    const title_set_t &files = title_set_info->title_set[title_set];

    // A name that doesn't fit the buffer was never written, so there is nothing
    // to remove; VTS_nn_10.VOB is one character longer than the names a title
    // fills first, which may fit.
    char targetname[PATH_BYTES];
    for (int k = 1; k <= TARGET_VOB_NAMES; ++k) {
        const int needed =
            std::snprintf(targetname, sizeof targetname, "%s/%s/VIDEO_TS/VTS_%02i_%i.VOB",
                          targetdir, title_name, title_set, k);
        if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof targetname) {
            unlink(targetname);
        }
    }

    // Cells that can't be placed add nothing here; the loop below reports them.
    title_progress_t progress;
    for (int f = 0; f < length; ++f) {
        const cell_location_t where = locate_cell(files, cell_start_sector[f], cell_end_sector[f]);
        if (where.status == CELL_LOCATED) {
            progress.add(where.vob, where.first_run_blocks);
            progress.add(where.vob + 1, where.second_run_blocks);
        }
    }
    const progress_run_t progress_run(progress.title_bytes);

    chunk_buffer buffer;
    for (int f = 0; f < length; ++f) {
        const cell_location_t where = locate_cell(files, cell_start_sector[f], cell_end_sector[f]);
        if (where.status == CELL_BAD_VOB_SIZE) {
            std::fprintf(stderr,
                         "The Title VOB number %d of title set %d doesn't have a valid DVD size\n",
                         where.bad_vob, title_set);
            return 1;
        }
        if (title_set == 0) {
            std::fprintf(stderr,
                         "Don't try to copy chapters from the VMG domain there aren't any\n");
            return 1;
        }
        if (where.status == CELL_NOT_IN_VOBS) {
            std::fprintf(stderr,
                         "The cell starting at sector %d lies outside the title VOBs of title "
                         "set %d\n",
                         cell_start_sector[f], title_set);
            return 1;
        }
        if (where.status == CELL_PAST_VOBS) {
            std::fprintf(stderr,
                         "The cell ending at sector %d runs past the title VOBs of title set %d\n",
                         cell_end_sector[f], title_set);
            return 1;
        }
        if (append_run(dvd, title_set, where.vob, cell_start_sector[f], where.first_run_blocks,
                       buffer, targetdir, title_name, progress)) {
            return 1;
        }
        if (where.second_run_blocks != 0 &&
            append_run(dvd, title_set, where.vob + 1, where.second_run_sector,
                       where.second_run_blocks, buffer, targetdir, title_name, progress)) {
            return 1;
        }
    }
    return 0;
}
