// Placeholder until this piece is built.
#include "copy/cell_writer.h"

void align_end_sector(int *, int *, int) {}
int DVDWriteCells(dvd_reader_t *, int *, int *, int, int, const title_set_info_t *, const titles_info_t *, const char *, const char *) { return 1; }
