// Placeholder until this piece is built.
#include "modes/mirror.h"

int DVDMirror(dvd_reader_t *, const char *, const char *) { return 1; }
int DVDMirrorTitleSet(dvd_reader_t *, const char *, const char *, int) { return 1; }
int DVDMirrorVMG(dvd_reader_t *, const title_set_info_t *, const char *, const char *) { return 1; }
int DVDMirrorTitleX(dvd_reader_t *, const title_set_info_t *, int, const char *, const char *) { return 1; }
