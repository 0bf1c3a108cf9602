// Placeholder until this piece is built.
#include "modes/titles.h"

int DVDMirrorTitles(dvd_reader_t *, const char *, const char *, int) { return 1; }
int DVDMirrorChapters(dvd_reader_t *, const char *, const char *, int, int, int) { return 1; }
