#include "copy/block_read.h"

#include <climits>
#include <cstddef>

// The whole run goes to libdvdread in one call. Only when that call comes back
// short is the run read again one block per call, so that the result is the
// sum of the per-block results and every block has been asked for, the way a
// caller that counts failed blocks expects.
int DVDReadBlock(dvd_file_t *dvd, int off, unsigned int blocks, unsigned char *buf) {
    if (blocks == 0) {
        return 0;
    }
    if (off >= 0 && blocks <= static_cast<unsigned int>(INT_MAX - off) &&
        DVDReadBlocks(dvd, off, blocks, buf) == static_cast<ssize_t>(blocks)) {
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
        sum += DVDReadBlocks(dvd, static_cast<int>(block), 1, data);
    }
    if (sum > INT_MAX || sum < INT_MIN) {
        return -1;
    }
    return static_cast<int>(sum);
}
