// A rescue from a drive reads the blocks of a failed area one by one past
// the kernel's page cache (disc/direct_read.h): through libdvdread's buffered
// reads one bad sector fails the whole page-cache unit around it, hundreds of
// good blocks, on every later read too.
#pragma once

#include <cstdint>

#include <dvdread/dvd_reader.h>

#include "disc/direct_read.h"
#include "disc/disc.h"

// The direct reads of a rescue run. A null device: the source is no block
// device (an image file, a directory tree), and every read is libdvdread's.
struct direct_rescue_t {
    direct_device_ptr device;
    // libdvdread decrypts the VOBs through libdvdcss on a disc that may be
    // CSS-protected: their bytes come from libdvdread, and the direct read
    // only tells which blocks the drive can't read.
    bool vob_data_from_library = false;
};

// The direct reads for a rescue from dvd's device (the -i text), once the
// disc is open (whether libdvdread loaded libdvdcss is known then). The VOBs' bytes
// come from libdvdread when it loaded libdvdcss and the drive doesn't say
// that the disc has no copy protection. Prints nothing.
// Example: direct_rescue_t direct = DVDOpenDirectRescue(dvd.get());
direct_rescue_t DVDOpenDirectRescue(const disc_t *dvd);

// One block of a failed area: block of domain in file, which begins at
// first_disc_block on the disc (DVDFirstDiscBlock). A direct read there;
// where the bytes must come from libdvdread, only after the direct read gave
// the block, libdvdread's read of it. True when data holds the block's 2048
// bytes. Without a device, or with first_disc_block 0, libdvdread's read alone.
// Example: if (DVDReadRescueBlock(direct, file, DVD_READ_TITLE_VOBS, first, 40, data)) ...
bool DVDReadRescueBlock(direct_rescue_t &direct, dvd_file_t *file, dvd_read_domain_t domain,
                        uint32_t first_disc_block, int block, unsigned char *data);
