// What a walk of the disc's navigation learned (nav_walk.h makes it): the
// title cells the machine played, in order, kept in the disc (disc.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <dvdread/ifo_types.h>

// One step of the walk: a cell of a title's program chain that the machine
// began to play, as libdvdnav numbers it, with its extent and time from the
// title set's IFO (parsed through libdvdread in the walk's child, never from
// libdvdnav's cell events, whose extents are wrong); or a break (title 0):
// the machine left the title for a menu, or a new path began. A step is kept
// only where the video manager gives its title to its title set and the IFO
// has its chain and cell, first_sector <= last_sector.
struct nav_step_t {
    int path = 0;        // 0: from first play, no button pressed; n: the nth button tried
    int title = 0;       // the video manager's title number; 0: a break
    int title_set = 0;   // 1 to 99
    int pgc = 0;         // the program chain's number in the title set
    int cell = 0;        // the cell's number in that chain
    int chain_cells = 0; // the chain's cell count
    std::uint32_t first_sector = 0; // of the title set's title VOBs
    std::uint32_t last_sector = 0;  // included
    dvd_time_t playback_time = {};  // the cell's, as the IFO gives it (BCD)
};

// How a rescue's walk reads the disc (set before the walk is first asked
// for): on the medium itself (an image file or a block device, never a
// directory tree), every read of it watched, one try a block, past the page
// cache on a device. A block in skipped is never read (the rescue's map
// holds it as bad or as not tried since a failure): to libdvdnav it fails. A
// block in kept comes from the backup, which holds it already (the map has
// it as read), and the blocks of an IFO the rescue parsed from its blocks
// (disc.h's mended_ifos) from those bytes: neither is read from the disc.
struct walk_kept_t {
    std::uint32_t first_block = 0; // of the medium
    std::uint32_t blocks = 0;
    std::string path;              // the backup's file that holds them
    std::int64_t offset_bytes = 0; // where first_block lies in it
};
struct walk_reads_t {
    bool on_medium = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> skipped; // [first, end), sorted
    std::vector<walk_kept_t> kept;                                // sorted by first_block
};

// What one walk learned, kept in the disc (disc.h) for its life.
struct nav_walk_t {
    bool walked = false;           // the walk was made (it is made once per disc)
    std::vector<nav_step_t> steps; // in the order the machine took them, paths depth first
    std::string ended;             // how the walk ended: "the navigation stopped", ...
    bool failed = false;           // ended by a crash, the time limit or an error of the library
    long blocks = 0;               // blocks libdvdnav gave the walk (its reads of the VOBs)
    int buttons = 0;               // menu buttons pressed, each on a copy of the machine
    long milliseconds = 0;         // the walk's time, the child's start and end included
    // A walk on the medium (walk_reads_t): each block of it whose one try
    // failed, in the order tried, each once; and how many reads it made.
    bool on_medium = false;
    std::vector<std::uint32_t> failed_blocks;
    long medium_reads = 0; // one a block, the failed ones included
};
