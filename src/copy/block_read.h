// Reading a run of blocks from an opened libdvdread domain.
#pragma once

#include <dvdread/dvd_reader.h>

// Reads blocks [off, off + blocks) into buf (room for blocks * 2048 bytes,
// block k at byte k * 2048). Returns the sum of the per-block results, so the
// run was read only when the result equals blocks; every block of the run is
// requested even after a failed one. blocks 0 reads nothing and gives 0.
// Example: if (DVDReadBlock(file, 1500, 512, buf) != 512) ... read failure
int DVDReadBlock(dvd_file_t *dvd, int off, unsigned int blocks, unsigned char *buf);
