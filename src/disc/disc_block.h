// Where a file of the disc lies on it, for reads that go to the device
// itself instead of through libdvdread's file calls; and one block of a file
// read through them.
#pragma once

#include <cstdint>

#include "disc/disc.h"

// The block (counted from the disc's start) where domain of title_set (0 for
// the video manager) begins: the block of its file in the UDF file system,
// VTS_nn_1.VOB for the title VOBs (one run of blocks on the disc), the same
// block libdvdread adds to its own offsets. Returns 0 when the disc has no
// such file, and for a title set 0's title VOBs. Meaningful for a reader of a
// drive or an image file only: on a directory tree libdvdread's look-up
// answers for every name.
// Example: const uint32_t first = DVDFirstDiscBlock(dvd, 1, DVD_READ_TITLE_VOBS);
uint32_t DVDFirstDiscBlock(disc_t *dvd, int title_set, dvd_read_domain_t domain);

// Block block (from 0) of file, an IFO or a BUP opened with DVDOpenFile,
// into data (2048 bytes) with DVDFileSeek and DVDReadBytes. False when file
// is null or the block doesn't come whole.
// Example: if (!DVDReadFileBlock(ifo.get(), 3, data)) ... take it from the BUP
bool DVDReadFileBlock(dvd_file_t *file, int block, unsigned char *data);
