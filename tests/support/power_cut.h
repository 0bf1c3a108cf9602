// A power cut in the kernel: an ext4 file system in an image on a loop
// device, mounted in a temporary directory; cut() drops every write not yet
// flushed, as a cut of the power would, and mounts it again (the journal
// replayed). Cut within a few seconds of the run: ext4 writes back on its
// own after about 30 s.
#pragma once

#include <string>

namespace media {

// Why a power cut can't be made here ("" when it can): no loop devices, no mkfs.ext4.
std::string power_cut_unavailable();

// The file system for the life of the object, unmounted and detached at destruction.
// Example: media::ext4_disk_t disk;
//          run_discvault({"-M", "-i", disc.image, "-o", disk.path() + "/out"});
//          ASSERT_TRUE(disk.cut());
class ext4_disk_t {
  public:
    ext4_disk_t();
    ~ext4_disk_t();
    ext4_disk_t(const ext4_disk_t &) = delete;
    ext4_disk_t &operator=(const ext4_disk_t &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &path() const { return mnt_; } // the mount point

    // EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH, unmount, mount.
    // False when any of them fails.
    bool cut();

  private:
    std::string dir_;
    std::string mnt_;
    std::string loop_;
    bool mounted_ = false;
};

} // namespace media
