// The DVD-Video files of a medium where libdvdread finds them (its UDF
// look-up), and the title-VOB blocks that program chains play, as extents
// of the medium: what an image run reads through libdvdread's domains and
// what a rescue of the medium reads first.
#pragma once

#include <cstdint>
#include <vector>

#include "disc/disc.h"
#include "inventory/volume_layout.h"

// One of libdvdread's read domains on the medium: an IFO, a BUP, a menu
// VOB, or a title set's title VOBs (VTS_nn_1.VOB and the parts after it,
// one run of blocks).
struct domain_extent_t {
    int title_set = 0; // 0: the video manager
    dvd_read_domain_t domain = DVD_READ_INFO_FILE;
    block_extent_t extent; // blocks of the medium
};

struct video_files_t {
    std::vector<domain_extent_t> domains; // by title set, IFO, BUP, menu VOBs, title VOBs
    std::vector<block_extent_t> played;   // title-VOB blocks a chain plays, of the medium
    std::vector<int> cell_starts; // where the title VOBs' cells begin, of the medium, sorted
};

// Looks up the DVD-Video files of the video manager and of the title sets
// it counts (where its IFO can't be read, of title sets 1, 2 ... up to the
// first with neither IFO nor BUP) on an image or a drive (never a directory
// tree, where the look-up finds every name); a title set with neither IFO
// nor BUP has no VOBs looked up. Reads each title set's IFO (through the
// guard) for its played blocks; a title set whose chains can't be read
// counts as played whole. With reached, the played blocks are those the
// disc's navigation reaches where it was walked and reached a title (none of
// a title set it doesn't reach: reached_blocks.h), else every chain's. Extents are cut to
// medium_blocks. Prints nothing. Example: const video_files_t files = DVDFindVideoFiles(dvd,
// medium_blocks);
video_files_t DVDFindVideoFiles(disc_t *dvd, int64_t medium_blocks, bool reached = false);
