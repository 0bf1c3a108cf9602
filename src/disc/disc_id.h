// The identity of a disc: libdvdread's DVDDiscID (an MD5 over its IFO files),
// the same whatever drive, image or tree it is read from.
#pragma once

#include <cstddef>

#include "disc/disc.h"

constexpr std::size_t DISC_ID_TEXT_BYTES = 33; // 32 hex digits and the terminator

// Writes the 16 bytes of DVDDiscID as 32 lower-case hex digits. Where an IFO
// block can't be read, the same digest is made with that block from the
// BUP (zeros where both lack it). Returns 0; 1 when the video manager can't
// be parsed (text is then empty). Prints nothing of its own.
// Example: char id[DISC_ID_TEXT_BYTES]; if (disc_id_text(dvd, id)) ...
int disc_id_text(disc_t *dvd, char (&text)[DISC_ID_TEXT_BYTES]);
