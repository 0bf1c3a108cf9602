// A read-only FUSE file system for the tests: serves one image file as
// MOUNTPOINT/NAME and fails chosen blocks the way a scratched disc does in a
// drive, with EIO from the kernel.
//
//   discvault_badblock_fs IMAGE MOUNTPOINT [--name NAME] [--bad FIRST+COUNT]...
//       [--flaky FIRST+COUNT:N]... [--fail-delay-ms MS] [--read-delay-ms MS] [--log FILE]
//       [--log-times] [--hold FIRST+COUNT --gate FILE [--hold-skip N]]
//
// Blocks are 2048 bytes, counted from the image's start. A read that touches a
// bad block fails whole: through a loop device a short read comes back as
// success with wrong bytes, so no request that touches one is answered in
// part. A flaky block fails the first N reads that touch it, then reads.
// --fail-delay-ms sleeps before each failed answer (a drive takes seconds),
// --read-delay-ms before every answer (a slow source). --log appends one line
// "OFFSET SIZE ok|eio" (decimal bytes) for every read served; with
// --log-times a fourth field gives the microseconds from the mount to the
// answer (the benchmark's clock of what came when). A read that
// touches a held block is answered only once the gate FILE exists; while it
// waits, FILE.held exists (a drive that stops in the middle of a read, for as
// long as the test wants); with --hold-skip the first N reads that touch
// one pass freely (a block that a later phase of a rescue reads again). The file is opened with
// direct_io, so the offsets of the callers' reads arrive here unchanged. Runs in the foreground
// until unmounted (fusermount3 -u).
#define FUSE_USE_VERSION 31

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t BLOCK_BYTES = 2048;

struct block_range_t {
    std::uint64_t first_block = 0;
    std::uint64_t blocks = 0;
    int failures = -1; // reads that fail before the block reads; -1 for every read
};

struct served_t {
    int image_fd = -1;
    std::uint64_t image_bytes = 0;
    std::string name = "disc.iso";
    std::vector<block_range_t> ranges;
    std::map<std::uint64_t, int> failed_reads; // of flaky blocks, by block
    unsigned fail_delay_ms = 0;
    unsigned read_delay_ms = 0;
    FILE *log = nullptr;
    bool log_times = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    block_range_t hold;
    std::string gate;
    std::uint64_t hold_skip = 0; // reads touching the held blocks that pass before the gate
};

served_t served;

bool is_image(const char *path) { return path[0] == '/' && served.name == path + 1; }

int fs_getattr(const char *path, struct stat *st, fuse_file_info *) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (!is_image(path))
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(served.image_bytes);
    return 0;
}

int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, served.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int fs_open(const char *path, fuse_file_info *fi) {
    if (!is_image(path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

// Whether a read of blocks [first, first + count) fails; counts the read
// against every flaky block it touches.
bool read_fails(std::uint64_t first, std::uint64_t count) {
    bool fails = false;
    for (const block_range_t &r : served.ranges) {
        const std::uint64_t from = std::max(first, r.first_block);
        const std::uint64_t to = std::min(first + count, r.first_block + r.blocks);
        if (from >= to)
            continue;
        if (r.failures < 0) {
            fails = true;
            continue;
        }
        for (std::uint64_t b = from; b < to; ++b) {
            int &done = served.failed_reads[b];
            if (done < r.failures) {
                ++done;
                fails = true;
            }
        }
    }
    return fails;
}

// Holds the read until the gate exists; FILE.held says that it waits.
void wait_at_gate() {
    struct stat gate_stat;
    if (stat(served.gate.c_str(), &gate_stat) == 0)
        return;
    const std::string held = served.gate + ".held";
    const int fd = open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    while (stat(served.gate.c_str(), &gate_stat) != 0)
        usleep(10 * 1000);
}

int fs_read(const char *path, char *buf, size_t size, off_t offset, fuse_file_info *) {
    if (!is_image(path))
        return -ENOENT;
    const auto at = static_cast<std::uint64_t>(offset);
    std::size_t wanted = 0;
    if (at < served.image_bytes)
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, served.image_bytes - at));
    bool fails = false;
    if (wanted > 0) {
        const std::uint64_t first = at / BLOCK_BYTES;
        const std::uint64_t last = (at + wanted - 1) / BLOCK_BYTES;
        fails = read_fails(first, last - first + 1);
        if (first < served.hold.first_block + served.hold.blocks &&
            last >= served.hold.first_block) {
            if (served.hold_skip > 0)
                --served.hold_skip;
            else
                wait_at_gate();
        }
    }
    if (served.read_delay_ms > 0)
        usleep(served.read_delay_ms * 1000);
    int result = 0;
    if (fails) {
        if (served.fail_delay_ms > 0)
            usleep(served.fail_delay_ms * 1000);
        result = -EIO;
    } else {
        std::size_t done = 0;
        while (done < wanted) {
            const ssize_t n =
                pread(served.image_fd, buf + done, wanted - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                result = -EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (result == 0)
            result = static_cast<int>(done);
    }
    if (served.log != nullptr) {
        std::fprintf(served.log, "%llu %llu %s", static_cast<unsigned long long>(at),
                     static_cast<unsigned long long>(size), result < 0 ? "eio" : "ok");
        if (served.log_times)
            std::fprintf(
                served.log, " %lld",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - served.start)
                                           .count()));
        std::fputc('\n', served.log);
        std::fflush(served.log);
    }
    return result;
}

void *fs_init(fuse_conn_info *, fuse_config *cfg) {
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->attr_timeout = 3600;
    cfg->entry_timeout = 3600;
    return nullptr;
}

bool parse_number(const char *text, std::uint64_t *value) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        return false;
    *value = v;
    return true;
}

