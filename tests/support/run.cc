#include "run.h"

#include <cstring>
#include <filesystem>

run_result_t run_discvault(const std::vector<std::string> &args, const std::string &binary,
                           const std::vector<std::string> &env) {
    discs::spawn_t plan;
    plan.argv.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = env;
    return run_collected(plan);
}

run_result_t run_collected(discs::spawn_t plan) {
    const std::string dir = make_temp_dir("run");
    plan.out_path = dir + "/stdout";
    plan.err_path = dir + "/stderr";

    run_result_t result;
    int error = 0;
    result.status = discs::spawn_wait(plan, &error);
    result.out = discs::slurp(plan.out_path);
    result.err = discs::slurp(plan.err_path);
    if (error != 0)
        result.err +=
            "run_discvault: cannot start " + plan.argv[0] + ": " + std::strerror(error) + "\n";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
