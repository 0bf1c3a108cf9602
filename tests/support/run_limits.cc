#include "run_limits.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "subprocess.h"

run_result_t run_discvault_with_file_limit(const std::vector<std::string> &args,
                                           std::uint64_t file_size_bytes,
                                           const std::string &binary) {
    std::vector<std::string> words;
    words.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::string dir = make_temp_dir("limited");
    const std::string out_path = dir + "/stdout";
    const std::string err_path = dir + "/stderr";
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(file_size_bytes);
    limit.rlim_max = static_cast<rlim_t>(file_size_bytes);

    run_result_t result;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        result.err = std::string("run_discvault_with_file_limit: fork: ") + std::strerror(errno);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = discs::slurp(out_path);
    result.err = discs::slurp(err_path);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
