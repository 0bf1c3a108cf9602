// The disc's own navigation, run by libdvdnav as a player would run it from
// first play, without decoding: which title cells it plays, in order. The
// walk runs in a child process (child_probe.h) within bounds of blocks,
// jumps, buttons and seconds, so a navigation that loops, jumps out of range
// or crashes the library ends the child, never the program.
#pragma once

#include <cstdint>
#include <string>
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

// What one walk learned, kept in the disc (disc.h) for its life.
struct nav_walk_t {
    bool walked = false;           // the walk was made (it is made once per disc)
    std::vector<nav_step_t> steps; // in the order the machine took them, paths depth first
    std::string ended;             // how the walk ended: "the navigation stopped", ...
    bool failed = false;           // ended by a crash, the time limit or an error of the library
    long blocks = 0;               // blocks libdvdnav gave the walk (its reads of the VOBs)
    int buttons = 0;               // menu buttons pressed, each on a copy of the machine
    long milliseconds = 0;         // the walk's time, the child's start and end included
};

// The bounds of a walk: at most WALK_SECONDS of the child's time (it is
// killed at WALK_KILL_SECONDS, where libdvdnav is stuck in a loop of
// commands that plays no block), WALK_BLOCKS blocks read, WALK_CELLS cell
// changes, WALK_BUTTONS buttons pressed in all, WALK_MENU_BUTTONS in one
// menu, and menus WALK_DEPTH deep.
constexpr int WALK_SECONDS = 8;
constexpr int WALK_KILL_SECONDS = 10;
constexpr long WALK_BLOCKS = 20000;
constexpr int WALK_CELLS = 2000;
constexpr int WALK_BUTTONS = 64;
constexpr int WALK_MENU_BUTTONS = 16;
constexpr int WALK_DEPTH = 4;

struct disc_t;

// Walks dvd's navigation once (dvd->device names the disc for libdvdnav,
// which opens it anew) and keeps the result in dvd; later calls return it.
// From first play the machine follows its commands; stills and waits are
// skipped; each title cell is entered, then searched to its last VOBU, so
// its commands run without its blocks being read. Where a menu offers
// buttons, each (the default first) is pressed on a copy of the machine
// (dvdnav_dup) and followed as a path of its own, while the original goes on
// as a player left alone would. Writes nothing.
// Example: const nav_walk_t &walk = DVDWalkNavigation(dvd); if (walk.steps.empty()) ...
const nav_walk_t &DVDWalkNavigation(disc_t *dvd);
