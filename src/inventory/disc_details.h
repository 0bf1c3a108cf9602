// The facts that only the title sets' own IFOs hold: their streams, and the
// playback times and cells of their titles' chapters. The JSON report prints
// them beside the file set and the title inventory.
#pragma once

#include <vector>

#include <dvdread/dvd_reader.h>

#include "inventory/playback_times.h"
#include "inventory/title_set_streams.h"
#include "inventory/titles.h"

struct title_set_details_t {
    bool parsed;                 // false when the title set's IFO (and BUP) can't be parsed
    title_set_streams_t streams; // meaningful when parsed
};

struct disc_details_t {
    std::vector<title_set_details_t> title_sets; // [n - 1] is title set n
    std::vector<title_playback_t> titles;        // [i - 1] is title i of titles_info
};

// Parses the IFO of each of the number_of_title_sets title sets once and
// reads the streams of each and the playback of each title of titles_info
// that lies in one of them. A title set whose IFO can't be parsed is marked
// so, and the playback of its titles is unknown; nothing here fails the
// report. Reads the disc's IFOs only, each through the IFO guard; libdvdread's
// own lines go to its logger.
// Example: disc_details_t details = DVDGetDiscDetails(dvd, *titles_info, n);
disc_details_t DVDGetDiscDetails(disc_t *dvd, const titles_info_t &titles_info,
                                 int number_of_title_sets);
