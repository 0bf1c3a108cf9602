// Test seam of the discvault_fault build, linked with
// -Wl,--wrap=DVDReadBlocks,--wrap=DVDReadBytes,--wrap=fdatasync,--wrap=fsync,
// --wrap=rename: the program's own calls of those land here; libdvdread's
// internal reads (ifoOpen) do not.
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
//   DISCVAULT_HOLD_BLOCK=<b>          a block read that covers block b (in the
//                                     domain of DISCVAULT_FAIL_DOMAIN_BLOCKS when
//                                     given) appends "held\n" to the log and
//                                     never returns (a run cut off mid-file)
//   DISCVAULT_FAIL_FLUSH=<suffix>     fdatasync of a file whose path ends in
//                                     suffix fails with EIO (a disk that lost
//                                     the data it had taken)
//   DISCVAULT_HOLD_FLUSH=<suffix>     fdatasync of a file whose path ends in
//                                     suffix is slow (a disk taking a big
//                                     copy's pages), in one of two ways:
//   DISCVAULT_HOLD_FLUSH_MARK=<file>  ... the first one creates file and waits
//                                     until the test removes it (at most 60 s)
//   DISCVAULT_HOLD_FLUSH_MS=<ms>      ... it waits ms milliseconds
//   DISCVAULT_SYNC_LOG=<file>         every rename, fsync and fdatasync is
//                                     appended in the order made:
//                                     "rename <from> <to>\n" (as given),
//                                     "fsync <path>\n", "fdatasync <path>\n"
//                                     (the descriptor's path)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>

namespace {

struct fault_plan_t {
    long long block = -1;
    long long domain_blocks = -1;
    long long bytes_call = -1;
    long long hold_block = -1;
    const char *hold = nullptr;
    const char *gate = nullptr;
    const char *flush_suffix = nullptr;
    const char *hold_flush_suffix = nullptr;
    const char *hold_flush_mark = nullptr;
    long long hold_flush_ms = -1;
    FILE *log = nullptr;
    FILE *sync_log = nullptr;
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
    plan.hold_block = number_from("DISCVAULT_HOLD_BLOCK");
    plan.hold = std::getenv("DISCVAULT_READ_HOLD");
    plan.gate = std::getenv("DISCVAULT_READ_GATE");
    plan.flush_suffix = std::getenv("DISCVAULT_FAIL_FLUSH");
    plan.hold_flush_suffix = std::getenv("DISCVAULT_HOLD_FLUSH");
    plan.hold_flush_mark = std::getenv("DISCVAULT_HOLD_FLUSH_MARK");
    plan.hold_flush_ms = number_from("DISCVAULT_HOLD_FLUSH_MS");
    if (const char *log = std::getenv("DISCVAULT_FAIL_LOG")) {
        plan.log = std::fopen(log, "a");
    }
    if (const char *log = std::getenv("DISCVAULT_SYNC_LOG")) {
        plan.sync_log = std::fopen(log, "a");
    }
    return plan;
}

const fault_plan_t &plan() {
    static const fault_plan_t the_plan = read_plan();
    return the_plan;
}

// Whether fd's path ends in suffix (a null or empty suffix: no).
bool path_ends_in(int fd, const char *suffix) {
    if (suffix == nullptr || *suffix == '\0') {
        return false;
    }
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    const auto suffix_bytes = static_cast<ssize_t>(std::strlen(suffix));
    return n >= suffix_bytes && std::memcmp(path + n - suffix_bytes, suffix,
                                            static_cast<std::size_t>(suffix_bytes)) == 0;
}

// Appends "<call> <fd's path>" to the sync log, when there is one.
void log_sync(const char *call, int fd) {
    FILE *log = plan().sync_log;
    if (log == nullptr) {
        return;
    }
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n < 0 ? 0 : n] = '\0';
    std::fprintf(log, "%s %s\n", call, path);
    std::fflush(log);
}

// A signal's handler may interrupt the sleeps: the wait goes on.
void hold_flush() {
    const fault_plan_t &p = plan();
    const timespec poll{0, 10 * 1000000};
    static bool marked = false; // only the first such flush waits for the test
    if (p.hold_flush_mark != nullptr) {
        if (marked) {
            return;
        }
        marked = true;
        const int fd = open(p.hold_flush_mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        }
        struct stat mark;
        for (int i = 0; i < 6000 && stat(p.hold_flush_mark, &mark) == 0; ++i) {
            nanosleep(&poll, nullptr);
        }
        return;
    }
    for (long long i = 0; i < p.hold_flush_ms / 10; ++i) {
        nanosleep(&poll, nullptr);
    }
}

} // namespace

extern "C" {
ssize_t __real_DVDReadBlocks(dvd_file_t *, int, size_t, unsigned char *);
ssize_t __real_DVDReadBytes(dvd_file_t *, void *, size_t);
ssize_t __wrap_DVDReadBlocks(dvd_file_t *file, int offset, size_t count, unsigned char *data);
ssize_t __wrap_DVDReadBytes(dvd_file_t *file, void *data, size_t count);
int __real_fdatasync(int fd);
int __wrap_fdatasync(int fd);
int __real_fsync(int fd);
int __wrap_fsync(int fd);
int __real_rename(const char *from, const char *to);
int __wrap_rename(const char *from, const char *to);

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
    if (p.hold_block >= first && p.hold_block < end &&
        (p.domain_blocks < 0 || DVDFileSize(file) == p.domain_blocks)) {
        if (p.log != nullptr) {
            std::fprintf(p.log, "held\n");
            std::fflush(p.log);
        }
        for (;;) {
            pause();
        }
    }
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
    log_sync("fdatasync", fd);
    if (path_ends_in(fd, plan().hold_flush_suffix)) {
        hold_flush();
    }
    if (path_ends_in(fd, plan().flush_suffix)) {
        errno = EIO;
        return -1;
    }
    return __real_fdatasync(fd);
}

int __wrap_fsync(int fd) {
    log_sync("fsync", fd);
    return __real_fsync(fd);
}

int __wrap_rename(const char *from, const char *to) {
    const int renamed = __real_rename(from, to);
    const int saved_errno = errno;
    if (FILE *log = plan().sync_log; log != nullptr && renamed == 0) {
        std::fprintf(log, "rename %s %s\n", from, to);
        std::fflush(log);
    }
    errno = saved_errno;
    return renamed;
}
}
