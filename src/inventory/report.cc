// Placeholder until this piece is built.
#include "inventory/report.h"

int DVDDisplayInfo(dvd_reader_t *, const char *) { return 1; }
