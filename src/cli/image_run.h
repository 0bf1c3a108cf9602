// --image: the run around the image of the whole medium in <target>/<title
// name>/<title name>.iso: its plan (modes/image.h) carried out by the runner
// through the seams of the run description (run_seams.h), with --rescue the
// image's rescue reader, sink and map (image/image_copy.h).
#pragma once

#include "backup/run_record.h"
#include "cli/run_description.h"
#include "disc/disc.h"

// A directory tree has no image: true after "A directory tree is not a
// disc; use -M to back up its files\n" when device is a directory.
// Example: if (run.mode == run_mode_t::image && refuse_image_of_tree(run.dvd)) return EXIT_FAILED;
bool refuse_image_of_tree(const char *device);

// The image of a medium that is no directory tree (refuse_image_of_tree
// comes first). With --verify compares and creates nothing; with --dry-run
// prints the one write; else makes the target and title directories, locks
// the title directory, refuses to write over the medium itself, and writes
// the image (with --rescue its map <title name>.iso.map, with --checksums
// SHA256SUMS). Returns the exit status: EXIT_DONE, EXIT_UNREADABLE
// (unreadable blocks rescued as zeros), EXIT_DIFFERS (verify),
// EXIT_STILL_SCRAMBLED, or EXIT_FAILED after the lines of the failure.
// Example: return run_image(dvd.get(), run, title_name, record);
int run_image(disc_t *dvd, const run_description_t &run, const char *title_name,
              run_record_t &record);
