// The blocks of a title set's title VOBs that the disc plays: the cells of
// the program chains its navigation reaches (disc/nav_walk.h); where the
// walk reaches no title at all (or none was made), every chain's cells
// (played_blocks.h). A rescue scrapes them; the rest of the title VOBs it
// only probes.
#pragma once

#include <dvdread/ifo_types.h>

#include "disc/disc.h"
#include "inventory/played_blocks.h"

// Where dvd's navigation was walked and reached a title (a rescue walks it
// on the medium before its copies, walk_reads_t): the cells of each chain
// the walk played in title_set (all of the chain's, from the IFO, and those
// the walk entered), none where it reached no title of title_set unless
// named (the run names the title set: -T, -t): then every chain's. Where no
// walk was made, or it reached no title anywhere, DVDGetPlayedBlocks(vts_ifo).
// Same form as DVDGetPlayedBlocks. *every_block is set when nothing is known
// (no walk to go by and no chain of the title set can be read): every block
// counts as played; else an empty result means none is.
// Example: bool all; played_blocks_t played = DVDGetReachedBlocks(dvd, 1, ifo, false, &all);
played_blocks_t DVDGetReachedBlocks(disc_t *dvd, int title_set, const ifo_handle_t *vts_ifo,
                                    bool named, bool *every_block);

// True when dvd's walk reached a title: what it plays is the walk's.
bool DVDWalkReachedTitles(const disc_t *dvd);
