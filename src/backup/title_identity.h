// Which disc a title directory holds: one disc per directory, so that two
// discs of the same name never mix in one backup.
#pragma once

#include "disc/disc.h"

// The files of its own that a title directory keeps beside VIDEO_TS.
constexpr char RECORD_NAME[] = "discvault.log";
constexpr char MAP_NAME[] = "discvault.map";
constexpr char MANIFEST_NAME[] = "SHA256SUMS";

// Refuses a backup of the disc dvd (whose identity is disc_id: 32 hex
// digits, or "" when it can't be read) into title_dir when the directory
// holds another disc's backup: the last line of its record that names a
// disc (within the record's last MiB), its rescue map or the map of its
// image (<title name>.iso.map) names another disc id; or, when none names
// a disc (a record of garbage, an empty one, no record), an IFO in its
// VIDEO_TS (VIDEO_TS.IFO, VTS_nn_0.IFO) differs from the disc's file of that
// name (a file cut short differs only where it has bytes; one the disc
// lacks differs), or its image <title name>.iso is another disc's (its own
// IFOs give another id; where they give none, its volume descriptor holds
// bytes that differ from the disc's). A disc whose identity can't be read
// is another disc than any one named, and than an IFO it can't give the
// bytes of. Returns 0 to go ahead; 1 after
// "%s holds a backup of another disc (%s); give this one another name with -n\n"
// (the directory, and the other disc's label and id, or the file that
// differs: "VIDEO_TS/<name> differs", "<title name>.iso differs"). Reads
// only; a directory that isn't there holds nothing.
// Example: if (refuse_another_disc(dvd, "/backup/MOVIE", id)) return -1;
int refuse_another_disc(disc_t *dvd, const char *title_dir, const char *disc_id);
