/*
 * Builds the names of a backup's files and the full paths to them. video_ts_file_name makes the
 * name from kind, title set and part; the two path functions join it to the directories, or leave
 * it out for an image, whose name comes from the title.
 */
#include "copy/target_name.h"

#include <cstdio>

namespace {

const char *extension(video_ts_kind_t kind) {
    switch (kind) {
    case video_ts_kind_t::ifo:
        return "IFO";
    case video_ts_kind_t::bup:
        return "BUP";
    case video_ts_kind_t::vob:
    case video_ts_kind_t::image:
        break;
    }
    return "VOB";
}

} // namespace

void video_ts_file_name(char (&name)[VIDEO_TS_NAME_BYTES], const video_ts_file_t &file) {
    // vob counts for kind vob alone: an IFO of title set 3 is VTS_03_0.IFO whatever its vob holds.
    const int part = file.kind == video_ts_kind_t::vob ? file.vob : 0;
    if (file.title_set == 0 && part == 0) {
        std::snprintf(name, sizeof name, "VIDEO_TS.%s", extension(file.kind));
    } else {
        // Two ints of 11 characters each give at most 4 + 11 + 1 + 11 + 4 = 31 characters, which
        // with the ending null just fill the 32 bytes.
        std::snprintf(name, sizeof name, "VTS_%02i_%i.%s", file.title_set, part,
                      extension(file.kind));
    }
}

int compose_target_path(char (&targetname)[PATH_BYTES], const char *targetdir,
                        const char *title_name, const video_ts_file_t &file) {
    if (file.kind == video_ts_kind_t::image)
        return compose_path(targetname, "%s/%s/%s.iso", targetdir, title_name, title_name);
    char name[VIDEO_TS_NAME_BYTES];
    video_ts_file_name(name, file);
    return compose_path(targetname, "%s/%s/VIDEO_TS/%s", targetdir, title_name, name);
}

int try_compose_target_path(char (&targetname)[PATH_BYTES], const char *targetdir,
                            const char *title_name, const video_ts_file_t &file) {
    if (file.kind == video_ts_kind_t::image)
        return try_compose_path(targetname, "%s/%s/%s.iso", targetdir, title_name, title_name);
    char name[VIDEO_TS_NAME_BYTES];
    video_ts_file_name(name, file);
    return try_compose_path(targetname, "%s/%s/VIDEO_TS/%s", targetdir, title_name, name);
}
