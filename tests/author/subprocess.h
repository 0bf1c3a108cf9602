// Running tools and the program from tests without a shell: arguments go
// to the child as they are, whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace discs {

struct spawn_t {
    std::vector<std::string> argv;      // argv[0] is searched in PATH unless it holds a '/'
    std::vector<std::string> env;       // "NAME=value", added to (or replacing in) the environment
    std::string out_path = "/dev/null"; // standard output, truncated first
    std::string err_path;               // standard error; empty: the same file as out_path
    // RLIMIT_FSIZE of the child, with SIGXFSZ at its default action (the
    // child must ignore it itself to see EFBIG); 0: no limit. Standard output
    // and error count too.
    std::uint64_t file_size_limit_bytes = 0;
    // The child is killed by SIGALRM after this many seconds (a run that
    // hangs ends as 128 + SIGALRM); 0: no limit.
    unsigned time_limit_seconds = 0;
};

// Starts the child with standard input from /dev/null, no signal blocked or
// ignored, and waits for it. Returns the status
// as a shell shows it: the exit code, 128+n for signal n, 127 when the child
// could not be started (errno_out tells why).
int spawn_wait(const spawn_t &plan, int *errno_out = nullptr);

// The first executable file called name in the directories of PATH
// (/usr/bin:/bin when unset); "" when there is none.
std::string find_in_path(const std::string &name);

// Everything in a file ("" when it cannot be read).
std::string slurp(const std::string &path);

} // namespace discs
