#include "disc/child_probe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How the child ends when it gets to its end; anything else is a crash
// (AddressSanitizer and UndefinedBehaviorSanitizer exit with 1).
constexpr int CHILD_PASSED = 42;
constexpr int CHILD_FAILED = 43;

// The signals that the program may catch to clean up after itself: in the
// child the parent's handlers must not run, so these end it as by default.
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

[[noreturn]] void run_in_child(bool (*probe)(void *), void *context, int lines_fd,
                               const sigset_t &parent_mask) {
    for (const int s : CAUGHT_SIGNALS)
        std::signal(s, SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &parent_mask, nullptr);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The library's lines (its logger writes to stderr) go to the parent
    // through the pipe; standard output goes nowhere. The stdio buffers
    // copied from the parent are never flushed: the child ends with _exit.
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
    else
        close(STDOUT_FILENO);
    dup2(lines_fd, STDERR_FILENO);
    _exit(probe(context) ? CHILD_PASSED : CHILD_FAILED);
}

// The offsets of this process's seekable descriptors: the child shares the
// open files of the reader with the parent, and its reads move them.
std::vector<std::pair<int, off_t>> file_positions() {
    std::vector<std::pair<int, off_t>> positions;
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return positions;
    const int own_fd = dirfd(fds);
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own_fd || fd < 0 || fd > INT32_MAX)
            continue;
        const off_t at = lseek(static_cast<int>(fd), 0, SEEK_CUR);
        if (at >= 0)
            positions.emplace_back(static_cast<int>(fd), at);
    }
    closedir(fds);
    return positions;
}

std::int64_t now_ms() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reads what the child writes until it closes the pipe (or ends). With a time
// limit (seconds > 0), a child that has not closed it by then is killed, and
// *killed set; the pipe closes as it dies.
std::string read_until_closed(int fd, pid_t child, int seconds, bool *killed) {
    std::string text;
    char chunk[4096];
    const std::int64_t deadline = now_ms() + std::int64_t{seconds} * 1000;
    for (;;) {
        if (seconds > 0 && !*killed) {
            const std::int64_t left = deadline - now_ms();
            pollfd ready = {fd, POLLIN, 0};
            const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0) {
                kill(child, SIGKILL);
                *killed = true;
            }
        }
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0)
            text.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return text;
    }
}

struct reader_probe_t {
    dvd_reader_t *dvd;
    int n;
    bool (*probe)(dvd_reader_t *, int);
};

bool run_reader_probe(void *context) {
    const reader_probe_t *p = static_cast<const reader_probe_t *>(context);
    return p->probe(p->dvd, p->n);
}

} // namespace

probe_result_t DVDProbeInChild(dvd_reader_t *dvd, int n, bool (*probe)(dvd_reader_t *, int)) {
    reader_probe_t context{dvd, n, probe};
    return DVDProbeInChildWithin(run_reader_probe, &context, 0);
}

probe_result_t DVDProbeInChildWithin(bool (*probe)(void *), void *context, int seconds) {
    probe_result_t result;
    int lines[2];
    if (pipe2(lines, O_CLOEXEC) != 0)
        return result;
    // The wait needs SIGCHLD's default disposition: ignored, the kernel
    // reaps the child itself and its status is lost.
    struct sigaction default_chld = {};
    default_chld.sa_handler = SIG_DFL;
    sigemptyset(&default_chld.sa_mask);
    struct sigaction old_chld = {};
    sigaction(SIGCHLD, &default_chld, &old_chld);
    // No handler of the parent's may run in the child before it has reset them.
    sigset_t all;
    sigset_t parent_mask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &parent_mask);
    const std::vector<std::pair<int, off_t>> positions = file_positions();

    const pid_t child = fork();
    if (child == 0) {
        close(lines[0]);
        run_in_child(probe, context, lines[1], parent_mask);
    }
    pthread_sigmask(SIG_SETMASK, &parent_mask, nullptr);
    close(lines[1]);
    if (child < 0) {
        close(lines[0]);
        sigaction(SIGCHLD, &old_chld, nullptr);
        return result;
    }
    bool killed = false;
    std::string library_lines = read_until_closed(lines[0], child, seconds, &killed);
    close(lines[0]);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    sigaction(SIGCHLD, &old_chld, nullptr);
    for (const auto &[fd, at] : positions)
        lseek(fd, at, SEEK_SET);
    if (waited != child)
        return result;
    if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_PASSED)
        result.verdict = probe_verdict_t::passed;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_FAILED)
        result.verdict = probe_verdict_t::failed;
    else
        result.verdict = probe_verdict_t::crashed;
    result.timed_out = killed && result.verdict == probe_verdict_t::crashed;
    result.library_lines = std::move(library_lines);
    return result;
}
