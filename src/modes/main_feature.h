// -F: the title set chosen as the main feature, and nothing else.
#pragma once

#include "copy/engine.h"
#include "disc/disc.h"

// Returns 0 when the main title set was copied completely, 1 otherwise (reported).
int DVDMirrorMainFeature(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                         const char *title_name);
