/*
 * Keeps an ext4 file system on a loop device over a 64 MiB image and stops it abruptly, so that
 * only what had reached the disk remains. The constructor returns at the first step that fails;
 * loop_ and mounted_ record how far it got, and the destructor undoes just that.
 */
#include "power_cut.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "files.h"
#include "scratch.h"
#include "subprocess.h"

namespace media {

namespace {

bool run(const std::vector<std::string> &argv) {
    discs::spawn_t plan;
    plan.argv = argv;
    return discs::spawn_wait(plan) == 0;
}

} // namespace

std::string power_cut_unavailable() {
    std::string why = loop_unavailable();
    if (why.empty() && discs::find_in_path("mkfs.ext4").empty() &&
        access("/usr/sbin/mkfs.ext4", X_OK) != 0 && access("/sbin/mkfs.ext4", X_OK) != 0)
        why = "power cut: mkfs.ext4 is not installed";
    return why;
}

ext4_disk_t::ext4_disk_t() {
    dir_ = make_temp_dir("power-cut");
    mnt_ = dir_ + "/mnt";
    std::filesystem::create_directory(mnt_);
    const std::string image = dir_ + "/fs.img";
    if (!run({"truncate", "-s", "64M", image}) || !run({"mkfs.ext4", "-q", image}))
        return;
    discs::spawn_t plan;
    plan.argv = {"losetup", "-f", "--show", image};
    plan.out_path = dir_ + "/loop";
    if (discs::spawn_wait(plan) != 0)
        return;
    loop_ = read_file(dir_ + "/loop");
    if (!loop_.empty() && loop_.back() == '\n')
        loop_.pop_back();
    mounted_ = run({"mount", loop_, mnt_});
}

ext4_disk_t::~ext4_disk_t() {
    if (mounted_)
        run({"umount", mnt_});
    if (!loop_.empty())
        run({"losetup", "-d", loop_});
}

bool ext4_disk_t::cut() {
    const int fd = ::open(mnt_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The journal isn't flushed first, so changes not yet committed to it are lost.
    __u32 flags = 0x2; // EXT4_GOING_FLAGS_NOLOGFLUSH
    const int shut = ::ioctl(fd, _IOR('X', 125, __u32), &flags);
    ::close(fd);
    // The descriptor is closed by now, as it would keep the mount busy. If umount fails, mounted_
    // stays true and the destructor tries again.
    mounted_ = !run({"umount", mnt_});
    if (shut != 0 || mounted_)
        return false;
    // Mounting again makes ext4 replay its journal.
    mounted_ = run({"mount", loop_, mnt_});
    return mounted_;
}

} // namespace media
