// Running tools and the program from tests without a shell: arguments go
// to the child as they are, whatever they hold.
#pragma once

#include <string>
#include <vector>

namespace discs {

struct spawn_t {
    std::vector<std::string> argv;      // argv[0] is searched in PATH unless it holds a '/'
    std::vector<std::string> env;       // "NAME=value", added to (or replacing in) the environment
    std::string out_path = "/dev/null"; // standard output, truncated first
    std::string err_path;               // standard error; empty: the same file as out_path
};

// Starts the child with standard input from /dev/null and waits for it.
// Returns the status as a shell shows it: the exit code, 128+n for signal n,
// 127 when the child could not be started (errno_out tells why).
int spawn_wait(const spawn_t &plan, int *errno_out = nullptr);

// Everything in a file ("" when it cannot be read).
std::string slurp(const std::string &path);

} // namespace discs
