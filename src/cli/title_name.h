// The disc's title name, read from the volume label of the raw volume.
#pragma once

// Reads the 32 bytes at byte 32808 of the raw volume named by device and
// trims the trailing blanks. Returns 0 with the name terminated in title
// (a buffer of at least 33 bytes); returns 1 after one line on standard
// error, with title untouched after a failed open or seek and possibly part
// filled without a terminator after a failed read.
// Example: char title[33] = {}; if (DVDGetTitleName("/dev/sr0", title)) ...
int DVDGetTitleName(const char *device, char *title);
