// Placeholder until this piece is built.
#include "copy/ifo_copy.h"

int DVDCopyIfoBup(dvd_reader_t *, const title_set_info_t *, int, const char *, const char *) { return 1; }
