// What an area of the whole medium holds, as an image's plan tags its
// ranges (plan.h): what the rescue reads first, what it only probes, where
// the VOB domains lie.
#pragma once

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
