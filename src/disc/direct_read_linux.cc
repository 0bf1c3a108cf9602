#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>

#include "disc/direct_read.h"

namespace {

constexpr int64_t BLOCK_BYTES = DVD_VIDEO_LB_LEN;
// Larger logical blocks than this are no device we know of.
constexpr int64_t MAX_LOGICAL_BLOCK_BYTES = 64 * 1024;

bool power_of_two(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

direct_device_t *DVDOpenDirect(const char *device) {
    struct stat info;
    if (stat(device, &info) != 0 || !S_ISBLK(info.st_mode))
        return nullptr;
    const int fd = open(device, O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int logical = 0;
    if (ioctl(fd, BLKSSZGET, &logical) != 0 || !power_of_two(logical) ||
        logical > MAX_LOGICAL_BLOCK_BYTES) {
        close(fd);
        return nullptr;
    }
    const int64_t span_bytes = std::max<int64_t>(BLOCK_BYTES, logical);
    const long page = sysconf(_SC_PAGESIZE);
    const auto alignment =
        static_cast<std::size_t>(std::max<int64_t>(logical, page > 0 ? page : 4096));
    void *memory = nullptr;
    if (posix_memalign(&memory, alignment, static_cast<std::size_t>(span_bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    return new direct_device_t{fd, logical, span_bytes,
                               aligned_bytes_ptr(static_cast<unsigned char *>(memory))};
}

void DVDCloseDirect(direct_device_t *device) {
    if (device == nullptr)
        return;
    close(device->fd);
    delete device;
}

int DVDReadDirectBlock(direct_device_t *device, uint32_t block, unsigned char *data) {
    const int64_t pos_bytes = static_cast<int64_t>(block) * BLOCK_BYTES;
    // The logical block holding the 2048 bytes (they never straddle two:
    // both sizes are powers of two).
    const int64_t start_bytes = pos_bytes / device->span_bytes * device->span_bytes;
    ssize_t got = 0;
    do {
        got = pread(device->fd, device->buffer.get(), static_cast<std::size_t>(device->span_bytes),
                    static_cast<off_t>(start_bytes));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    if (got != device->span_bytes)
        return EIO;
    std::memcpy(data, device->buffer.get() + (pos_bytes - start_bytes), BLOCK_BYTES);
    return 0;
}
