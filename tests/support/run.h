// Running the built program and looking at what it left behind.
#pragma once

#include <string>
#include <vector>

struct run_result_t {
    int status = -1; // exit status as a shell sees it (255 for exit(-1)); 128+n for signal n
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the program (DISCVAULT_BIN, or binary when given) with args, standard
// input from /dev/null, and collects both streams and the status; env
// entries "NAME=value" are added to (or replace in) the inherited
// environment. A binary that cannot be started gives status 127.
// Example: auto r = run_discvault({"-I", "-i", disc.image});
run_result_t run_discvault(const std::vector<std::string> &args, const std::string &binary = "",
                           const std::vector<std::string> &env = {});

// A new empty directory under the build tree's scratch area.
std::string make_temp_dir(const std::string &tag = "t");

// Byte comparison of two files (false when either is missing).
bool same_file(const std::string &a, const std::string &b);

// The names of the regular files in a directory, sorted.
std::vector<std::string> list_files(const std::string &dir);

std::string read_file(const std::string &path);
