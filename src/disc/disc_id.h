// The identity of a disc: libdvdread's DVDDiscID (an MD5 over its IFO files),
// the same whatever drive, image or tree it is read from.
#pragma once

#include "disc/disc.h"

// The 16 bytes of DVDDiscID as 32 lower-case hex digits, computed at the
// first ask and kept on the disc (disc_t::id) for every later one. Where an
// IFO block can't be read, the same digest is made with that block from the
// BUP (zeros where both lack it). Returns "" when the video manager can't be
// parsed. Prints nothing of its own. The text lives as long as the disc.
// Example: const char *id = disc_identity(dvd); if (*id == '\0') ...
const char *disc_identity(disc_t *dvd);
