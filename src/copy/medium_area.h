// What an area of the whole medium holds, as an image's plan tags its
// ranges (plan.h): what the rescue reads first, what it only probes, where
// the VOB domains lie.
#pragma once

#include <dvdread/dvd_reader.h>

enum class area_kind_t { structure, info, menu_vob, played_vob, unplayed_vob, rest };

// The area lies in a menu or title VOB: its packs may be scrambled.
inline bool area_in_vob(area_kind_t kind) {
    return kind == area_kind_t::menu_vob || kind == area_kind_t::played_vob ||
           kind == area_kind_t::unplayed_vob;
}

// No chain the disc reaches plays the area: a rescue only probes it.
inline bool area_never_played(area_kind_t kind) {
    return kind == area_kind_t::unplayed_vob || kind == area_kind_t::rest;
}

// The read domain an area stands for, for the seams that tell the kinds of
// target apart: the VOB domains for what lies in one (its packs may be
// scrambled), the IFO's for the rest (no packs).
inline dvd_read_domain_t area_domain(area_kind_t kind) {
    switch (kind) {
    case area_kind_t::menu_vob:
        return DVD_READ_MENU_VOBS;
    case area_kind_t::played_vob:
    case area_kind_t::unplayed_vob:
        return DVD_READ_TITLE_VOBS;
    case area_kind_t::structure:
    case area_kind_t::info:
    case area_kind_t::rest:
        break;
    }
    return DVD_READ_INFO_FILE;
}
