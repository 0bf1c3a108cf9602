// What a user at a terminal meets first, each message with what to do next:
// a target level that can't be made names its path, the dry run foresees it
// with the same lines and status, a directory tree without -n says how to
// give one, and a count of one file says "1 file".
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "files.h"
#include "immutable.h"
#include "lines.h"
#include "run.h"
#include "suite_discs.h"

namespace {

namespace fs = std::filesystem;

// Every path under dir, to see that a dry run made nothing.
std::string tree_of(const std::string &dir) {
    std::string listing;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        listing += entry.path().string() + "\n";
    return listing;
}

// The lines of a level that mkdir refused.
std::string faild(const char *level, const std::string &path, int error) {
    return std::string("Faild creating ") + level + " directory\n" + system_line(error) + path +
           ": can't be created: " + std::strerror(error) + "\n";
}

// The line after one of those below where the level in the way ends the run.
std::string not_a_directory(const std::string &path) {
    return path + ": not a directory; move it away, or give another -o or -n\n";
}

const std::string TARGET_IS_FILE = "The target directory is not valid, it may be a ordinary file\n";
const std::string TITLE_IS_FILE = "The title directory is not valid, it may be a ordinary file\n";
const std::string VIDEO_TS_IS_FILE =
    "The VIDEO_TS directory is not valid, it may be a ordinary file\n";

struct row_t {
    const char *name;
    std::vector<std::string>
        args; // "@" stands for the test's directory, IMAGE and TREE for the disc
    int status;
    std::string err;        // "@" as in args
    const char *out;        // nullptr: not looked at
    bool dry_too = false;   // --dry-run added gives the same lines and status, and makes nothing
    bool last_line = false; // err is the last line of standard error alone
    bool immutable = false; // @/stuck is made immutable first
};

TEST(NextStepMessages, EachCommandItsLinesAndStatus) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string base = make_temp_dir("next_step");
    write_file(base + "/file", "");
    fs::create_directories(base + "/titlefile");
    write_file(base + "/titlefile/SAMPLE", "");
    fs::create_directories(base + "/vtsfile/SAMPLE");
    write_file(base + "/vtsfile/SAMPLE/VIDEO_TS", "");
    fs::create_directories(base + "/stuck");
    immutable_guard_t guard;
    const bool immutable = set_immutable(base + "/stuck", true);
    if (immutable)
        guard.paths.push_back(base + "/stuck");

    const std::string tree_lines =
        "Can't open secified device TREE - check your DVD device\n"
        "You must provide a title name when you read your DVD-Video structure direct from the "
        "HD\n"
        "give a title name with -n NAME; the backup then goes into <directory>/NAME/VIDEO_TS\n";
    const std::vector<row_t> rows = {
        {"missing_parent",
         {"-M", "-i", "IMAGE", "-o", "@/missing/out"},
         255,
         faild("target", "@/missing/out", ENOENT),
         "",
         true},
        {"target_is_a_file",
         {"-M", "-i", "IMAGE", "-o", "@/file"},
         255,
         TARGET_IS_FILE + faild("title", "@/file/SAMPLE", ENOTDIR),
         "",
         true},
        {"title_is_a_file",
         {"-T", "1", "-i", "IMAGE", "-o", "@/titlefile"},
         255,
         TITLE_IS_FILE + faild("VIDEO_TS", "@/titlefile/SAMPLE/VIDEO_TS", ENOTDIR),
         "",
         true},
        {"target_immutable",
         {"-t", "1", "-i", "IMAGE", "-o", "@/stuck"},
         255,
         faild("title", "@/stuck/SAMPLE", EPERM),
         "",
         true,
         false,
         true},
        {"parent_immutable",
         {"-M", "--rescue", "-i", "IMAGE", "-o", "@/stuck/out"},
         255,
         faild("target", "@/stuck/out", EPERM),
         "",
         true,
         false,
         true},
        // The run fails at its first file in VIDEO_TS; the dry run at the line before.
        {"video_ts_is_a_file_dry",
         {"-M", "--dry-run", "-i", "IMAGE", "-o", "@/vtsfile"},
         255,
         VIDEO_TS_IS_FILE + not_a_directory("@/vtsfile/SAMPLE/VIDEO_TS"),
         ""},
        {"image_missing_parent",
         {"--image", "-i", "IMAGE", "-o", "@/missing/out"},
         255,
         faild("target", "@/missing/out", ENOENT),
         "",
         true},
        {"image_title_is_a_file",
         {"--image", "-i", "IMAGE", "-o", "@/titlefile"},
         255,
         TITLE_IS_FILE + not_a_directory("@/titlefile/SAMPLE"),
         "",
         true},
        {"tree_without_n", {"-M", "-i", "TREE", "-o", "@/out"}, 1, tree_lines, "", true},
        {"tree_without_n_verify",
         {"-t", "1", "--verify", "-i", "TREE", "-o", "@/out"},
         1,
         tree_lines,
         ""},
        {"one_file_dry",
         {"-t", "1", "--dry-run", "-i", "IMAGE", "-o", "@/one"},
         0,
         "",
         "write @/one/SAMPLE/VIDEO_TS/VTS_01_1.VOB 679936\n1 file, 679936 bytes\n"},
        {"one_file_summary",
         {"-t", "1", "-v", "1", "-i", "IMAGE", "-o", "@/one"},
         0,
         "1 file, 0.6 MiB in T s into @/one/SAMPLE\n",
         "",
         false,
         true},
        // Of the backup the row before made.
        {"one_file_verified",
         {"-t", "1", "--verify", "-i", "IMAGE", "-o", "@/one"},
         0,
         "1 of 1 file identical\n",
         ""},
    };
    const auto placed = [&](const std::string &text) {
        return replace_all(replace_all(replace_all(text, "@", base), "IMAGE", disc.image), "TREE",
                           disc.root);
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.immutable && !immutable) {
            std::printf("%s skipped: no immutable flag here (%s)\n", row.name,
                        std::strerror(errno));
            continue;
        }
        std::vector<std::string> args;
        for (const std::string &arg : row.args)
            args.push_back(placed(arg));
        std::vector<std::vector<std::string>> runs = {args};
        if (row.dry_too) {
            runs.push_back(args);
            runs.back().push_back("--dry-run");
        }
        for (const std::vector<std::string> &run : runs) {
            const bool dry = run.back() == "--dry-run" && row.dry_too;
            SCOPED_TRACE(dry ? "with --dry-run" : "as given");
            const std::string before = tree_of(base);
            const run_result_t r = run_discvault(run);
            EXPECT_EQ(r.status, row.status) << r.err;
            std::string err = std::regex_replace(r.err, std::regex(" in [0-9]+\\.[0-9] s into "),
                                                 " in T s into ");
            if (row.last_line)
                err = err.substr(err.rfind('\n', err.size() - 2) + 1);
            EXPECT_EQ(err, placed(row.err));
            if (row.out != nullptr) {
                EXPECT_EQ(r.out, placed(row.out));
            }
            if (dry) {
                EXPECT_EQ(tree_of(base), before) << "the dry run made something";
            }
        }
    }
}

} // namespace
