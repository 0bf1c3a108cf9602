// Where the files of an opened disc are, for the look-ups libdvdread has no
// call for: a title VOB after a missing one, and which files on this machine
// are the disc's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"

// The directories libdvdread looks in for the files of the disc at device,
// in its order: the directory itself (a trailing "/VIDEO_TS" in any case
// taken off first), then its VIDEO_TS and video_ts; those that exist as
// directories. Empty when device is no directory (an image or a drive).
// Example: for "/discs/MOVIE": /discs/MOVIE, /discs/MOVIE/VIDEO_TS.
std::vector<std::string> disc_tree_directories(const char *device);

// Looks name up in dirs (from disc_tree_directories) the way libdvdread
// does: the first directory holding it, the case of the letters ignored.
// Returns the path found, or "" when no directory holds it.
std::string find_disc_tree_file(const std::vector<std::string> &dirs, const char *name);

enum class disc_file_t { found, absent, unknown };

// Whether title VOB vob (1 to 9) of title set title_set is on the disc, and
// its bytes when found. DVDFileStat stops at the first missing part, so this
// looks the part up by its own name: by stat on a tree, by the UDF look-up
// on an image or a drive. unknown for a disc whose device is not known
// (one open_disc didn't open), where the kind of disc is not known either:
// libdvdread's UDF look-up finds every name on a tree.
disc_file_t DVDFindTitleVob(disc_t *dvd, int title_set, int vob, int64_t *size_bytes);
