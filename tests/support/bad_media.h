// Sources that fail reads in the kernel, as a damaged disc in a drive does: a
// FUSE file system serving an image with unreadable blocks
// (fuse/badblock_fs.cc), and read-only loop devices over such a file, the
// path a drive's reads take (a block device).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace media {

constexpr std::uint64_t BLOCK = 2048;

struct bad_range_t {
    std::uint64_t first_block = 0; // of the image
    std::uint64_t blocks = 1;
    int failures = -1; // reads that fail before the blocks read; -1: they never read
};

struct fuse_plan_t {
    std::string image; // the file served
    std::vector<bad_range_t> bad;
    unsigned fail_delay_ms = 0; // before each failed answer
    unsigned read_delay_ms = 0; // before every answer
    bad_range_t hold{0, 0};     // reads touching these blocks wait for open_gate()
    unsigned hold_skip = 0;     // except the first hold_skip of them
};

// Why FUSE can't be used here ("" when it can): no /dev/fuse, no fusermount3.
std::string fuse_unavailable();
// Why a loop device can't be used here ("" when it can).
std::string loop_unavailable();

struct served_read_t {
    std::uint64_t offset_bytes = 0;
    std::uint64_t size_bytes = 0;
    bool ok = false;
};

// The image mounted in a new temporary directory for the life of the object;
// unmounted (fusermount3 -u) and the server ended at destruction. Throws
// std::runtime_error when the mount doesn't come up.
// Example: media::fuse_image_t served({image, {{1200, 16}}});
//          run_discvault({"-M", "-i", served.path(), "-o", out});
class fuse_image_t {
  public:
    explicit fuse_image_t(const fuse_plan_t &plan);
    ~fuse_image_t();
    fuse_image_t(const fuse_image_t &) = delete;
    fuse_image_t &operator=(const fuse_image_t &) = delete;

    const std::string &path() const { return path_; } // the served image
    // Every read the server answered so far, in order.
    std::vector<served_read_t> reads() const;
    // Times each block in [first, first + blocks) was part of a read answered so far.
    std::vector<int> reads_of(std::uint64_t first_block, std::uint64_t blocks) const;
    // Forgets the reads so far.
    void clear_reads() const;
    // Waits until a read of the plan's held blocks waits (true), or a minute.
    bool wait_until_held() const;
    // Lets the held reads go on, and every later one.
    void open_gate() const;

  private:
    std::string dir_;
    std::string mountpoint_;
    std::string path_;
    std::string log_;
    std::string gate_;
    pid_t pid_ = -1;
};

// A read-only loop device over file (losetup -r -f --show), detached at
// destruction; sector_bytes other than 0 sets its logical block size
// (losetup -b: 2048 as a DVD drive has). Throws std::runtime_error when
// losetup fails.
class loop_device_t {
  public:
    explicit loop_device_t(const std::string &file, unsigned sector_bytes = 0);
    ~loop_device_t();
    loop_device_t(const loop_device_t &) = delete;
    loop_device_t &operator=(const loop_device_t &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// The first block and the size in bytes of /VIDEO_TS/<name> in an image, from
// its UDF file system. Throws when the image lacks it.
struct image_file_t {
    std::uint64_t first_block = 0;
    std::uint64_t size_bytes = 0;
};
image_file_t image_file(const std::string &image, const std::string &name);

} // namespace media
