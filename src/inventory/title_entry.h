// One title of the video manager's title table, as the inventory and the
// main-feature choice see it.
#pragma once

#include <cstdint>

struct titles_t {
    int32_t title;        // position in the video manager's title table, from 1
    int32_t title_set;    // title set holding the title
    int32_t vts_title;    // number of the title within its title set
    int32_t chapters;     // parts of title
    int32_t aspect_ratio; // of the title set: 0 = 4:3, 3 = 16:9, 1 and 2 undefined
    int32_t angles;
    int32_t audio_tracks;   // audio streams of the title set
    int32_t audio_channels; // largest channel count among them, 0 without audio
    int32_t sub_pictures;   // sub-picture streams of the title set
};
