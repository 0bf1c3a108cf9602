#include "inventory/file_set.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <dvdread/ifo_read.h>

#include "disc/disc_files.h"
#include "disc/ifo_open.h"
#include "handles.h"
#include "inventory/inventory_texts.h"

namespace {

// Sizes come from DVDFileStat rather than a UDF look-up: on a directory tree
// libdvdread's UDF look-up finds every name with size 0, while DVDFileStat
// stats the real files there and reads the UDF file system of an image or a
// device, so all three kinds of disc give the same sizes.

// A file of 2 GiB or more does not fit the record's 32-bit size; -1 is no
// size a DVD file can have and no multiple of 2048, so the copiers refuse it.
int32_t record_size(off_t bytes) {
    if (bytes < 0 || bytes > INT32_MAX)
        return -1;
    return static_cast<int32_t>(bytes);
}

// Returns false when the file (for title VOBs: part 1) is not on the disc.
bool stat_file(disc_t *dvd, int title_set, dvd_read_domain_t domain, dvd_stat_t &stat) {
    return DVDFileStat(dvd->reader.get(), title_set, domain, &stat) == 0;
}

uint32_t be32(const unsigned char *at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// Whether the title set's IFO says it has title-VOB blocks, from its bytes
// (no parser): VTSI_MAT gives the title set's last block at 0x0C, the IFO's
// last block at 0x1C and the first block of the title VOBs at 0xC4; they
// lie before the BUP, which is as long as the IFO. False when the IFO can't
// be read or is no title set's.
bool ifo_declares_title_vobs(disc_t *dvd, int n) {
    const dvd_file_ptr ifo(DVDOpenFile(dvd->reader.get(), n, DVD_READ_INFO_FILE));
    unsigned char mat[0xC8];
    if (!ifo || DVDReadBytes(ifo.get(), mat, sizeof mat) != static_cast<ssize_t>(sizeof mat) ||
        std::memcmp(mat, "DVDVIDEO-VTS", 12) != 0)
        return false;
    const uint64_t last_block = be32(mat + 0x0C);
    const uint64_t ifo_blocks = uint64_t{be32(mat + 0x1C)} + 1;
    const uint64_t first_title_block = be32(mat + 0xC4);
    return first_title_block != 0 && first_title_block + ifo_blocks <= last_block;
}

// The gap that ends the count of title VOBs early, for missing_vob: an empty
// VOB before the last one counted, or, after the last one counted, a later
// part that is on the disc all the same; or no title VOB at all where the
// IFO says there are title-VOB blocks (on an image or a drive libdvdread
// finds no VTS_nn_1.VOB that is empty).
int32_t find_missing_vob(disc_t *dvd, int n, const title_set_t &entry) {
    if (entry.number_of_vob_files >= 1 && entry.size_vob[0] == 0)
        return 1;
    for (int k = 1; k + 1 < entry.number_of_vob_files; k++)
        if (entry.size_vob[k] == 0)
            return k + 1;
    for (int later = entry.number_of_vob_files + 2; later <= 9; later++) {
        int64_t size_bytes = 0;
        switch (DVDFindTitleVob(dvd, n, later, &size_bytes)) {
        case disc_file_t::found:
            return entry.number_of_vob_files + 1;
        case disc_file_t::absent:
            break;
        case disc_file_t::unknown:
            return 0;
        }
    }
    if (entry.number_of_vob_files == 0 && ifo_declares_title_vobs(dvd, n))
        return 1;
    return 0;
}

// Fills one entry; false when its IFO or BUP is missing.
bool fill_title_set(disc_t *dvd, int n, title_set_t &entry) {
    dvd_stat_t stat;
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "At top of loop\n");
    if (!stat_file(dvd, n, DVD_READ_INFO_FILE, stat))
        return false;
    entry.size_ifo = record_size(stat.size);
    entry.ifo_bytes = stat.size;
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "After opening files\n");

