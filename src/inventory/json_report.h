// The information report of -I --json: the facts of the text report and the
// ones scripts need on top, as one JSON document on standard output.
#pragma once

#include "disc/disc.h"

// Builds the inventories as DVDDisplayInfo does (with the same messages),
// reads the title sets' IFOs and the volume label of device, builds the
// whole document in memory and writes it with its line end in one call.
// Returns 0 when it was handed to standard output (the caller flushes and
// checks), 1 when an inventory was not available (nothing is written then).
// Example: int printed = DVDDisplayInfoJson(dvd, "/dev/sr0");
int DVDDisplayInfoJson(disc_t *dvd, const char *device);
