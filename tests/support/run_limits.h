// Running the program under a file size limit, for write failures that root
// cannot be kept from by permission bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run.h"

// Like run_discvault, with RLIMIT_FSIZE set to file_size_bytes and SIGXFSZ
// left at its default action: the program ignores it itself, so a write past
// the limit fails with EFBIG instead of killing it. The child's standard output and error count
// against the limit too; keep it above what the program prints. Example: auto r =
// run_discvault_with_file_limit({"-M", "-i", image, "-o", dir}, 65536);
run_result_t run_discvault_with_file_limit(const std::vector<std::string> &args,
                                           std::uint64_t file_size_bytes,
                                           const std::string &binary = "");