    entry.menu_bytes = stat_file(dvd, n, DVD_READ_MENU_VOBS, stat) ? stat.size : 0;
    entry.size_menu = record_size(entry.menu_bytes);
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "After Menu VOB check\n");

    // DVDFileStat stops at the first missing part, so a gap ends the count.
    entry.number_of_vob_files = 0;
    if (stat_file(dvd, n, DVD_READ_TITLE_VOBS, stat)) {
        entry.number_of_vob_files = std::clamp(stat.nr_parts, 0, MAX_TITLE_VOBS);
        for (int k = 0; k < entry.number_of_vob_files; k++) {
            entry.vob_bytes[k] = stat.parts_size[k];
            entry.size_vob[k] = record_size(stat.parts_size[k]);
        }
    }
    entry.missing_vob = find_missing_vob(dvd, n, entry);
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "After Menu Title VOB check\n");

    if (!stat_file(dvd, n, DVD_READ_INFO_BACKUP_FILE, stat))
        return false;
    entry.size_bup = record_size(stat.size);
    entry.bup_bytes = stat.size;
    if (entry.size_ifo != entry.size_bup)
        fprintf(stderr, "BUP and IFO size for fileset %d is not the same be warened!\n", n);
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "After Menu Title BUP check\n");

    if (dvd->settings.verbose >= 1) {
        fprintf(stderr, "\n\n\nFile sizes for Title set %d i.e.VTS_%02d_X.XXX\n", n, n);
        fprintf(stderr, "IFO: %d, MENU: %d\n", entry.size_ifo, entry.size_menu);
        for (int k = 1; k <= entry.number_of_vob_files; k++)
            fprintf(stderr, "VOB %d is %d\n", k, entry.size_vob[k - 1]);
        fprintf(stderr, "BUP: %d\n", entry.size_bup);
    }
    if (dvd->settings.verbose >= 2)
        fprintf(stderr, "Bottom of loop \n");
    return true;
}

// Fills entry 0, the video manager; false when its IFO or BUP is missing.
bool fill_video_manager(disc_t *dvd, title_set_t &entry) {
    dvd_stat_t stat;
    if (!stat_file(dvd, 0, DVD_READ_INFO_FILE, stat))
        return false;
    entry.size_ifo = record_size(stat.size);
    entry.ifo_bytes = stat.size;
    entry.menu_bytes = stat_file(dvd, 0, DVD_READ_MENU_VOBS, stat) ? stat.size : 0;
    entry.size_menu = record_size(entry.menu_bytes);
    if (!stat_file(dvd, 0, DVD_READ_INFO_BACKUP_FILE, stat))
        return false;
    entry.size_bup = record_size(stat.size);
    entry.bup_bytes = stat.size;
    if (entry.size_ifo != entry.size_bup)
        fprintf(stderr, "BUP and IFO size not the same be warened!\n");
    entry.number_of_vob_files = 0;
    entry.size_vob[0] = 0;
    if (dvd->settings.verbose >= 1) {
        fprintf(stderr, "\n\n\nFile sizes for Title set 0 VIDEO_TS.XXX\n");
        fprintf(stderr, "IFO = %d, MENU_VOB = %d, BUP = %d\n", entry.size_ifo, entry.size_menu,
                entry.size_bup);
    }
    return true;
}

} // namespace

title_set_info_t *DVDGetFileSet(disc_t *dvd) {
    int number_of_title_sets;
    {
        ifo_ptr vmg(DVDOpenIfo(dvd, 0));
        if (!vmg || !vmg->vmgi_mat) {
            fputs(VMG_INFO_FAILED_TEXT, stderr);
            return nullptr;
        }
        number_of_title_sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    }
    // As in DVDGetInfo: more is no DVD-Video.
    if (number_of_title_sets > MAX_TITLE_SETS)
        return nullptr;

    title_set_info_ptr info(new (std::nothrow) title_set_info_t{number_of_title_sets, nullptr});
    if (!info)
        return nullptr;
    info->title_set = new (std::nothrow) title_set_t[number_of_title_sets + 1]();
    if (!info->title_set)
        return nullptr;

    if (!fill_video_manager(dvd, info->title_set[0]))
        return nullptr;
    for (int n = 1; n <= number_of_title_sets; n++)
        if (!fill_title_set(dvd, n, info->title_set[n]))
            return nullptr;
    return info.release();
}

void DVDFreeTitleSetInfo(title_set_info_t *title_set_info) {
    delete[] title_set_info->title_set;
    delete title_set_info;
}
