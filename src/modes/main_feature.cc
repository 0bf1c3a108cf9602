// Placeholder until this piece is built.
#include "modes/main_feature.h"

int DVDMirrorMainFeature(dvd_reader_t *, const char *, const char *) { return 1; }
