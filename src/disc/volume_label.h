// The volume label of a disc, read from its raw volume.
#pragma once

#include <cstddef>

// A title name of at most 32 characters and its terminator.
constexpr std::size_t TITLE_NAME_BYTES = 33;

// Reads the 32 bytes at byte 32808 of the raw volume named by device and
// trims the trailing blanks. Returns 0 with the name terminated in title
// (a buffer of at least 33 bytes); returns 1 after one line on standard
// error, with title untouched after a failed open or seek and possibly part
// filled without a terminator after a failed read.
// Example: char title[33] = {}; if (DVDGetTitleName("/dev/sr0", title)) ...
int DVDGetTitleName(const char *device, char *title);

// Reads the 32 label bytes as DVDGetTitleName does, with its messages, but
// leaves them unterminated and sets *label_bytes to their length without the
// trailing blanks (as trim_volume_label counts it), so that a label holding a
// zero byte keeps it. Returns 0, or 1 after one line on standard error.
// Example: char label[32]; int bytes; if (DVDReadVolumeLabel("/dev/sr0", label, &bytes)) ...
int DVDReadVolumeLabel(const char *device, char *label, int *label_bytes);

// As DVDReadVolumeLabel, but silent: returns 1 with nothing written when the
// label can't be read (a directory tree has none).
int DVDPeekVolumeLabel(const char *device, char *label, int *label_bytes);

// The length of the 32 label bytes without their trailing blanks; a zero
// byte counts as not blank, and 32 blanks count 32.
int volume_label_bytes(const char *label);

// Terminates the 32 label bytes in title (33 bytes) after the last byte that
// is not a blank; a zero byte counts as not blank. 32 blanks stay 32 blanks.
void trim_volume_label(char *title);
