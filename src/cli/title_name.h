// The disc's title name: from -n, or from the volume label of the raw volume.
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

// Terminates the 32 label bytes in title (33 bytes) after the last byte that
// is not a blank; a zero byte counts as not blank. 32 blanks stay 32 blanks.
void trim_volume_label(char *title);

enum class disc_title_t {
    usable,
    generic,      // holds "DVD_VIDEO"
    no_directory, // holds '/' or '\\', or is "." or ".."
};

// Judges a title name read from the disc as the name of one directory.
disc_title_t check_disc_title(const char *title);

enum class title_name_result_t {
    settled,
    unreadable, // no -n and the volume label could not be read
    refused,    // no -n and the label is too generic or no directory name
};

// The title-name step: fills title_name (TITLE_NAME_BYTES, zero-filled) from
// provided_title_name (cut to 32 characters, with a message) or, when that is
// null, from the volume label of device. Writes the messages of every
// outcome other than settled.
// Example: if (settle_title_name(nullptr, "/dev/sr0", title_name) != ...settled) ...
title_name_result_t settle_title_name(const char *provided_title_name, const char *device,
                                      char *title_name);
