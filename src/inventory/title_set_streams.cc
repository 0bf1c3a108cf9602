/*
 * Turns the attribute table of a title set's parsed IFO into plain values. The picture size is
 * worked out from two codes, while audio and sub-picture entries are filled stream by stream. All
 * of it is gathered in a local record that is moved to the caller's at the end, so an early return
 * changes nothing.
 */
#include "inventory/title_set_streams.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int MAX_AUDIO_STREAMS = 8;
constexpr int MAX_SUB_PICTURE_STREAMS = 32;

// lang_type 1 says the code holds a language; a code of zero bytes is none.
uint16_t language_of(int lang_type, uint16_t lang_code) { return lang_type == 1 ? lang_code : 0; }

} // namespace

bool DVDGetTitleSetStreams(const ifo_handle_t *vts_ifo, title_set_streams_t &streams) {
    if (vts_ifo == nullptr || vts_ifo->vtsi_mat == nullptr)
        return false;
    const vtsi_mat_t &mat = *vts_ifo->vtsi_mat;
    const video_attr_t &video = mat.vts_video_attr;
    title_set_streams_t read{};
    read.video_format = video.video_format;
    read.aspect_ratio = video.display_aspect_ratio;
    // Formats 2 and 3 skip this block and keep the zeros of read{}.
    if (video.video_format <= 1) {
        // Codes 0 to 3 of the picture size: 720, 704, 352 and 352 at half the lines.
        static const int32_t WIDTHS[4] = {720, 704, 352, 352};
        read.width = WIDTHS[video.picture_size];
        read.height = video.video_format == 0 ? 480 : 576;
        // Size code 3 gives 352 by 240 on NTSC and 352 by 288 on PAL.
        if (video.picture_size == 3)
            read.height /= 2;
    }
    // The declared count can exceed the array, so it is cut before it serves as an index bound.
    const int audio_streams = std::min<int>(mat.nr_of_vts_audio_streams, MAX_AUDIO_STREAMS);
    for (int k = 0; k < audio_streams; k++) {
        const audio_attr_t &attr = mat.vts_audio_attr[k];
        static const int32_t RATES[4] = {48000, 96000, 0, 0};
        // The channel field holds one less than the count: 5 means 6 channels.
        read.audio.push_back({attr.audio_format, language_of(attr.lang_type, attr.lang_code),
                              attr.channels + 1, RATES[attr.sample_frequency]});
    }
    const int sub_pictures = std::min<int>(mat.nr_of_vts_subp_streams, MAX_SUB_PICTURE_STREAMS);
    for (int k = 0; k < sub_pictures; k++) {
        const subp_attr_t &attr = mat.vts_subp_attr[k];
        read.sub_picture_languages.push_back(language_of(attr.type, attr.lang_code));
    }
    streams = std::move(read);
    return true;
}
