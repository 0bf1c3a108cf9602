// Test seam of the discvault_fault build, linked with
// -Wl,--wrap=DVDReadBlocks,--wrap=DVDReadBytes,--wrap=fdatasync: the
// program's own calls of those land here; libdvdread's internal reads
// (ifoOpen) do not.
//
// Environment, read once (only this test build reads any):
//   DISCVAULT_FAIL_BLOCK=<b>          a block read that covers block b fails (-1)
//   DISCVAULT_FAIL_DOMAIN_BLOCKS=<n>  ... only in a domain of DVDFileSize n blocks
//   DISCVAULT_FAIL_BYTES=<k>          the k-th DVDReadBytes call (from 1) reads
//                                     one byte fewer than asked
//   DISCVAULT_FAIL_LOG=<file>         every block request is appended as
//                                     "<offset> <count>\n"
//   DISCVAULT_READ_HOLD=<file>        a block read made once file exists never
//                                     returns (a drive that stops answering;
//                                     only a signal ends the run)
//   DISCVAULT_READ_GATE=<file>        every block read waits until file exists
//                                     (a drive that answers when the test says)
//   DISCVAULT_FAIL_FLUSH=<suffix>     fdatasync of a file whose path ends in
//                                     suffix fails with EIO (a disk that lost
//                                     the data it had taken)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>

namespace {

struct fault_plan_t {
    long long block = -1;
    long long domain_blocks = -1;
    long long bytes_call = -1;
    const char *hold = nullptr;
    const char *gate = nullptr;
    const char *flush_suffix = nullptr;
    FILE *log = nullptr;
};

long long number_from(const char *name) {
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    return std::strtoll(text, nullptr, 10);
}

fault_plan_t read_plan() {
    fault_plan_t plan;
    plan.block = number_from("DISCVAULT_FAIL_BLOCK");
    plan.domain_blocks = number_from("DISCVAULT_FAIL_DOMAIN_BLOCKS");
    plan.bytes_call = number_from("DISCVAULT_FAIL_BYTES");
    plan.hold = std::getenv("DISCVAULT_READ_HOLD");
    plan.gate = std::getenv("DISCVAULT_READ_GATE");
    plan.flush_suffix = std::getenv("DISCVAULT_FAIL_FLUSH");
    if (const char *log = std::getenv("DISCVAULT_FAIL_LOG")) {
        plan.log = std::fopen(log, "a");
    }
    return plan;
}

const fault_plan_t &plan() {
    static const fault_plan_t the_plan = read_plan();
    return the_plan;
}

} // namespace

extern "C" {
ssize_t __real_DVDReadBlocks(dvd_file_t *, int, size_t, unsigned char *);
ssize_t __real_DVDReadBytes(dvd_file_t *, void *, size_t);
ssize_t __wrap_DVDReadBlocks(dvd_file_t *file, int offset, size_t count, unsigned char *data);
ssize_t __wrap_DVDReadBytes(dvd_file_t *file, void *data, size_t count);
int __real_fdatasync(int fd);
int __wrap_fdatasync(int fd);

ssize_t __wrap_DVDReadBlocks(dvd_file_t *file, int offset, size_t count, unsigned char *data) {
    const fault_plan_t &p = plan();
    if (p.log != nullptr) {
        std::fprintf(p.log, "%d %zu\n", offset, count);
        std::fflush(p.log);
    }
    struct stat gate_stat;
    if (p.hold != nullptr && stat(p.hold, &gate_stat) == 0) {
        for (;;) {
            pause();
        }
    }
    const timespec poll{0, 10 * 1000000};
    while (p.gate != nullptr && stat(p.gate, &gate_stat) != 0) {
        nanosleep(&poll, nullptr);
    }
    const long long first = offset;
    const long long end = first + static_cast<long long>(count);
    if (p.block >= first && p.block < end &&
        (p.domain_blocks < 0 || DVDFileSize(file) == p.domain_blocks)) {
        return -1;
    }
    return __real_DVDReadBlocks(file, offset, count, data);
}

ssize_t __wrap_DVDReadBytes(dvd_file_t *file, void *data, size_t count) {
    static long long calls = 0;
    if (++calls == plan().bytes_call && count > 0) {
        return __real_DVDReadBytes(file, data, count - 1);
    }
    return __real_DVDReadBytes(file, data, count);
}

int __wrap_fdatasync(int fd) {
    const char *suffix = plan().flush_suffix;
    if (suffix != nullptr && *suffix != '\0') {
        char link[64];
        char path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        const std::size_t suffix_bytes = std::strlen(suffix);
        if (n >= static_cast<ssize_t>(suffix_bytes) &&
            std::memcmp(path + n - static_cast<ssize_t>(suffix_bytes), suffix, suffix_bytes) == 0) {
            errno = EIO;
            return -1;
        }
    }
    return __real_fdatasync(fd);
}
}
