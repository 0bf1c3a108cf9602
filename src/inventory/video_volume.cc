/*
 * Tries the UDF look-up for the video manager's IFO, then for its BUP, and only when both fail
 * walks the ISO 9660 tree. The first two go through dvd's reader, the last through a descriptor of
 * its own on device, closed before the result is judged.
 */
#include "inventory/video_volume.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include "inventory/volume_layout.h"

namespace {

constexpr int64_t BLOCK_BYTES = DVD_VIDEO_LB_LEN;

bool udf_holds(disc_t *dvd, const char *name) {
    uint32_t size_bytes = 0;
    return UDFFindFile(dvd->reader.get(), name, &size_bytes) != 0;
}

// The ISO 9660 tree of the medium at device lists a file in /VIDEO_TS.
bool iso9660_holds_video(const char *device) {
    // Opened here without a word: the image run opens it again and says why it can't.
    const int fd = ::open(device, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    int64_t bytes = 0;
    // A block device reports no size in st_size, so the kernel is asked for it. Where no size is
    // learnt, bytes stays 0 and every block lies outside the medium, so nothing is read.
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        uint64_t device_bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &device_bytes) == 0)
            bytes = static_cast<int64_t>(device_bytes);
    } else if (S_ISREG(st.st_mode)) {
        bytes = st.st_size;
    }
    const volume_layout_t layout = read_volume_layout(
        [fd](int64_t block, unsigned char *data) {
            // A short read counts as a failed block, so no partly filled buffer is parsed.
            return ::pread(fd, data, BLOCK_BYTES, block * BLOCK_BYTES) == BLOCK_BYTES;
        },
        bytes / BLOCK_BYTES);
    ::close(fd);
    // The prefix is 10 characters long, so a longer path has a name after it. Case is ignored.
    for (const volume_file_t &file : layout.files)
        if (file.path.size() > 10 && strncasecmp(file.path.c_str(), "/VIDEO_TS/", 10) == 0)
            return true;
    return false;
}

} // namespace

bool DVDMediumHoldsVideo(disc_t *dvd, const char *device) {
    return udf_holds(dvd, "/VIDEO_TS/VIDEO_TS.IFO") || udf_holds(dvd, "/VIDEO_TS/VIDEO_TS.BUP") ||
           iso9660_holds_video(device);
}
