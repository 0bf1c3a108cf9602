// Paths are composed into fixed buffers of 260 bytes (259 characters and the
// terminator), always with '/' as the separator.
#pragma once

#include <cstddef>

constexpr std::size_t PATH_BYTES = 260;

// Formats into buf. Returns 0 when the whole path fits; returns 1 after
// writing one line to standard error when it would need more than 259
// characters, leaving buf holding an empty string (never a cut path).
// Example: if (compose_path(targetname, "%s/%s/VIDEO_TS", dir, name)) return 1;
int compose_path(char (&buf)[PATH_BYTES], const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The last part of path: what follows its last '/', or all of it without one.
// Example: base_name("/backup/MOVIE/VIDEO_TS/VTS_01_1.VOB") is "VTS_01_1.VOB".
const char *base_name(const char *path);

// As compose_path, but silent: returns 1 with buf empty when the path does
// not fit, and writes nothing.
// Example: if (try_compose_path(targetname, "%s/%s", dir, name) == 0) unlink(targetname);
int try_compose_path(char (&buf)[PATH_BYTES], const char *format, ...)
    __attribute__((format(printf, 2, 3)));
