/*
 * Reads one libdvdread domain as blocks or bytes, refusing positions that the library's narrower
 * integer types can't hold.
 */
#include "copy/copy_source.h"

#include <cerrno>
#include <climits>

ssize_t domain_source_t::read_blocks(int64_t first_block, int64_t blocks, unsigned char *data) {
    // No block of a DVD domain lives outside an int's range.
    if (first_block < 0 || blocks < 0 || first_block > INT_MAX || blocks > INT_MAX - first_block) {
        // Nothing was read, so an errno left by an earlier call must not pass for this failure's
        // reason.
        errno = 0;
        return -1;
    }
    return DVDReadBlocks(file_.get(), static_cast<int>(first_block),
                         static_cast<std::size_t>(blocks), data);
}

ssize_t domain_source_t::read_bytes(int64_t offset_bytes, unsigned char *data,
                                    std::size_t size_bytes) {
    // The range test comes before the cast, and reading starts only if the seek landed exactly on
    // the offset.
    if (offset_bytes < 0 || offset_bytes > INT32_MAX ||
        DVDFileSeek(file_.get(), static_cast<int32_t>(offset_bytes)) !=
            static_cast<int32_t>(offset_bytes))
        return -1;
    return DVDReadBytes(file_.get(), data, size_bytes);
}
