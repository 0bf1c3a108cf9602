// Whether a medium is a DVD-Video disc at all, before an image of it is
// made: a file system on it that holds VIDEO_TS.
#pragma once

#include "disc/disc.h"

// True when the medium that dvd reads (device: an image file or a block
// device) holds VIDEO_TS: libdvdread's UDF look-up finds the video manager's
// IFO or BUP there, or else the ISO 9660 tree lists a file in it. Reads only
// the file systems' own blocks, never a file's, so a damaged disc whose
// IFOs can't be read still counts. Prints nothing; a medium that can't be
// opened counts as none.
// Example: if (!DVDMediumHoldsVideo(dvd, "/dev/sr0")) ...
bool DVDMediumHoldsVideo(disc_t *dvd, const char *device);
