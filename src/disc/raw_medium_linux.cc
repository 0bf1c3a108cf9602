/*
 * Opens an image file or block device for reading and fetches runs of 2048-byte blocks by
 * position. open_medium has to succeed first: it leaves the descriptor in the caller's medium_t,
 * where read_medium uses it and the destructor closes it. Each read passes its own offset, so
 * reads can come in any order.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/raw_medium.h"
#include "file_report.h"

namespace {

constexpr int64_t BLOCK_BYTES = 2048;

} // namespace

medium_t::~medium_t() {
    if (fd >= 0)
        ::close(fd);
}

int open_medium(const char *device, medium_t *medium) {
    struct stat st;
    if (::stat(device, &st) == 0 && S_ISDIR(st.st_mode)) {
        medium->kind = medium_kind_t::directory;
        return 2;
    }
    medium->fd = ::open(device, O_RDONLY | O_CLOEXEC);
    if (medium->fd < 0) {
        const int saved_errno = errno;
        say_file("Error opening %s\n%s\n", device, std::strerror(saved_errno));
        return 1;
    }
    if (::fstat(medium->fd, &st) != 0) {
        const int saved_errno = errno;
        say_file("Error reading the size of %s\n%s\n", device, std::strerror(saved_errno));
        return 1;
    }
    // Asked again of the open descriptor, since the path may have changed after the stat above.
    if (S_ISDIR(st.st_mode)) {
        medium->kind = medium_kind_t::directory;
        return 2;
    }
    // fstat gives no usable size for a block device, so the kernel is asked for its bytes.
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (::ioctl(medium->fd, BLKGETSIZE64, &bytes) != 0) {
            const int saved_errno = errno;
            say_file("Error reading the size of %s\n%s\n", device, std::strerror(saved_errno));
            return 1;
        }
        medium->kind = medium_kind_t::block_device;
        medium->bytes = static_cast<int64_t>(bytes);
        return 0;
    }
    medium->kind = medium_kind_t::file;
    medium->bytes = st.st_size;
    return 0;
}

bool read_medium(const medium_t &medium, int64_t first_block, int64_t blocks, unsigned char *data) {
    const std::size_t want = static_cast<std::size_t>(blocks * BLOCK_BYTES);
    std::size_t done = 0;
    while (done < want) {
        // A short read goes on where it stopped: blocks 16 and 17 want 4096 bytes from byte 32768,
        // and after 1000 of them the next call asks for 3096 at 33768. Running into the end gives
        // 0 and fails, with data part filled.
        const ssize_t n = ::pread(medium.fd, data + done, want - done,
                                  first_block * BLOCK_BYTES + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
