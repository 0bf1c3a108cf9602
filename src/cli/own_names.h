// The program's own files that a backup will read, replace or create in its
// title directory, checked before it reads a block of the disc: so a name
// that would refuse the run late, after the whole disc was read, refuses it
// at once, and its dry run gives the same answer.
#pragma once

#include "cli/run_description.h"

// Checks the names that run uses in <targetdir>/<title_name>/ beside what
// the identity check reads (the record, the map): the manifest whenever a
// run may drop a line of it or write it, the temporaries of the manifest and
// of the map, and for --image the image itself (a link to a regular file is
// left to the image's own open). Returns 0, or 1 after "%s is not a regular file".
// Example: if (refuse_unsafe_own_names(run, "MOVIE")) return -1;
int refuse_unsafe_own_names(const run_description_t &run, const char *title_name);
