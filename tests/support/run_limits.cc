/*
 * Puts the program first in argv, DISCVAULT_BIN when binary is empty, then args unchanged, and
 * passes the plan with its size limit to run_collected.
 */
#include "run_limits.h"

run_result_t run_discvault_with_file_limit(const std::vector<std::string> &args,
                                           std::uint64_t file_size_bytes,
                                           const std::string &binary) {
    discs::spawn_t plan;
    plan.argv.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.file_size_limit_bytes = file_size_bytes;
    return run_collected(plan);
}
