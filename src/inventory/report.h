// The information report of -I, on standard output.
#pragma once

#include "disc/disc.h"

// Builds both inventories, reads the title name from device and prints the
// report. Returns 0 when the report was printed, 1 when an inventory was not
// available (nothing is printed on standard output then).
// Example: int printed = DVDDisplayInfo(dvd, "/dev/sr0");
int DVDDisplayInfo(disc_t *dvd, const char *device);
