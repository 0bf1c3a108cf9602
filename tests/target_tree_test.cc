#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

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
    int foreseen = -1;    // what foresee_target_tree gives, when not result (with the same err)
    std::string foreseen_more = ""; // what it says after err
};

// Lists every path under dir, to see that foreseeing the tree made nothing.
std::string tree_of(const std::string &dir) {
    std::string listing;
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir, error))
        listing += entry.path().string() + "\n";
    return listing;
}

TEST(CliTargetTree, Levels) {
    const tree_case_t cases[] = {
        {"fresh", "", "MOVIE", 0, "", "MOVIE/VIDEO_TS"},
        {"all_exist", "dir", "MOVIE", 0, "", "MOVIE/VIDEO_TS"},
        {"target_is_file", "target", "MOVIE", 1,
         "The target directory is not valid, it may be a ordinary file\n"
         "Faild creating title directory\n" +
             system_line(ENOTDIR) + "@/out/MOVIE: can't be created: " + std::strerror(ENOTDIR) +
             "\n",
         nullptr},
        {"title_is_file", "title", "MOVIE", 1,
         "The title directory is not valid, it may be a ordinary file\n"
         "Faild creating VIDEO_TS directory\n" +
             system_line(ENOTDIR) +
             "@/out/MOVIE/VIDEO_TS: can't be created: " + std::strerror(ENOTDIR) + "\n",
         nullptr},
        // The run fails at its first file there; its dry run stops at once.
        {"video_ts_is_file", "video_ts", "MOVIE", 0,
         "The VIDEO_TS directory is not valid, it may be a ordinary file\n", nullptr, 1,
         "@/out/MOVIE/VIDEO_TS: not a directory; move it away, or give another -o or -n\n"},
        {"empty_title", "", "", 0, "", "VIDEO_TS"},
        {"blank_title", "", "  ", 0, "", "  /VIDEO_TS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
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
        const std::string err = replace_all(c.err, "@", out.substr(0, out.size() - 4));
        const std::string before = tree_of(out.substr(0, out.size() - 4));
        testing::internal::CaptureStderr();
        EXPECT_EQ(foresee_target_tree(out.c_str(), c.title),
                  c.foreseen >= 0 ? c.foreseen : c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  err + replace_all(c.foreseen_more, "@", out.substr(0, out.size() - 4)))
            << "foreseen";
        EXPECT_EQ(tree_of(out.substr(0, out.size() - 4)), before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(make_target_tree(out.c_str(), c.title), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
        if (c.video_ts != nullptr) {
            EXPECT_TRUE(is_dir(out + "/" + c.video_ts));
        }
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

// A level that can't be made, foreseen as the run then meets it (a parent that
// may not be written to is a row of the command table, next_step_messages_test).
TEST(CliTargetTree, LevelsThatCantBeMadeAreForeseen) {
    const std::string base = make_temp_dir("tree");
    struct row_t {
        const char *name;
        std::string targetdir;
        std::string made; // the level named in the lines
        const char *level;
        int error;
    };
    const std::vector<row_t> rows = {
        {"missing_parent", base + "/missing/out", base + "/missing/out", "target", ENOENT},
        {"parent_is_file", base + "/file/out", base + "/file/out", "target", ENOTDIR},
    };
    write_file(base + "/file", "");
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string err = std::string("Faild creating ") + row.level + " directory\n" +
                                system_line(row.error) + row.made +
                                ": can't be created: " + std::strerror(row.error) + "\n";
        const std::string before = tree_of(base);
        testing::internal::CaptureStderr();
        EXPECT_EQ(foresee_target_tree(row.targetdir.c_str(), "MOVIE"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err) << "foreseen";
        EXPECT_EQ(tree_of(base), before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(make_target_tree(row.targetdir.c_str(), "MOVIE"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
        EXPECT_EQ(tree_of(base), before);
    }
    // What can be made is foreseen to be: a fresh target under a relative path, and a
    // target that names its trailing slash.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(base);
    for (const char *target : {"fresh", "fresh/", "fresh//"}) {
        SCOPED_TRACE(target);
        testing::internal::CaptureStderr();
        EXPECT_EQ(foresee_target_tree(target, "MOVIE"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(is_dir(base + "/fresh"));
    }
    std::filesystem::current_path(cwd);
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
