#include "scratch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string scratch_root() { return std::string(DISCVAULT_DISC_CACHE) + "/../scratch"; }

struct scratch_lists_t {
    std::mutex mutex;
    std::vector<std::string> test;    // made by the running test
    std::vector<std::string> process; // made outside a test, or to be shared by tests
};

scratch_lists_t &lists() {
    static scratch_lists_t all;
    return all;
}

// Removes what a test left, even where it took away its own write permission.
void remove_tree(const std::string &dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ec)
        return;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ec.clear();
    fs::remove_all(dir, ec);
    if (ec)
        std::printf("cannot remove the scratch directory %s: %s\n", dir.c_str(),
                    ec.message().c_str());
}

// Removes the directories after a success; after a failure keeps them and
// names them below the failure.
void sweep(std::vector<std::string> &dirs, bool failed) {
    std::vector<std::string> taken;
    {
        std::lock_guard<std::mutex> guard(lists().mutex);
        taken.swap(dirs);
    }
    for (const auto &dir : taken) {
        if (failed)
            std::printf("scratch kept for a look: %s\n", dir.c_str());
        else
            remove_tree(dir);
    }
    std::fflush(stdout);
}

class scratch_sweeper : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &info) override {
        sweep(lists().test, info.result()->Failed());
    }
    void OnTestProgramEnd(const testing::UnitTest &unit) override {
        sweep(lists().test, unit.Failed());
        sweep(lists().process, unit.Failed());
    }
};

// Every test program that makes scratch directories links this file, so the
// sweeper is in place before main runs the tests.
const bool SWEEPER_INSTALLED = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new scratch_sweeper);
    return true;
}();

} // namespace

std::string make_temp_dir(const std::string &tag, scratch_life_t life) {
    std::string name = tag.empty() ? std::string("t") : tag;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string root = scratch_root();
    fs::create_directories(root);
    std::string templ = root + "/" + name + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("make_temp_dir: mkdtemp failed under " + root + ": " +
                                 std::strerror(errno));
    const std::string dir = fs::weakly_canonical(templ).string();
    const bool in_test = testing::UnitTest::GetInstance()->current_test_info() != nullptr;
    std::lock_guard<std::mutex> guard(lists().mutex);
    (life == scratch_life_t::test && in_test ? lists().test : lists().process).push_back(dir);
    return dir;
}
