// -t played: the title the disc's own navigation plays (inventory/navigation.h)
// is the run's title, as if -t had given its number.
#pragma once

#include "cli/run_description.h"
#include "disc/disc.h"

// Walks dvd's navigation and sets run->titles (so the record and a rescue map
// name the run "-t N") to the feature it plays.
// Returns 0; or 1, after "discvault: the disc's navigation reaches no title;
// give -t a number", when it reaches none (the caller prints the usage text).
// Does nothing and returns 0 for a run without -t played.
// Example: if (settle_played_title(dvd, &run) != 0) usage();
int settle_played_title(disc_t *dvd, run_description_t *run);
