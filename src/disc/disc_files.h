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

// The name in VIDEO_TS of domain's file of title_set (0: the video
// manager's); part is the title VOB's (1 to 9), 0 for the other domains.
// Example: disc_file_name(1, DVD_READ_TITLE_VOBS, 2) is "VTS_01_2.VOB",
//          disc_file_name(0, DVD_READ_INFO_BACKUP_FILE) "VIDEO_TS.BUP".
std::string disc_file_name(int title_set, dvd_read_domain_t domain, int part = 0);

// A place in one of the disc's files, for a line about a failed read.
struct disc_file_place_t {
    std::string path;         // as the user knows it (see DVDLocateDomainByte)
    int64_t offset_bytes = 0; // in that file
};

// The file of the disc and the byte in it where byte offset_bytes of domain
// (of title set title_set, 0 the video manager) lies: the title VOBs'
// domain spans VTS_nn_1.VOB to VTS_nn_9.VOB, as libdvdread's DVDFileStat
// gives their sizes. The path is the file's own on a directory tree, else
// "<device>/VIDEO_TS/<name>" (the file inside an image or a drive's disc).
// Example: DVDLocateDomainByte(dvd, 1, DVD_READ_TITLE_VOBS, 1073774592) is
//          {"disc.iso/VIDEO_TS/VTS_01_2.VOB", 32768} where part 1 holds 1 GiB.
disc_file_place_t DVDLocateDomainByte(disc_t *dvd, int title_set, dvd_read_domain_t domain,
                                      int64_t offset_bytes);
