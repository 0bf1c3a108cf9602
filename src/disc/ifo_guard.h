// The guard every parse of an IFO goes through (ifo_open.h). libdvdread's IFO parser
// crashes on some damaged IFOs (double frees, writes through null pointers),
// so before the program parses an IFO for the first time, a child process
// parses it: an IFO that crashes the child counts as unreadable, and the
// program goes on as for an IFO that ifoOpen refuses.
#pragma once

#include "disc/disc.h"

// Opens IFO title_set of dvd (0: the video manager's, VIDEO_TS.IFO; n: title
// set n's, VTS_nn_0.IFO) with ifoOpen, once a child process has parsed the
// same IFO first. The child's verdict is kept in the disc, so each IFO of a
// disc costs at most one child:
//   parsed      this process parses the IFO itself and returns the handle;
//   refused     returns null without parsing it again; the library's lines
//               that the child's parse logged are written, as the parse here
//               would have written them;
//   crashed     (a signal, or any other exit status such as a sanitizer's)
//               returns null, after writing the line
//               "libdvdread crashed while reading VIDEO_TS.IFO; it counts as
//               unreadable" once, at every verbosity.
// The child writes nothing to this process's streams and leaves its file
// positions as they were. When no child can be started, the IFO is parsed
// here unguarded, and so it is when the disc's ifo_guard is off.
// Returns the handle, which the caller owns, or null.
// Example: ifo_ptr vmg(DVDOpenGuardedIfo(dvd, 0)); if (!vmg) ...
ifo_handle_t *DVDOpenGuardedIfo(disc_t *dvd, int title_set);

// Judges the video manager's IFO and then every title set's that it
// declares in one child, ahead of the DVDOpenIfo calls that will want them:
// one child for a caller that parses them all (the JSON report) instead of
// one per IFO. A crash ends that child: the IFO it crashed on counts as
// crashed, the ones after it are judged when they are opened. Writes
// nothing; DVDOpenIfo writes each verdict's lines as it would have. Does
// nothing when the video manager's IFO was judged already or the guard is off.
// Example: DVDJudgeDiscIfos(dvd); ifo_ptr vmg(DVDOpenIfo(dvd, 0));
void DVDJudgeDiscIfos(disc_t *dvd);
