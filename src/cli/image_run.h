// --image: the run around the image of the whole medium (image/image_copy.h)
// in <target>/<title name>/<title name>.iso.
#pragma once

#include "backup/run_record.h"
#include "cli/run_description.h"
#include "disc/disc.h"

// A directory tree has no image: true after "A directory tree is not a
// disc; use -M to back up its files\n" when device is a directory.
// Example: if (run.mode == run_mode_t::image && refuse_image_of_tree(run.dvd)) return -1;
bool refuse_image_of_tree(const char *device);

// With --verify compares and creates nothing; else makes
// the target and title directories, locks the title directory, refuses to
// write over the medium itself, and writes the image (with --rescue its
// map <title name>.iso.map, with --checksums SHA256SUMS). Returns the exit
// status: 0, 3 (unreadable blocks rescued as zeros), 4 (verify: differs),
// 5 (scrambled blocks remain), or -1 after the lines of the failure.
// Example: if (options.do_image) return run_image(dvd.get(), run, title_name);
int run_image(disc_t *dvd, const run_description_t &run, const char *title_name,
              run_record_t &record);
