// How long a title and each of its chapters play, and which cells each
// chapter holds, read from the title set's parsed IFO.
#pragma once

#include <cstdint>
#include <vector>

#include <dvdread/ifo_types.h>

struct chapter_playback_t {
    int32_t program_chain; // of the title set, from 1
    int32_t first_cell;    // of that chain, from 1
    int32_t last_cell;     // included; first_cell to the chain's cell count
    int64_t duration_ms;   // the cells' playback times added
};

struct title_playback_t {
    bool known;          // false when the IFO's tables don't describe the title
    int64_t duration_ms; // the playback times of the title's program chains added
    std::vector<chapter_playback_t> chapters; // [c - 1] is chapter c
};

// A playback time in milliseconds: hours, minutes, seconds and frames are
// BCD, the frame byte's two top bits give the rate (01: 25, 11: 29.97 frames
// a second; the other codes count no frames). Frames count down to the
// millisecond. Example: DVDTimeMilliseconds({0, 0x01, 0x30, 0x40 | 0x15}) is 90600.
int64_t DVDTimeMilliseconds(const dvd_time_t &time);

// The playback of title vts_title (from 1) of the title set whose IFO is
// vts_ifo; chapters is the title's chapter count from the video manager.
// A chapter holds the cells from the first of its program to the cell before
// the first of the next chapter's program when that chapter is in the same
// chain, else to the chain's last cell: the cells that a backup of that one
// chapter copies. The title's program chains are those its chapters point
// to, each counted once. Every number is checked before it indexes: known
// is false, and the rest empty, on any that doesn't fit. Reads nothing else.
// Example: title_playback_t playback = DVDGetTitlePlayback(ifo, 1, 12);
title_playback_t DVDGetTitlePlayback(const ifo_handle_t *vts_ifo, int vts_title, int chapters);
