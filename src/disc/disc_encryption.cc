#include "disc/disc_encryption.h"

#include <algorithm>
#include <vector>

#include "disc/css_pack.h"
#include "disc/disc_open.h"
#include "disc/drive_copyright.h"
#include "handles.h"

disc_encryption_t DVDGetDiscEncryption(disc_t *dvd, const char *device, int title_sets) {
    switch (drive_copyright(device)) {
    case drive_copyright_t::css:
        return disc_encryption_t::encrypted;
    case drive_copyright_t::none:
        return disc_encryption_t::clear;
    case drive_copyright_t::unknown:
        break;
    }
    std::vector<unsigned char> blocks(static_cast<std::size_t>(ENCRYPTION_PROBE_BLOCKS) *
                                      DVD_VIDEO_LB_LEN);
    bool read_any = false;
    for (int title_set = 1; title_set <= title_sets; ++title_set) {
        const dvd_file_ptr vobs(DVDOpenFile(dvd->reader.get(), title_set, DVD_READ_TITLE_VOBS));
        if (!vobs)
            continue;
        // On an image a read past the title VOBs returns what follows them: stay inside.
        const ssize_t size_blocks = DVDFileSize(vobs.get());
        const int want = static_cast<int>(std::min<ssize_t>(size_blocks, ENCRYPTION_PROBE_BLOCKS));
        if (want <= 0)
            continue;
        const ssize_t got = DVDReadBlocks(vobs.get(), 0, static_cast<size_t>(want), blocks.data());
        if (got <= 0)
            continue;
        read_any = true;
        if (count_scrambled_packs(blocks.data(), static_cast<std::size_t>(got)) > 0)
            return disc_encryption_t::encrypted;
    }
    if (read_any && !disc_css_library_loaded(*dvd))
        return disc_encryption_t::clear;
    return disc_encryption_t::unknown;
}
