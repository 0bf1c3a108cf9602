// Running the built program and looking at what it left behind.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "files.h"
#include "scratch.h"
#include "subprocess.h"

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

// Runs plan (its output paths are replaced) and collects as run_discvault does.
run_result_t run_collected(discs::spawn_t plan);

// Starts the program (DISCVAULT_BIN, or binary when given) with args without
// waiting for it, standard input and output on /dev/null, standard error into
// err_path; env entries "NAME=value" come before the inherited environment,
// so they win. Returns its pid, or -1 when it can't be started.
// Example: const pid_t pid = start_discvault({"-M", "--rescue", ...}, out + "/err");
pid_t start_discvault(const std::vector<std::string> &args, const std::string &err_path,
                      const std::string &binary = "", const std::vector<std::string> &env = {});
