// Whether a disc is CSS-encrypted, for the reports.
#pragma once

#include "disc/disc.h"

enum class disc_encryption_t {
    unknown,   // no answer: libdvdcss decrypted what was read, or nothing could be read
    clear,     // no CSS
    encrypted, // CSS
};

// Blocks read from the start of each title set's title VOBs.
constexpr int ENCRYPTION_PROBE_BLOCKS = 64;

// The drive's answer where device is a drive that gives one; else the first
// ENCRYPTION_PROBE_BLOCKS blocks of the title VOBs of title sets 1 to
// title_sets, read through dvd: encrypted when any is still scrambled, clear
// when none is and libdvdcss was not loaded (so that libdvdread passed them
// as they are on the disc), unknown otherwise. Prints nothing of its own.
// Example: const disc_encryption_t css = DVDGetDiscEncryption(dvd, "/dev/sr0", 3);
disc_encryption_t DVDGetDiscEncryption(disc_t *dvd, const char *device, int title_sets);
