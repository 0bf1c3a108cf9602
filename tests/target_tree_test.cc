/*
 * Checks make_target_tree on a real file system: its return value, the exact text on standard
 * error and what lies on disk afterwards. Levels walks a table of starting states, from nothing
 * there to a file in place of a level; the other tests cover a missing parent and paths over 259
 * characters. Each row of the table gets a new scratch directory, so no row sees another's
 * leftovers.
 */
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "cli/target_tree.h"
#include "lines.h"
#include "run.h"

namespace {

bool is_file(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void touch(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    // A failed assertion returns from touch only; the calling test goes on, marked as failed.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

struct tree_case_t {
    const char *name;
    const char *present; // "", "dir" (all three levels), "target", "title", "video_ts": as a file
    const char *title;
    int result;
    std::string err;
    const char *video_ts; // the VIDEO_TS directory expected afterwards, relative to out
};

TEST(CliTargetTree, Levels) {
    // A file in place of a level is reported but does not stop the work: the failure comes one
    // level down, with ENOTDIR. Nothing is made below VIDEO_TS, so a file there still gives 0. An
    // empty title puts VIDEO_TS straight under out, while two blanks are kept as a directory name.
    const tree_case_t cases[] = {
        {"fresh", "", "MOVIE", 0, "", "MOVIE/VIDEO_TS"},
        {"all_exist", "dir", "MOVIE", 0, "", "MOVIE/VIDEO_TS"},
        {"target_is_file", "target", "MOVIE", 1,
         "The target directory is not valid, it may be a ordinary file\n"
         "Faild creating title directory\n" +
             system_line(ENOTDIR),
         nullptr},
        {"title_is_file", "title", "MOVIE", 1,
         "The title directory is not valid, it may be a ordinary file\n"
         "Faild creating VIDEO_TS directory\n" +
             system_line(ENOTDIR),
         nullptr},
        {"video_ts_is_file", "video_ts", "MOVIE", 0,
         "The VIDEO_TS directory is not valid, it may be a ordinary file\n", nullptr},
        {"empty_title", "", "", 0, "", "VIDEO_TS"},
        {"blank_title", "", "  ", 0, "", "  /VIDEO_TS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // out itself is not made here, so rows with an empty present also cover creating the
        // target level.
        const std::string out = make_temp_dir("tree") + "/out";
        const std::string present = c.present;
        if (present == "target") {
            touch(out);
        } else if (!present.empty()) {
            ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
            const std::string title_dir = out + "/" + c.title;
            if (present == "title") {
                touch(title_dir);
            } else {
                ASSERT_EQ(mkdir(title_dir.c_str(), 0755), 0);
            }
            if (present == "video_ts") {
                touch(title_dir + "/VIDEO_TS");
            } else if (present == "dir") {
                ASSERT_EQ(mkdir((title_dir + "/VIDEO_TS").c_str(), 0755), 0);
            }
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(make_target_tree(out.c_str(), c.title), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        if (c.video_ts != nullptr) {
            EXPECT_TRUE(is_dir(out + "/" + c.video_ts));
        }
        // Only in these rows does make_target_tree create out; in the others the test made it with
        // 0755 or put a file there.
        if (present == "") {
            struct stat info;
            ASSERT_EQ(stat(out.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        if (present == "video_ts") {
            EXPECT_TRUE(is_file(out + "/MOVIE/VIDEO_TS"));
        }
    }
}

TEST(CliTargetTree, MissingParentIsNotMade) {
    const std::string parent = make_temp_dir("tree") + "/missing";
    testing::internal::CaptureStderr();
    // The missing parent is not filled in, so creating out fails with ENOENT.
    EXPECT_EQ(make_target_tree((parent + "/out").c_str(), "MOVIE"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Faild creating target directory\n" + system_line(ENOENT));
    EXPECT_FALSE(is_dir(parent));
}

TEST(CliTargetTree, PathsOverTheLimitAreRefused) {
    const std::string base = make_temp_dir("tree");
    // The title level would need 260 characters; the target level fits and is made.
    const std::string out = base + "/" + std::string(257 - base.size() - 1, 'o');
    // With a base of 40 characters the name takes 257 - 40 - 1 = 216, so out has 257 and "/AB"
    // brings it to 260. A base over 256 would wrap the unsigned subtraction.
    ASSERT_EQ(out.size() + 3, 260u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(make_target_tree(out.c_str(), "AB"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The path " + out + "/AB is longer than 259 characters\n");
    EXPECT_TRUE(is_dir(out));

    const std::string too_long(300, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(make_target_tree(too_long.c_str(), "AB"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The path " + too_long + " is longer than 259 characters\n");
}

} // namespace
