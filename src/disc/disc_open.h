// Opening the disc so that libdvdread's own lines never reach standard output.
#pragma once

#include <string>

#include "disc/disc.h"

// Opens device (a drive, an image file or a directory holding VIDEO_TS) with
// a logger that writes each distinct line of the library at most once per
// run, on standard error: its errors at every verbosity, except its harmless
// self-checks ("Zero check failed ...", "CHECK_VALUE failed ...") and
// "Couldn't find device name." (every directory tree), which like its other
// lines show only when settings.verbose is 1 or more; the lines met and what they
// tell are kept in the disc. Returns the disc, or null when the library
// gives no reader (its error lines are written then).
//
// Some damaged UDF file systems crash libdvdread's look-up of a file, and its
// first look-up of a disc reads the whole file system down to every entry of
// VIDEO_TS. So a child process makes that first look-up before the reader is
// returned: when the child crashes, the line "libdvdread crashed while
// reading the disc's file system; it counts as unreadable" is written and
// null returned, as for a disc the library can't open.
// Example: const disc_ptr dvd = open_disc("/dev/sr0", {1, 3}); if (!dvd) ...
disc_ptr open_disc(const char *device, const disc_settings_t &settings = {});

// As open_disc, for a file the program only looks into (a backup's image):
// the disc is quiet from the start (disc_t::quiet), so that none of the
// library's lines nor the crash line is written. Returns null when the
// library gives no reader or its first look-up crashes.
// Example: const disc_ptr image = open_disc_quietly("/backup/MOVIE/MOVIE.iso");
disc_ptr open_disc_quietly(const char *device);

// Writes lines that the library logged through this logger in a child
// process ("libdvdread: ...", one a line), each only when this process has
// not met it yet for disc, as the logger would have written them here.
void write_library_lines(disc_t &disc, const std::string &lines);

// Whether libdvdread loaded libdvdcss, so that it can decrypt CSS-scrambled
// sectors: false once the library has said "Encrypted DVD support
// unavailable." while opening disc (it says so on every open without it),
// true when it never said so.
bool disc_css_library_loaded(const disc_t &disc);