// "FIRST+COUNT" or, flaky, "FIRST+COUNT:N".
bool parse_range(const std::string &text, bool flaky, block_range_t *range) {
    const std::size_t plus = text.find('+');
    const std::size_t colon = text.find(':');
    if (plus == std::string::npos || (flaky != (colon != std::string::npos)))
        return false;
    std::uint64_t failures = 0;
    if (!parse_number(text.substr(0, plus).c_str(), &range->first_block) ||
        !parse_number(text.substr(plus + 1, colon - plus - 1).c_str(), &range->blocks) ||
        (flaky && (!parse_number(text.substr(colon + 1).c_str(), &failures) || failures > 1000000)))
        return false;
    range->failures = flaky ? static_cast<int>(failures) : -1;
    return true;
}

int usage_error(const char *why) {
    std::fprintf(stderr, "discvault_badblock_fs: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return usage_error("usage: IMAGE MOUNTPOINT [options]");
    const char *image = argv[1];
    const char *mountpoint = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--log-times") {
            served.log_times = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage_error("an option lacks its value");
        const char *value = argv[++i];
        std::uint64_t number = 0;
        block_range_t range;
        if (option == "--name") {
            served.name = value;
        } else if (option == "--bad" || option == "--flaky") {
            if (!parse_range(value, option == "--flaky", &range))
                return usage_error("a block range is not FIRST+COUNT (flaky: FIRST+COUNT:N)");
            served.ranges.push_back(range);
        } else if (option == "--fail-delay-ms" || option == "--read-delay-ms") {
            if (!parse_number(value, &number) || number > 600000)
                return usage_error("a delay is not a number of milliseconds");
            (option == "--fail-delay-ms" ? served.fail_delay_ms : served.read_delay_ms) =
                static_cast<unsigned>(number);
        } else if (option == "--hold") {
            if (!parse_range(value, false, &served.hold))
                return usage_error("the held range is not FIRST+COUNT");
        } else if (option == "--gate") {
            served.gate = value;
        } else if (option == "--hold-skip") {
            if (!parse_number(value, &served.hold_skip))
                return usage_error("--hold-skip takes a number of reads");
        } else if (option == "--log") {
            served.log = std::fopen(value, "a");
            if (served.log == nullptr)
                return usage_error("the log can't be opened");
        } else {
            return usage_error("unknown option");
        }
    }
    if (served.name.empty() || served.name.find('/') != std::string::npos)
        return usage_error("the name is empty or holds a '/'");
    if ((served.hold.blocks != 0) != !served.gate.empty())
        return usage_error("--hold and --gate go together");
    served.image_fd = open(image, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (served.image_fd < 0 || fstat(served.image_fd, &st) != 0)
        return usage_error("the image can't be opened");
    served.image_bytes = static_cast<std::uint64_t>(st.st_size);

    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.init = fs_init;
    // Foreground, one thread (the counts need no lock), read-only.
    std::vector<char *> fuse_argv = {argv[0],
                                     const_cast<char *>("-f"),
                                     const_cast<char *>("-s"),
                                     const_cast<char *>("-o"),
                                     const_cast<char *>("ro,fsname=discvault_badblock"),
                                     const_cast<char *>(mountpoint)};
    return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &ops, nullptr);
}
