/*
 * Serves a disc image through a FUSE server process so that reads of it can fail, lag or wait,
 * puts files behind loop devices, and looks up where a file lies inside an image. The fuse_image_t
 * constructor turns the plan into server arguments, spawns the server and polls until the served
 * file appears. After that the object and the server meet only in files of one temporary
 * directory: the log that reads() parses and the gate that open_gate() creates. The destructor
 * needs its order: gate, unmount, reaping the server, removing the directory.
 */
#include "bad_media.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <dvdread/dvd_udf.h>

#include "dvd_open.h"
#include "run.h"
#include "subprocess.h"

extern char **environ;

namespace media {

namespace {

bool on_path(const std::string &tool) { return !discs::find_in_path(tool).empty(); }

// The server's form of a range: 16 blocks from 1200 with 2 failures give "1200+16:2"; with
// failures at -1 the suffix is left out, giving "1200+16".
std::string range_text(const bad_range_t &r) {
    std::string text = std::to_string(r.first_block) + "+" + std::to_string(r.blocks);
    if (r.failures >= 0)
        text += ":" + std::to_string(r.failures);
    return text;
}

// Waits up to timeout for the child to end; true when it did (status filled).
bool wait_for(pid_t pid, std::chrono::milliseconds timeout, int *status) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return true; // nothing left to wait for
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The empty mount point holds no file until the server answers for it.
bool mounted(const std::string &path) {
    struct stat served;
    return stat(path.c_str(), &served) == 0 && S_ISREG(served.st_mode);
}

} // namespace

std::string fuse_unavailable() {
    // Opening the device, rather than testing that its node exists, also catches refused
    // permission and a missing driver.
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("FUSE: /dev/fuse can't be opened: ") + std::strerror(errno);
    close(fd);
    if (!on_path("fusermount3"))
        return "FUSE: fusermount3 is not installed (package fuse3)";
    return "";
}

std::string loop_unavailable() {
    if (access("/dev/loop-control", F_OK) != 0)
        return "loop devices: /dev/loop-control is missing";
    if (geteuid() != 0)
        return "loop devices: losetup needs root";
    // PATH may leave out the sbin directories, so both are tried by name as well.
    if (!on_path("losetup") && access("/usr/sbin/losetup", X_OK) != 0 &&
        access("/sbin/losetup", X_OK) != 0)
        return "loop devices: losetup is not installed";
    return "";
}

fuse_image_t::fuse_image_t(const fuse_plan_t &plan) {
    dir_ = make_temp_dir("fuse");
    mountpoint_ = dir_ + "/mnt";
    std::filesystem::create_directory(mountpoint_);
    path_ = mountpoint_ + "/disc.iso";
    log_ = dir_ + "/reads.log";
    const std::string server_err = dir_ + "/server.err";

    std::vector<std::string> args = {DISCVAULT_BADBLOCK_FS_BIN, plan.image, mountpoint_, "--log",
                                     log_};
    for (const bad_range_t &r : plan.bad) {
        args.push_back(r.failures >= 0 ? "--flaky" : "--bad");
        args.push_back(range_text(r));
    }
    if (plan.fail_delay_ms > 0)
        args.insert(args.end(), {"--fail-delay-ms", std::to_string(plan.fail_delay_ms)});
    if (plan.read_delay_ms > 0)
        args.insert(args.end(), {"--read-delay-ms", std::to_string(plan.read_delay_ms)});
    gate_ = dir_ + "/gate";
    if (plan.hold.blocks > 0)
        args.insert(args.end(), {"--hold", range_text(plan.hold), "--gate", gate_, "--hold-skip",
                                 std::to_string(plan.hold_skip)});
    // These pointers lead into the strings of args, so args must not change until the spawn is
    // done.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, server_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Descriptor 1 has to be open before it is duplicated; both output streams then land in the
    // file that the exceptions below quote.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn doesn't search PATH, so argv[0] has to be a path. It returns the error number
    // instead of setting errno.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("fuse_image_t: cannot start ") + argv[0] + ": " +
                                 std::strerror(rc));

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!mounted(path_)) {
        int status = 0;
        // A server that ends early is reported at once, not after the full 20 seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("fuse_image_t: the server ended before the mount: " +
                                     discs::slurp(server_err));
        }
        if (std::chrono::steady_clock::now() >= until) {
            // The destructor doesn't run for a constructor that throws, so the server has to be
            // ended here.
            kill(pid_, SIGTERM);
            wait_for(pid_, std::chrono::seconds(5), &status);
            pid_ = -1;
            throw std::runtime_error("fuse_image_t: no mount after 20 s: " +
                                     discs::slurp(server_err));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

fuse_image_t::~fuse_image_t() {
    if (pid_ > 0) {
        // A read still held would keep the mount busy, so the gate opens before the first unmount.
        open_gate();
        // A file still open on the mount (a loop device being detached) keeps
        // it busy for a moment.
        for (int attempt = 0; attempt < 100; ++attempt) {
            discs::spawn_t plan;
            plan.argv = {"fusermount3", "-u", mountpoint_};
            if (discs::spawn_wait(plan) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        int status = 0;
        if (!wait_for(pid_, std::chrono::seconds(10), &status)) {
            // A server that outlives the unmount by 10 seconds is killed; the second wait reaps
            // it.
            kill(pid_, SIGKILL);
            wait_for(pid_, std::chrono::seconds(10), &status);
        }
    }
    std::error_code ignored;
    // Comes after the unmount, so that the removal doesn't descend into the served file system.
    // The error_code form keeps a failure from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<served_read_t> fuse_image_t::reads() const {
    std::vector<served_read_t> reads;
    std::istringstream lines(discs::slurp(log_));
    served_read_t r;
    std::string result;
    // Stops at the first record that doesn't parse whole; an empty log gives an empty list.
    while (lines >> r.offset_bytes >> r.size_bytes >> result) {
        r.ok = result == "ok";
        reads.push_back(r);
    }
    return reads;
}

std::vector<int> fuse_image_t::reads_of(std::uint64_t first_block, std::uint64_t blocks) const {
    std::vector<int> counts(blocks, 0);
    for (const served_read_t &r : reads()) {
        // At offset 0 the "- 1" below would wrap round for an empty read and count every block
        // asked for.
        if (r.size_bytes == 0)
            continue;
        // Clips the read to the range asked for; a block touched in part counts, and so does a
        // failed read. For blocks 10 to 13, a read of 4096 bytes at offset 22528 gives from 11 and
        // to 13, so the result is {0, 1, 1, 0}. A read outside the range leaves from >= to and
        // counts nothing.
        const std::uint64_t from = std::max(first_block, r.offset_bytes / BLOCK);
        const std::uint64_t to =
            std::min(first_block + blocks, (r.offset_bytes + r.size_bytes - 1) / BLOCK + 1);
        for (std::uint64_t b = from; b < to; ++b)
            ++counts[b - first_block];
    }
    return counts;
}

void fuse_image_t::clear_reads() const {
    // The server appends; emptying the file in place keeps its descriptor valid.
    if (truncate(log_.c_str(), 0) != 0)
        throw std::runtime_error("fuse_image_t: can't empty the read log");
}

bool fuse_image_t::wait_until_held() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The marker isn't removed here, so while it exists later calls return true at once.
    while (access((gate_ + ".held").c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The file's existence is the signal and nothing is written to it. Without O_EXCL a second call is
// harmless, which the destructor relies on after a test has opened the gate.
void fuse_image_t::open_gate() const {
    const int fd = open(gate_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

loop_device_t::loop_device_t(const std::string &file, unsigned sector_bytes) {
    const std::string out = make_temp_dir("loop") + "/losetup.out";
    discs::spawn_t plan;
    plan.argv = {"losetup", "-r", "-f", "--show", file};
    // Options go right after the program name: 2048 gives "losetup -b 2048 -r -f --show file".
    if (sector_bytes != 0)
        plan.argv.insert(plan.argv.begin() + 1, {"-b", std::to_string(sector_bytes)});
    plan.out_path = out;
    const int status = discs::spawn_wait(plan);
    const std::string text = discs::slurp(out);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(out).parent_path(), ignored);
    if (status != 0 || text.rfind("/dev/", 0) != 0)
        throw std::runtime_error("loop_device_t: losetup failed: " + text);
    // Drops the newline after the device name; without one, find gives npos and the whole text is
    // kept.
    path_ = text.substr(0, text.find('\n'));
}

loop_device_t::~loop_device_t() {
    discs::spawn_t plan;
    plan.argv = {"losetup", "-d", path_};
    discs::spawn_wait(plan);
}

image_file_t image_file(const std::string &image, const std::string &name) {
    const disc_ptr dvd = discs::open_disc(image);
    if (!dvd)
        throw std::runtime_error("image_file: libdvdread can't open " + image);
    uint32_t size_bytes = 0;
    const std::string udf_name = "/VIDEO_TS/" + name;
    const uint32_t first = UDFFindFile(dvd->reader.get(), udf_name.c_str(), &size_bytes);
    // UDFFindFile returns 0 for a file it can't find, so block 0 is never a valid answer.
    if (first == 0)
        throw std::runtime_error("image_file: " + image + " has no " + udf_name);
    return {first, size_bytes};
}

} // namespace media
