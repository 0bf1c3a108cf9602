// Every mode, and the ways a run fails, under valgrind's memcheck: no error
// and every heap block released at exit. Skipped where valgrind is not
// installed, and in sanitizer builds, whose binaries valgrind cannot run.
// The program runs with an OpenSSL configuration of the test's own, so the
// machine's never decides the outcome; the rows that hash also run with one
// that loads a module, as many machines' configurations do, which leaves
// libcrypto's loader holding a lock that only the suppressions excuse.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "disc_builder.h"
#include "run.h"

namespace {

// What stands in the way of a backup before the run.
enum class obstacle_t {
    none,
    target_is_file,   // -o names a regular file
    title_vob_is_dir, // VTS_01_1.VOB of the backup is a directory
};

// The OpenSSL configuration the program reads (OPENSSL_CONF).
enum class openssl_conf_t {
    empty,        // nothing to load
    loads_module, // an ssl_conf module, as this kind of machine's own configuration has
};

struct valgrind_case_t {
    const char *name;
    std::vector<std::string> mode; // the mode's options; -i and -o are added
    obstacle_t obstacle;
    int status; // of the program
    openssl_conf_t conf = openssl_conf_t::empty;
};

const char *const MODULE_CONF = "openssl_conf = openssl_init\n"
                                "[openssl_init]\n"
                                "ssl_conf = ssl_sect\n"
                                "[ssl_sect]\n"
                                "system_default = system_default_sect\n"
                                "[system_default_sect]\n"
                                "CipherString = DEFAULT\n";

const valgrind_case_t CASES[] = {
    {"info", {"-I"}, obstacle_t::none, 0},
    {"info_json", {"-I", "--json"}, obstacle_t::none, 0},
    {"mirror", {"-M"}, obstacle_t::none, 0},
    {"title_set", {"-T", "1"}, obstacle_t::none, 0},
    {"video_manager", {"-T", "0"}, obstacle_t::none, 0},
    {"main_feature", {"-F"}, obstacle_t::none, 0},
    {"title", {"-t", "1"}, obstacle_t::none, 0},
    {"chapters", {"-t", "1", "-s", "2", "-e", "3"}, obstacle_t::none, 0},
    {"chapters_of_main_feature", {"-s", "1", "-e", "2"}, obstacle_t::none, 0},
    {"missing_title", {"-t", "9"}, obstacle_t::none, 255},
    {"missing_title_set", {"-T", "7"}, obstacle_t::none, 255},
    {"target_is_a_file", {"-M"}, obstacle_t::target_is_file, 255},
    {"mirror_stops_at_unwritable_vob", {"-M"}, obstacle_t::title_vob_is_dir, 255},
    {"title_stops_at_unwritable_vob", {"-t", "1"}, obstacle_t::title_vob_is_dir, 255},
    {"mirror_with_checksums", {"-M", "--checksums"}, obstacle_t::none, 0},
    {"checksums_of_a_failed_title", {"-t", "1", "--checksums"}, obstacle_t::title_vob_is_dir, 255},
    {"verify_without_a_backup", {"-M", "--verify"}, obstacle_t::none, 4},
    {"mirror_with_checksums_and_a_module_conf",
     {"-M", "--checksums"},
     obstacle_t::none,
     0,
     openssl_conf_t::loads_module},
    {"checksums_of_a_failed_title_and_a_module_conf",
     {"-t", "1", "--checksums"},
     obstacle_t::title_vob_is_dir,
     255,
     openssl_conf_t::loads_module},
};

void PrintTo(const valgrind_case_t &c, std::ostream *os) { *os << c.name; }

class ValgrindRun : public testing::TestWithParam<valgrind_case_t> {};

TEST_P(ValgrindRun, IsCleanAndReleasesEverything) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build";
#endif
    const std::string valgrind = discs::find_in_path("valgrind");
    if (valgrind.empty())
        GTEST_SKIP() << "valgrind is not installed";

    const valgrind_case_t &c = GetParam();
    const discs::disc_t &disc = discs::sample_disc();
    const std::string dir = make_temp_dir("valgrind");
    std::string target = dir + "/target";
    if (c.obstacle == obstacle_t::target_is_file) {
        target = dir + "/a_file";
        std::FILE *f = std::fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    } else if (c.obstacle == obstacle_t::title_vob_is_dir) {
        std::filesystem::create_directories(target + "/SAMPLE/VIDEO_TS/VTS_01_1.VOB");
    }

    const std::string conf = dir + "/openssl.cnf";
    write_file(conf, c.conf == openssl_conf_t::loads_module ? MODULE_CONF : "");

    // One log a process: the program and the children it forks to probe
    // IFOs (which end with _exit, their heap still held).
    const std::string logs = dir + "/valgrind";
    std::filesystem::create_directory(logs);
    std::vector<std::string> args = {"--leak-check=full", "--error-exitcode=1",
                                     std::string("--suppressions=") +
                                         DISCVAULT_VALGRIND_SUPPRESSIONS,
                                     "--log-file=" + logs + "/%p.log", DISCVAULT_BIN};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    args.insert(args.end(), {"-i", disc.image});
    if (c.mode.front() != "-I")
        args.insert(args.end(), {"-o", target});

    const run_result_t r = run_discvault(args, valgrind, {"OPENSSL_CONF=" + conf});
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string parent_line = "Parent PID: " + std::to_string(getpid()) + "\n";
    int programs = 0;
    for (const std::string &name : list_files(logs)) {
        const std::string report = read_file(logs + "/" + name);
        EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
        if (report.find(parent_line) == std::string::npos)
            continue;
        // The program itself releases every block, but for the ones the
        // suppressions excuse.
        ++programs;
        const bool freed = report.find("All heap blocks were freed") != std::string::npos;
        const bool reachable_none = report.find("still reachable: 0 bytes") != std::string::npos;
        EXPECT_TRUE(freed || reachable_none) << report;
    }
    EXPECT_EQ(programs, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ValgrindRun, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<valgrind_case_t> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
