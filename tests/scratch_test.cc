// Scratch directories go when the test that made them passes, and stay,
// named, when it fails: the test program runs its own probe to see it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "run.h"

namespace fs = std::filesystem;

namespace {

// The value of "name: value" on a line of text, "" when there is no such line.
std::string field(const std::string &text, const std::string &name) {
    const std::size_t at = text.find(name + ": ");
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + name.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

} // namespace

// Run only by the test below, in a child of its own.
TEST(Scratch, DISABLED_Probe) {
    const std::string dir = make_temp_dir("probe");
    write_file(dir + "/file", "bytes");
    const std::string shared = make_temp_dir("probe-shared", scratch_life_t::process);
    std::printf("test dir: %s\nprocess dir: %s\n", dir.c_str(), shared.c_str());
    const char *outcome = std::getenv("DISCVAULT_SCRATCH_PROBE");
    EXPECT_STRNE(outcome == nullptr ? "" : outcome, "fail");
}

TEST(Scratch, PassedTestsLeaveNothingAndFailedOnesSayWhere) {
    for (const std::string outcome : {"pass", "fail"}) {
        SCOPED_TRACE(outcome);
        const run_result_t r = run_discvault(
            {"--gtest_also_run_disabled_tests", "--gtest_filter=Scratch.DISABLED_Probe"},
            "/proc/self/exe", {"DISCVAULT_SCRATCH_PROBE=" + outcome});
        const std::string dir = field(r.out, "test dir");
        const std::string shared = field(r.out, "process dir");
        ASSERT_NE(dir, "") << r.out;
        ASSERT_NE(shared, "") << r.out;
        if (outcome == "pass") {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_FALSE(fs::exists(dir));
            EXPECT_FALSE(fs::exists(shared));
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(field(r.out, "scratch kept for a look"), dir) << r.out;
            EXPECT_NE(r.out.find("scratch kept for a look: " + shared + "\n"), std::string::npos)
                << r.out;
            EXPECT_TRUE(fs::exists(dir + "/file"));
            EXPECT_TRUE(fs::exists(shared));
            fs::remove_all(dir);
            fs::remove_all(shared);
        }
    }
}
