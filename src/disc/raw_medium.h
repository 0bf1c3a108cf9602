// The medium an image is made of, read as it is: an image file or a block
// device (a drive, a loop device), with its size. One implementation per
// platform.
#pragma once

#include <cstdint>

enum class medium_kind_t { file, block_device, directory };

// An open medium; closes its descriptor at the end of its life.
struct medium_t {
    int fd = -1;
    medium_kind_t kind = medium_kind_t::file;
    int64_t bytes = 0; // BLKGETSIZE64 for a block device, the file's size for a file

    medium_t() = default;
    medium_t(const medium_t &) = delete;
    medium_t &operator=(const medium_t &) = delete;
    ~medium_t();
};

// Opens device read-only and learns its size. Returns 0; 1 after "Error
// opening %s\n" (or "Error reading the size of %s\n") and the system's text;
// 2 for a directory (nothing printed, nothing kept open).
// Example: medium_t medium; if (open_medium("/dev/sr0", &medium)) ...
int open_medium(const char *device, medium_t *medium);

// Reads blocks [first_block, first_block + blocks) into data. Returns true
// when every byte came.
bool read_medium(const medium_t &medium, int64_t first_block, int64_t blocks, unsigned char *data);
