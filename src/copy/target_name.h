// The names of the files of a backup's VIDEO_TS directory, composed in this
// one place for every copier.
#pragma once

#include <cstddef>

#include "path.h"

// image: the whole medium's image, <title name>.iso in the title directory
// beside VIDEO_TS (title_set and vob 0).
enum class video_ts_kind_t { ifo, bup, vob, image };

// One file of a VIDEO_TS directory.
struct video_ts_file_t {
    video_ts_kind_t kind;
    int title_set; // 0 = the video manager
    int vob;       // for kind vob: 0 the menu VOB, from 1 the title VOBs; else 0

    bool operator==(const video_ts_file_t &) const = default;
};

// Room for the longest name a title set number of an int can give.
constexpr std::size_t VIDEO_TS_NAME_BYTES = 32;

// Writes the file's name: VIDEO_TS.IFO, VIDEO_TS.BUP and VIDEO_TS.VOB for
// the video manager's own files, VTS_nn_0.IFO, VTS_nn_0.BUP, VTS_nn_0.VOB
// (the menu) and VTS_nn_v.VOB for a title set (nn at least two digits); a
// title VOB of title set 0 is VTS_00_v.VOB.
// Example: video_ts_file_name(name, {video_ts_kind_t::vob, 3, 2}) gives "VTS_03_2.VOB"
void video_ts_file_name(char (&name)[VIDEO_TS_NAME_BYTES], const video_ts_file_t &file);

// Composes <targetdir>/<title_name>/VIDEO_TS/<the file's name>, for the
// image <targetdir>/<title_name>/<title_name>.iso. Returns 0, or
// 1 after compose_path's line when the path is longer than 259 characters.
// Example: if (compose_target_path(targetname, "/backup", "MOVIE", file)) return 1;
int compose_target_path(char (&targetname)[PATH_BYTES], const char *targetdir,
                        const char *title_name, const video_ts_file_t &file);

// As compose_target_path, but silent when the path does not fit.
int try_compose_target_path(char (&targetname)[PATH_BYTES], const char *targetdir,
                            const char *title_name, const video_ts_file_t &file);
