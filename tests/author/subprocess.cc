/*
 * Runs a program as a child process, waits for it and gives its end as one number; it also
 * searches PATH and reads whole files. spawn_wait builds the arguments and environment before the
 * fork, and start_child then sets up files, signals and limits and calls execve. A close-on-exec
 * pipe between them tells a failed start from a program that ran.
 */
#include "subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace discs {

namespace {

std::vector<std::string> merged_environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        // An extra "LANG=C" drops an inherited "LANG=de", so the child doesn't see both.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto &x : extra)
            if (x.substr(0, x.find('=')) == name)
                replaced = true;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers reach into strings, which must outlive them unchanged. The null at the end is what
// execve stops at.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (auto &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's side: only async-signal-safe calls between fork and exec. A
// failure sends errno through report and ends the child.
[[noreturn]] void start_child(const spawn_t &plan, const char *program, char *const argv[],
                              char *const envp[], int report) {
    const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
    bool ready = true;
    const int in = open("/dev/null", O_RDONLY);
    ready = ready && in >= 0 && dup2(in, 0) == 0;
    const int out = open(plan.out_path.c_str(), out_flags, 0644);
    ready = ready && out >= 0 && dup2(out, 1) == 1;
    if (plan.err_path.empty()) {
        // Both descriptors then share one file offset, so output and errors follow each other
        // instead of overwriting.
        ready = ready && dup2(1, 2) == 2;
    } else {
        const int err = open(plan.err_path.c_str(), out_flags, 0644);
        ready = ready && err >= 0 && dup2(err, 2) == 2;
    }
    // The test process may ignore or block signals; the child starts clean.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // 0 means no limit. Otherwise it holds for each file the child writes.
    if (ready && plan.file_size_limit_bytes != 0) {
        rlimit limit{};
        limit.rlim_cur = static_cast<rlim_t>(plan.file_size_limit_bytes);
        limit.rlim_max = static_cast<rlim_t>(plan.file_size_limit_bytes);
        ready = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The timer survives execve. SIGALRM, back at its default, ends a program that doesn't handle
    // it, and spawn_wait returns 128 + 14 = 142.
    if (ready && plan.time_limit_seconds != 0)
        alarm(plan.time_limit_seconds);
    if (ready)
        execve(program, argv, envp);
    const int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    // Unlike exit, this neither runs the parent's exit handlers nor flushes its copied stdio
    // buffers a second time.
    _exit(127);
}

} // namespace

int spawn_wait(const spawn_t &plan, int *errno_out) {
    if (errno_out != nullptr)
        *errno_out = 0;
    auto failed = [&](int error) {
        if (errno_out != nullptr)
            *errno_out = error;
        return 127;
    };
    if (plan.argv.empty())
        return failed(EINVAL);
    // A bare name is looked up in this process's PATH, not in one given through plan.env.
    const std::string program =
        plan.argv[0].find('/') != std::string::npos ? plan.argv[0] : find_in_path(plan.argv[0]);
    if (program.empty())
        return failed(ENOENT);
    std::vector<std::string> args = plan.argv;
    std::vector<std::string> env = merged_environment(plan.env);
    std::vector<char *> argv = c_strings(args);
    std::vector<char *> envp = c_strings(env);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return failed(errno);
    const pid_t pid = fork();
    if (pid == 0)
        start_child(plan, program.c_str(), argv.data(), envp.data(), report[1]);
    const int fork_error = errno;
    // While the parent held this end open, the read below would never see the end of the pipe.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return failed(fork_error);
    }
    int child_error = 0;
    ssize_t got = 0;
    do {
        // Blocks until execve succeeds, which closes the pipe and gives 0 bytes, or until the
        // child sends its error.
        got = read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    // Done even after a failed start, so that no zombie stays behind.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return failed(errno);
    }
    if (got == static_cast<ssize_t>(sizeof child_error))
        return failed(child_error);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 127;
}

std::string find_in_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    const std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // Without another colon, find returns npos and the entry runs to the end. For
        // "/usr/bin:/bin" the entries span 0 to 8 and 9 to 13, then start is 14 and the loop ends.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry is skipped, not taken as the current directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string slurp(const std::string &path) {
    // A file that can't be opened gives "", just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace discs
