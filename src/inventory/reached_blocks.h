// The blocks of a title set's title VOBs that the disc plays: the cells of
// the program chains its navigation reaches (disc/nav_walk.h), where the
// walk reaches a title of the title set; else every chain's cells
// (played_blocks.h). A rescue scrapes them; the rest of the title VOBs it
// only probes.
#pragma once

#include <dvdread/ifo_types.h>

#include "disc/disc.h"
#include "inventory/played_blocks.h"

// Where dvd's navigation was walked (the walk's own reads of the VOBs come
// before any read of the rescue, so a run walks only where it needs the
// walk anyway, as -t played does): the cells of each chain the walk played
// in title_set (all of the chain's, from the IFO, and those the walk
// entered). Where no walk was made, or it reached no title of title_set,
// DVDGetPlayedBlocks(vts_ifo). Same form as DVDGetPlayedBlocks: empty when
// nothing is known.
// Example: played_blocks_t played = DVDGetReachedBlocks(dvd, 1, vts_ifo.get());
played_blocks_t DVDGetReachedBlocks(disc_t *dvd, int title_set, const ifo_handle_t *vts_ifo);
