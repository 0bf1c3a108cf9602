// Opening the disc so that libdvdread's own lines never reach standard output.
#pragma once

#include "handles.h"

// Opens device (a drive, an image file or a directory holding VIDEO_TS) with
// a logger: the library's errors go to standard error always, its other
// lines only when verbose is 1 or more. Returns the reader, or null when the
// library gives none (its error lines are written then).
// Example: const dvd_reader_ptr dvd = open_disc_reader("/dev/sr0"); if (!dvd) ...
dvd_reader_ptr open_disc_reader(const char *device);
