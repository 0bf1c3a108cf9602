// Every IFO the program parses goes through here: a rescue's IFO mended from
// its BUP where blocks of it don't read (mended_ifo.h), else the IFO as the
// disc holds it, parsed under the guard (ifo_guard.h).
#pragma once

#include <dvdread/ifo_types.h>

#include "disc/disc.h"

// Opens IFO title_set of dvd (0: VIDEO_TS.IFO; n: VTS_nn_0.IFO): the mended
// IFO where DVDOpenMendedIfo makes one, else DVDOpenGuardedIfo's. Returns
// the handle, which the caller owns, or null.
// Example: ifo_ptr vmg(DVDOpenIfo(dvd, 0)); if (!vmg) ...
ifo_handle_t *DVDOpenIfo(disc_t *dvd, int title_set);
