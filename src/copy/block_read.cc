// Placeholder until this piece is built.
#include "copy/block_read.h"

int DVDReadBlock(dvd_file_t *, int, unsigned int, unsigned char *) { return 0; }
