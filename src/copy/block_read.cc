#include "copy/block_read.h"

#include <algorithm>
#include <cerrno>
#include <climits>

// The whole run goes to the source in one call. Only when that call comes back
// short is the run read again one block per call, so that the result is the
// sum of the per-block results and every block has been asked for, the way a
// caller that counts failed blocks expects.
int DVDReadBlock(copy_source_t &source, int off, unsigned int blocks, unsigned char *buf,
                 const std::function<void(int block, int error)> &failed) {
    if (blocks == 0) {
        return 0;
    }
    if (off >= 0 && blocks <= static_cast<unsigned int>(INT_MAX - off) &&
        source.read_blocks(off, blocks, buf) == static_cast<ssize_t>(blocks)) {
        return static_cast<int>(blocks);
    }
    long long sum = 0;
    for (unsigned int i = 0; i < blocks; ++i) {
        const long long block = static_cast<long long>(off) + i;
        if (block < 0 || block > INT_MAX) {
            sum -= 1; // no block of a DVD domain lives there
            continue;
        }
        unsigned char *data = buf + static_cast<std::size_t>(i) * DVD_VIDEO_LB_LEN;
        errno = 0;
        const ssize_t got = source.read_blocks(block, 1, data);
        if (got != 1 && failed) {
            failed(static_cast<int>(block), errno);
        }
        sum += got;
    }
    if (sum > INT_MAX || sum < INT_MIN) {
        return -1;
    }
    return static_cast<int>(sum);
}

ssize_t DVDReadWholeFile(
    copy_source_t &source, unsigned char *data, std::size_t size_bytes,
    const std::function<void(int64_t at_bytes, std::size_t piece_bytes, int error)> &failed) {
    const ssize_t got = source.read_bytes(0, data, size_bytes);
    if (got == static_cast<ssize_t>(size_bytes)) {
        return got;
    }
    for (std::size_t at = 0; at < size_bytes; at += DVD_VIDEO_LB_LEN) {
        const std::size_t piece = std::min<std::size_t>(DVD_VIDEO_LB_LEN, size_bytes - at);
        errno = 0;
        if (source.read_bytes(static_cast<int64_t>(at), data + at, piece) !=
            static_cast<ssize_t>(piece)) {
            failed(static_cast<int64_t>(at), piece, errno);
        }
    }
    return got;
}
