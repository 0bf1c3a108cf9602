// Which disc a title directory holds: one disc per directory, so that two
// discs of the same name never mix in one backup.
#pragma once

#include "disc/disc.h"

// The files of its own that a title directory keeps beside VIDEO_TS.
constexpr char RECORD_NAME[] = "discvault.log";
constexpr char MAP_NAME[] = "discvault.map";

// Refuses a backup of the disc dvd (whose identity is disc_id: 32 hex
// digits, or "" when it can't be read) into title_dir when the directory
// holds another disc's backup: its record's last line, or its rescue map,
// names another disc id; or, when it has neither, an IFO in its VIDEO_TS
// (VIDEO_TS.IFO, VTS_nn_0.IFO) differs from the disc's file of that name
// (a file cut short differs only where it has bytes; one the disc lacks
// differs). Returns 0 to go ahead; 1 after
// "%s holds a backup of another disc (%s); give this one another name with -n\n"
// (the directory, and the other disc's label and id, or the file that
// differs). Reads only; a directory that isn't there holds nothing.
// Example: if (refuse_another_disc(dvd, "/backup/MOVIE", id)) return -1;
int refuse_another_disc(disc_t *dvd, const char *title_dir, const char *disc_id);
