// The title-set file inventory: the size of every IFO, BUP, menu VOB and
// title VOB of the disc, per title set. Entry 0 is the video manager.
#pragma once

#include <cstdint>

#include <dvdread/dvd_reader.h>

struct title_set_t {
    int32_t size_ifo;            // bytes of VIDEO_TS.IFO / VTS_nn_0.IFO
    int32_t size_menu;           // bytes of VIDEO_TS.VOB / VTS_nn_0.VOB, 0 when absent
    int32_t size_bup;            // bytes of VIDEO_TS.BUP / VTS_nn_0.BUP
    int32_t number_of_vob_files; // title VOBs found, 0 to 9; always 0 for entry 0
    int32_t size_vob[10];        // bytes of VTS_nn_k.VOB at [k - 1]; only [0] = 0 for entry 0
    // The first title VOB, from 1, that is missing or empty while a later one
    // is on the disc, or 1 when VOB 1 is empty; 0 when the title VOBs have no
    // such gap. A count of VOBs is then only those before the gap.
    int32_t missing_vob = 0;
};

struct title_set_info_t {
    int32_t number_of_title_sets; // N, as the video manager declares it
    title_set_t *title_set;       // N + 1 entries, owned
};

// Builds the inventory of the open disc. Returns a record the caller owns and
// releases with DVDFreeTitleSetInfo, or nullptr (after "Can't open VMG info.\n"
// when the video manager can't be parsed; silently when a required file is
// missing). Reads the global verbose for its listings and traces.
// Example: title_set_info_ptr info(DVDGetFileSet(dvd));
title_set_info_t *DVDGetFileSet(dvd_reader_t *dvd);

// Releases the entry array, then the record. Never called with nullptr.
void DVDFreeTitleSetInfo(title_set_info_t *title_set_info);
