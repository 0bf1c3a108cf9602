// The title-set file inventory: the size of every IFO, BUP, menu VOB and
// title VOB of the disc, per title set. Entry 0 is the video manager.
#pragma once

#include <cstdint>
#include <memory>

#include "disc/disc.h"
#include "inventory/limits.h"

struct title_set_t {
    int32_t size_ifo;            // bytes of VIDEO_TS.IFO / VTS_nn_0.IFO
    int32_t size_menu;           // bytes of VIDEO_TS.VOB / VTS_nn_0.VOB, 0 when absent
    int32_t size_bup;            // bytes of VIDEO_TS.BUP / VTS_nn_0.BUP
    int32_t number_of_vob_files; // title VOBs found, 0 to MAX_TITLE_VOBS; always 0 for entry 0
    int32_t size_vob[TITLE_VOB_SLOTS]; // bytes of VTS_nn_k.VOB at [k - 1]; only [0] = 0 for entry 0
    // The first title VOB, from 1, that is missing or empty while a later one
    // is on the disc, or 1 when VOB 1 is empty; 0 when the title VOBs have no
    // such gap. A count of VOBs is then only those before the gap.
    int32_t missing_vob = 0;
    // The same sizes in full, for the reports: the 32-bit fields above hold
    // -1 where a file has 2 GiB or more, these always the file's bytes.
    int64_t ifo_bytes = 0;
    int64_t menu_bytes = 0;
    int64_t bup_bytes = 0;
    int64_t vob_bytes[TITLE_VOB_SLOTS] = {};
};

struct title_set_info_t {
    int32_t number_of_title_sets; // N, as the video manager declares it
    title_set_t *title_set;       // N + 1 entries, owned
};

// A size the copiers take: a whole number of blocks. A size of -1 is the
// inventory's mark for a file of 2 GiB or more; like every other negative
// size it is no whole number of blocks.
inline bool whole_blocks(int32_t size_bytes) {
    return size_bytes >= 0 && size_bytes % DVD_VIDEO_LB_LEN == 0;
}

// True when title_set (0 = the video manager) has an entry in the inventory.
inline bool title_set_on_disc(const title_set_info_t &title_set_info, int title_set) {
    return title_set >= 0 && title_set <= title_set_info.number_of_title_sets;
}

// Builds the inventory of the open disc. Returns a record the caller owns and
// releases with DVDFreeTitleSetInfo, or nullptr (after "Can't open VMG info.\n"
// when the video manager can't be parsed; silently when a required file is
// missing or the video manager declares more than 99 title sets). Its
// listings and traces follow the disc's settings.verbose.
// Example: title_set_info_ptr info(DVDGetFileSet(dvd));
title_set_info_t *DVDGetFileSet(disc_t *dvd);

// Releases the entry array, then the record. Never called with nullptr.
void DVDFreeTitleSetInfo(title_set_info_t *title_set_info);

struct title_set_info_freer {
    void operator()(title_set_info_t *info) const { DVDFreeTitleSetInfo(info); }
};
using title_set_info_ptr = std::unique_ptr<title_set_info_t, title_set_info_freer>;
