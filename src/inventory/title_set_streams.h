// What a title set's own IFO declares of the streams in its title VOBs: the
// video, each audio stream and each sub-picture stream.
#pragma once

#include <cstdint>
#include <vector>

#include <dvdread/ifo_types.h>

struct audio_stream_t {
    int32_t format;      // audio_format code, 0 to 7: 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS
    uint16_t language;   // two letters, the first in the high byte; 0 when the table has none
    int32_t channels;    // 1 to 8
    int32_t sample_rate; // Hz: 48000 or 96000; 0 for the reserved codes
};

struct title_set_streams_t {
    int32_t video_format;              // 0 = NTSC, 1 = PAL, 2 and 3 undefined
    int32_t aspect_ratio;              // 0 = 4:3, 3 = 16:9, 1 and 2 undefined
    int32_t width, height;             // pixels; both 0 when the video format is undefined
    std::vector<audio_stream_t> audio; // as many as declared, at most 8
    std::vector<uint16_t> sub_picture_languages; // one per declared stream, at most 32; 0 as above
};

// Reads the title set's stream attributes from vts_ifo, the parsed IFO of a
// title set. Returns false, with streams untouched, when vts_ifo or its
// table is missing. Counts above the table's 8 audio and 32 sub-picture
// entries are cut to them. Reads nothing else.
// Example: title_set_streams_t streams; if (DVDGetTitleSetStreams(ifo, streams)) ...
bool DVDGetTitleSetStreams(const ifo_handle_t *vts_ifo, title_set_streams_t &streams);
