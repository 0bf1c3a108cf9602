#include "run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "subprocess.h"

namespace {

std::string scratch_root() { return std::string(DISCVAULT_DISC_CACHE) + "/../scratch"; }

} // namespace

run_result_t run_discvault(const std::vector<std::string> &args, const std::string &binary,
                           const std::vector<std::string> &env) {
    discs::spawn_t plan;
    plan.argv.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = env;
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

std::string make_temp_dir(const std::string &tag) {
    std::string name = tag.empty() ? std::string("t") : tag;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string root = scratch_root();
    std::filesystem::create_directories(root);
    std::string templ = root + "/" + name + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("make_temp_dir: mkdtemp failed under " + root + ": " +
                                 std::strerror(errno));
    return std::filesystem::weakly_canonical(templ).string();
}

bool same_file(const std::string &a, const std::string &b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::error_code ea, eb;
    if (!std::filesystem::is_regular_file(a, ea) || !std::filesystem::is_regular_file(b, eb))
        return false;
    if (std::filesystem::file_size(a, ea) != std::filesystem::file_size(b, eb) || ea || eb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount())
            return false;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

std::vector<std::string> list_files(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) { return discs::slurp(path); }
