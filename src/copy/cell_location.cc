/*
 * Finds a cell's place by adding up the VOB sizes in blocks until the running sum passes its first
 * sector, then goes on adding until the sum passes its last. The first walk picks the VOB and the
 * length of the first run; the second only proves that the remaining blocks exist.
 */
#include "copy/cell_location.h"

#include <dvdread/dvd_reader.h>

cell_location_t locate_cell(const title_set_t &title_set, int cell_start_sector,
                            int cell_end_sector) {
    // This status stands when the first walk finds no VOB, as with a negative first sector.
    cell_location_t where{CELL_NOT_IN_VOBS, 0, 0, 0, 0, 0};
    const int vobs = title_set.number_of_vob_files < TITLE_VOB_SLOTS ? title_set.number_of_vob_files
                                                                     : TITLE_VOB_SLOTS;
    long long vob_start = 0; // first block of VOB i + 1
    long long vob_end = 0;   // first block after it
    int i = 0;
    for (; i < vobs; ++i) {
        if (!whole_blocks(title_set.size_vob[i])) {
            where.status = CELL_BAD_VOB_SIZE;
            where.bad_vob = i + 1;
            return where;
        }
        vob_start = vob_end;
        vob_end += title_set.size_vob[i] / DVD_VIDEO_LB_LEN;
        if (vob_start <= cell_start_sector && cell_start_sector < vob_end) {
            break;
        }
    }
    if (i == vobs) {
        return where;
    }
    where.vob = i + 1;
    where.second_run_sector = static_cast<int>(vob_end);
    if (cell_end_sector < vob_end) {
        where.status = CELL_LOCATED;
        where.first_run_blocks =
            cell_end_sector < cell_start_sector ? 0 : cell_end_sector - cell_start_sector + 1;
        return where;
    }
    // The rest of the cell must lie in the VOBs that follow.
    long long domain_end = vob_end;
    // With three VOBs of 1000 blocks, cell 900 to 2099 makes domain_end go 1000, 2000, 3000. The
    // runs are then 100 blocks from 900 and 1100 blocks from 1000.
    for (int k = i + 1; k < vobs && domain_end <= cell_end_sector; ++k) {
        if (!whole_blocks(title_set.size_vob[k])) {
            where.status = CELL_BAD_VOB_SIZE;
            where.bad_vob = k + 1;
            return where;
        }
        domain_end += title_set.size_vob[k] / DVD_VIDEO_LB_LEN;
    }
    if (domain_end <= cell_end_sector) {
        where.status = CELL_PAST_VOBS;
        return where;
    }
    where.status = CELL_LOCATED;
    where.first_run_blocks = static_cast<int>(vob_end - cell_start_sector);
    where.second_run_blocks = static_cast<int>(cell_end_sector - vob_end + 1);
    return where;
}
