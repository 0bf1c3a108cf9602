// What a whole-file backup of a disc's VIDEO_TS should hold, and the words
// it prints on the way, worked out from the disc's own files.
#pragma once

#include <string>
#include <vector>

namespace backup {

// The highest n with VTS_nn_0.IFO in the disc's VIDEO_TS.
int title_set_count(const std::string &video_ts);

// The files of one title set in the order they are copied: IFO, BUP, menu
// VOB (when the disc has one), then title VOBs 1 onward. 0 is the video
// manager (VIDEO_TS.IFO, VIDEO_TS.BUP, VIDEO_TS.VOB).
std::vector<std::string> title_set_files(const std::string &video_ts, int title_set);

// The files of the whole disc in copy order: title set 0, then 1 to N.
std::vector<std::string> mirror_files(const std::string &video_ts);

// The lines that announce each of names as an existing target in
// target_video_ts ("The IFO file %s exists will try to over write it.\n" ...).
std::string overwrite_lines(const std::string &target_video_ts,
                            const std::vector<std::string> &names);

// err without the library's own diagnostics ("libdvdread: ..." lines, which
// depend on the machine's mounts), leaving the program's messages.
std::string program_lines(const std::string &err);

// Adds failures for every name whose target differs from the disc's file,
// and for a target directory holding anything but names.
void expect_exact_copy(const std::string &disc_video_ts, const std::string &target_video_ts,
                       std::vector<std::string> names);

} // namespace backup
