/*
 * Runs the program in two ways. The collecting way waits for the exit and reads both streams back
 * from files in a scratch directory, whereas the other returns a pid at once, leaving the caller
 * to wait for the process and read its error file.
 */
#include "run.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

run_result_t run_discvault(const std::vector<std::string> &args, const std::string &binary,
                           const std::vector<std::string> &env) {
    discs::spawn_t plan;
    plan.argv.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = env;
    return run_collected(plan);
}

// plan is taken by value, so setting the output paths doesn't touch the caller's copy.
run_result_t run_collected(discs::spawn_t plan) {
    const std::string dir = make_temp_dir("run");
    plan.out_path = dir + "/stdout";
    plan.err_path = dir + "/stderr";

    run_result_t result;
    int error = 0;
    result.status = discs::spawn_wait(plan, &error);
    result.out = discs::slurp(plan.out_path);
    result.err = discs::slurp(plan.err_path);
    // A start failure is added to the collected error text, so a test that prints err shows the
    // reason.
    if (error != 0)
        result.err +=
            "run_discvault: cannot start " + plan.argv[0] + ": " + std::strerror(error) + "\n";
    // Both files have been read into result by now; a failed removal doesn't affect the outcome.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}

pid_t start_discvault(const std::vector<std::string> &args, const std::string &err_path,
                      const std::string &binary, const std::vector<std::string> &env) {
    std::vector<std::string> words = {binary.empty() ? std::string(DISCVAULT_BIN) : binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char **e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    // Pointers are taken only once environment is complete: adding a string later could move the
    // others and leave these dangling.
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawn doesn't search PATH, so a bare program name is looked up in the current
    // directory. argv and envp point into local vectors, which only have to last until this call
    // returns.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}
