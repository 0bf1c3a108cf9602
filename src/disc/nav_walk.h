// The disc's own navigation, run by libdvdnav as a player would run it from
// first play, without decoding: which title cells it plays, in order. The
// walk runs in a child process (child_probe.h) within bounds of blocks,
// jumps, buttons and seconds, so a navigation that loops, jumps out of range
// or crashes the library ends the child, never the program.
#pragma once

#include "disc/nav_steps.h"

// The bounds of a walk: at most WALK_SECONDS of the child's time (it is
// killed at WALK_KILL_SECONDS, where libdvdnav is stuck in a loop of
// commands that plays no block), WALK_BLOCKS blocks read, WALK_CELLS cell
// changes, WALK_BUTTONS buttons pressed in all, WALK_MENU_BUTTONS in one
// menu, and menus WALK_DEPTH deep.
constexpr int WALK_SECONDS = 8;
constexpr int WALK_KILL_SECONDS = 10;
// On the medium (a rescue's walk) one failed read of a drive may take 30 s
// (Linux's sr gives a command that long): the child is killed later, so that
// a walk that met one ends as its bounds say, with what it reached.
constexpr int WALK_ON_MEDIUM_KILL_SECONDS = 45;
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
// With dvd->walk_reads.on_medium and a disc that is an image file or a
// block device, libdvdnav reads the medium through stream callbacks as
// walk_reads_t says, and the walk keeps each block whose one try failed;
// else (a directory tree too) it opens dvd->device as a player would.
const nav_walk_t &DVDWalkNavigation(disc_t *dvd);

// True when dvd is an image file or a block device: a walk can read the
// medium itself (walk_reads_t).
bool DVDWalksOnMedium(const disc_t *dvd);
