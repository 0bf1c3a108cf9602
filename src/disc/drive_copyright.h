// What a DVD drive says about the copy protection of the disc in it.
#pragma once

enum class drive_copyright_t {
    unknown, // no drive: an image, a directory, a loop device, or a drive that doesn't answer
    none,    // the disc has no copy protection
    css,     // CSS (or CPPM): the drive serves scrambled sectors only after authentication
};

// Asks the block device named by device for the disc's copyright information
// (the DVD READ STRUCTURE command, format 01h, of layer 0). Opens and
// closes the device itself; prints nothing.
// Example: if (drive_copyright("/dev/sr0") == drive_copyright_t::css) ...
drive_copyright_t drive_copyright(const char *device);
