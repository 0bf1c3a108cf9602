// The disc's title name: from -n, or from the volume label of the raw volume.
#pragma once

#include "disc/volume_label.h"

enum class disc_title_t {
    usable,
    generic,      // holds "DVD_VIDEO"
    no_directory, // holds '/' or '\\', or is "." or ".."
};

// Judges a title name read from the disc as the name of one directory.
disc_title_t check_disc_title(const char *title);

// True when name, as given with -n, names one directory inside the target:
// not empty, not "." or "..", no '/' in it.
// Example: if (!names_one_directory(optarg)) refuse(...);
bool names_one_directory(const char *name);

enum class title_name_result_t {
    settled,
    unreadable, // no -n and the volume label could not be read: the lines end with how to give -n
    refused,    // no -n and the label is too generic or no directory name
};

// The title-name step: fills title_name (TITLE_NAME_BYTES, zero-filled) from
// provided_title_name (cut to 32 bytes, with a message) or, when that is
// null, from the volume label of device. Both are cut before a UTF-8
// character that would not fit whole (see utf8_cut). Writes the messages of every
// outcome other than settled.
// Example: if (settle_title_name(nullptr, "/dev/sr0", title_name) != ...settled) ...
title_name_result_t settle_title_name(const char *provided_title_name, const char *device,
                                      char *title_name);
