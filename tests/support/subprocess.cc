/*
 * Starts a child through posix_spawnp and turns the way it ended into one integer. spawn_wait
 * copies the plan's strings, builds null-terminated pointer arrays over the copies, redirects
 * descriptors 0 to 2 and blocks until the child is reaped. slurp stands apart and reads a whole
 * file back.
 */
#include "subprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace discs {

namespace {

// Names are compared up to '=', so extra "A=1" drops an inherited "A=0" but keeps "AB=0".
// Duplicates within extra are all passed on.
std::vector<std::string> merged_environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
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

// The pointers borrow the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (auto &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

int spawn_wait(const spawn_t &plan, int *errno_out) {
    if (errno_out != nullptr)
        *errno_out = 0;
    std::vector<std::string> args = plan.argv;
    std::vector<std::string> env = merged_environment(plan.env);
    std::vector<char *> argv = c_strings(args);
    std::vector<char *> envp = c_strings(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, plan.out_path.c_str(), out_flags, 0644);
    // Actions run in the order added, so descriptor 1 is already the output file when it is
    // duplicated; the shared file offset keeps the two streams from overwriting each other.
    if (plan.err_path.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, plan.err_path.c_str(), out_flags, 0644);

    // The test process may ignore or block signals; the child starts clean.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // An empty argv has no program to start and is reported as EINVAL. posix_spawnp returns its
    // error number instead of setting errno.
    const int rc = args.empty()
                       ? EINVAL
                       : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (errno_out != nullptr)
            *errno_out = rc;
        return 127;
    }
    int status = 0;
    // A caught signal can interrupt the wait; trying again keeps the child from being left
    // unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (errno_out != nullptr)
                *errno_out = errno;
            return 127;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 127;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace discs
