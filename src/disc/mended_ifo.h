// A rescue parses an IFO whose blocks don't all read from the blocks that
// do, as it copies them: each block the IFO can't give is taken from the
// same block of its BUP, the way the rescue's copy of the IFO is made.
// libdvdread's own fallback to the BUP happens only when an IFO's first
// table can't be read; a later table it leaves out, and the IFO then has,
// say, no program chain table.
#pragma once

#include <dvdread/ifo_read.h>

#include "disc/disc.h"

// For a disc whose mend_ifos is set: when IFO title_set (0: VIDEO_TS.IFO)
// can't be read whole, reads it block by block, each block that fails taken
// from its BUP and one that both lack as zeros, and parses those bytes with
// ifoOpen (through the IFO guard) as the one IFO of a directory tree of its
// own, made in /tmp for the parse and removed after it. What each IFO gave
// is kept in the disc, so each is read once. Sets *mended to false, and
// returns null, when the IFO reads whole, is not on the disc, or its bytes
// can't be parsed apart (no /tmp): the caller parses it as ever. Else
// returns the handle (the caller owns it; dvd must outlive it), or null when
// the mended bytes don't parse.
// Example: bool mended; ifo_handle_t *ifo = DVDOpenMendedIfo(dvd, 2, &mended);
ifo_handle_t *DVDOpenMendedIfo(disc_t *dvd, int title_set, bool *mended);
