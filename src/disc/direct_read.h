// Reads of a drive's blocks past the kernel's page cache. libdvdread reads a
// drive with buffered reads, and the kernel reads ahead in units of many
// blocks: when one sector of the disc can't be read, the whole unit fails
// with it, on every later read too. A descriptor of our own, opened with
// O_DIRECT, reads exactly the block asked for, so only the blocks the drive
// can't read fail. One implementation per platform.
#pragma once

#include <cstdint>
#include <memory>

#include "handles.h"

// An open block device for direct reads.
struct direct_device_t {
    int fd;
    int64_t logical_block_bytes; // the device's, from BLKSSZGET: 512 for a loop device, 2048 for a
                                 // drive
    int64_t span_bytes;          // what one read asks for: 2048, or a logical block when larger
    aligned_bytes_ptr buffer;    // span_bytes, aligned for O_DIRECT
};

// Opens device for direct reads when it names a block device. Returns the
// handle (the caller owns it: direct_device_ptr), or null when device is no
// block device (an image file, a directory) or the system refuses the open,
// the logical block size or the buffer. Prints nothing.
// Example: const direct_device_ptr drive(DVDOpenDirect("/dev/sr0")); if (drive) ...
direct_device_t *DVDOpenDirect(const char *device);

// Releases a handle from DVDOpenDirect.
void DVDCloseDirect(direct_device_t *device);

struct direct_device_closer {
    void operator()(direct_device_t *device) const { DVDCloseDirect(device); }
};
using direct_device_ptr = std::unique_ptr<direct_device_t, direct_device_closer>;

// Reads the 2048-byte block at block (counted from the disc's start, not a
// file's) into data. Returns 0, or the errno of the failed read: EIO for a
// block the drive can't read, EIO too for a read that comes back short (past
// the end of the disc). On a device whose logical block is larger than 2048
// bytes the read takes the whole logical block, so a bad neighbour in it
// fails this block too.
// Example: if (DVDReadDirectBlock(drive.get(), first_block + 40, data) == 0) ...
int DVDReadDirectBlock(direct_device_t *device, uint32_t block, unsigned char *data);
