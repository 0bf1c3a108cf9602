// Placeholder until this piece is built.
#include "copy/vob_copy.h"

int DVDCopyMenu(dvd_reader_t *, const title_set_info_t *, int, const char *, const char *) { return 1; }
int DVDCopyTileVobX(dvd_reader_t *, const title_set_info_t *, int, int, const char *, const char *) { return 1; }
