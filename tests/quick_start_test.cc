// The README's quick start, as a new user runs it: make demo's script says
// where its sample disc is, and every command of the quick start runs as
// written on that disc.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "run.h"
#include "subprocess.h"

namespace {

namespace fs = std::filesystem;

// The commands of the README's quick start: its first sh block.
std::string quick_start_commands() {
    const std::string readme = read_file(std::string(DISCVAULT_SOURCE_DIR) + "/README.md");
    const std::size_t section = readme.find("\n## Quick start\n");
    if (section == std::string::npos)
        return "";
    const std::size_t begin = readme.find("```sh\n", section);
    const std::size_t end = readme.find("\n```", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "";
    return readme.substr(begin + 6, end - begin - 6);
}

TEST(QuickStart, TheDemoSaysWhereItsDiscIsAndEveryCommandRunsOnIt) {
    const std::string home = make_temp_dir("quick_start");
    const std::string checkout = home + "/checkout"; // what the commands take for the checkout
    fs::create_directories(checkout + "/build/dev");
    fs::create_symlink(DISCVAULT_BIN, checkout + "/build/dev/discvault");

    // make demo: the build, then this script with the built program.
    discs::spawn_t demo;
    demo.argv = {"bash", std::string(DISCVAULT_SOURCE_DIR) + "/scripts/demo.sh", DISCVAULT_BIN,
                 DISCVAULT_AUTHOR_BIN};
    demo.env = {"DEMO_DIR=" + checkout + "/build/demo"};
    demo.out_path = home + "/demo.out";
    demo.err_path = home + "/demo.err";
    ASSERT_EQ(discs::spawn_wait(demo), 0)
        << discs::slurp(demo.out_path) << discs::slurp(demo.err_path);
    const std::string disc = checkout + "/build/demo/disc/disc.iso";
    const std::string said = discs::slurp(demo.out_path);
    EXPECT_NE(said.find("== the sample disc: " + disc + " "), std::string::npos) << said;
    EXPECT_NE(said.find("the sample disc is " + disc + " "), std::string::npos) << said;
    ASSERT_TRUE(fs::is_regular_file(disc));

    const std::string commands = quick_start_commands();
    ASSERT_NE(commands, "") << "no sh block under \"## Quick start\" in the README";
    // Every line but make demo itself, which ran above, each to succeed.
    std::string script = "set -euo pipefail\ncd '" + checkout + "'\n";
    std::istringstream lines(commands);
    std::vector<std::string> run;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("make demo", 0) == 0)
            continue;
        script += line + "\n";
        if (line.rfind("discvault ", 0) == 0 || line.rfind("(cd ", 0) == 0)
            run.push_back(line);
    }
    // The ones the quick start promises.
    const std::vector<std::string> wanted = {"discvault -M -i",         "discvault -t 1 -i",
                                             "discvault -I --json",     "discvault -M --rescue",
                                             "sha256sum -c SHA256SUMS", "discvault -M --verify"};
    for (const std::string &w : wanted) {
        bool found = false;
        for (const std::string &line : run)
            found = found || line.find(w) != std::string::npos;
        EXPECT_TRUE(found) << "the quick start has no " << w;
    }
    discs::spawn_t quick;
    quick.argv = {"bash", "--norc", "--noprofile", "-c", script};
    quick.env = {"HOME=" + home + "/home", "PATH=/usr/bin:/bin"};
    fs::create_directory(home + "/home");
    quick.out_path = home + "/quick.out";
    quick.err_path = home + "/quick.err";
    ASSERT_EQ(discs::spawn_wait(quick), 0)
        << script << discs::slurp(quick.out_path) << discs::slurp(quick.err_path);

    // What they made.
    const std::string root = checkout + "/build/demo/disc/root/VIDEO_TS";
    for (const std::string &name : list_files(root))
        EXPECT_EQ(read_file(home + "/home/dvd/SAMPLE/VIDEO_TS/" + name),
                  read_file(root + "/" + name))
            << name;
    EXPECT_TRUE(fs::is_regular_file(home + "/home/titles/SAMPLE/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_EQ(read_file(checkout + "/disc.json").rfind("{", 0), 0u);
    EXPECT_FALSE(fs::exists(home + "/home/saved/SAMPLE/discvault.map"));
    EXPECT_NE(discs::slurp(quick.out_path).find("VIDEO_TS/VIDEO_TS.IFO: OK\n"), std::string::npos)
        << discs::slurp(quick.out_path);
}

} // namespace
