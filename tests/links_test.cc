// Nothing is written through a link into another file: the program's own
// files of more than one link are refused, a target file whose name is a
// hard or symbolic link gets a file of its own (the other file keeps every
// byte), and a title directory or VIDEO_TS that is a symbolic link is refused.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "copy_discs.h"
#include "disc_builder.h"
#include "files.h"
#include "run.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string OUTSIDE_BYTES = "a file of the user's, not the program's\n";

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

nlink_t links_of(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

std::vector<std::string> bad_block_env(const discs::disc_t &disc) {
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/VTS_01_1.VOB") / 2048;
    return {"DISCVAULT_FAIL_BLOCK=700",
            "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)};
}

} // namespace

// Each own name as a hard link to a file outside, in the run that uses it:
// status 255, the line naming it, the other file as it was.
TEST(NoLinkWrittenThrough, AnOwnFileOfMoreThanOneLinkIsRefused) {
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;              // in the title directory LONG
        std::vector<std::string> mode; // the run that uses it
        std::vector<std::string> env;  // for the fault build; empty: the program
    };
    const row_t rows[] = {
        {"discvault.log", {"-M"}, {}},
        {"discvault.log", {"--image"}, {}},
        {"discvault.map", {"-M", "--rescue"}, {}},
        // One unreadable block: the run ends by saving its map.
        {"discvault.map.new", {"-M", "--rescue"}, bad_block_env(disc)},
        {"SHA256SUMS", {"-M", "--checksums"}, {}},
        {"SHA256SUMS.new", {"-M", "--checksums"}, {}},
        {"LONG.iso.map", {"--image", "--rescue"}, {}},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " under " + row.mode.back());
        const std::string scratch = make_temp_dir("own-link");
        write_file(scratch + "/outside", OUTSIDE_BYTES);
        const std::string title_dir = scratch + "/out/LONG";
        fs::create_directories(title_dir);
        const std::string path = title_dir + "/" + row.name;
        fs::create_hard_link(scratch + "/outside", path);
        const run_result_t r =
            run_discvault(with(row.mode, {"-i", disc.image, "-o", scratch + "/out"}),
                          row.env.empty() ? "" : DISCVAULT_FAULT_BIN, row.env);
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.err.find(path + " has more than one link; the program keeps its own files "
                                    "under one name\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(scratch + "/outside"), OUTSIDE_BYTES);
    }
}

// A backup's file whose name is a link, over a complete backup of the disc
// or a fresh one: the run writes a file of its own at the name, and the
// other file keeps every byte.
TEST(NoLinkWrittenThrough, ATargetFileThatIsALinkIsReplacedNotWrittenThrough) {
    const discs::disc_t &disc = discs::long_disc();
    struct link_t {
        const char *name;
        std::function<void(const std::string &from, const std::string &name)> make;
    };
    const link_t links[] = {
        {"a hard link", [](const std::string &from,
                           const std::string &name) { fs::create_hard_link(from, name); }},
        {"a symbolic link",
         [](const std::string &from, const std::string &name) { fs::create_symlink(from, name); }},
    };
    struct row_t {
        std::vector<std::string> mode;
        const char *file; // in the title directory
        const char *from; // the disc's file it must hold after
    };
    const row_t rows[] = {
        {{"-M"}, "VIDEO_TS/VTS_01_1.VOB", "VTS_01_1.VOB"},
        {{"-M"}, "VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS.IFO"},
        {{"-M", "--rescue"}, "VIDEO_TS/VTS_01_1.VOB", "VTS_01_1.VOB"},
        {{"--image"}, "LONG.iso", nullptr},
    };
    for (const link_t &link : links) {
        for (const row_t &row : rows) {
            for (const bool over_a_backup : {true, false}) {
                // Another file's bytes at an IFO's name are another disc's backup.
                if (!over_a_backup && std::string(row.file).ends_with(".IFO"))
                    continue;
                SCOPED_TRACE(std::string(link.name) + " at " + row.file + " under " +
                             row.mode.back() + (over_a_backup ? " over a backup" : ""));
                const std::string scratch = make_temp_dir("target-link");
                const std::string target = scratch + "/out";
                const std::vector<std::string> args =
                    with(row.mode, {"-i", disc.image, "-o", target});
                if (over_a_backup) {
                    ASSERT_EQ(run_discvault(args).status, 0);
                } else {
                    fs::create_directories(target + "/LONG/VIDEO_TS");
                }
                const std::string path = target + "/LONG/" + row.file;
                // The other file: a snapshot's, outside the backup.
                const std::string other = scratch + "/snapshot";
                const std::string other_bytes =
                    over_a_backup ? read_file(path) + "a later edit\n" : OUTSIDE_BYTES;
                write_file(other, other_bytes);
                fs::remove(path);
                link.make(other, path);

                const run_result_t r = run_discvault(args);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(read_file(other), other_bytes) << "written through the link";
                EXPECT_FALSE(fs::is_symlink(path));
                EXPECT_EQ(links_of(path), 1u);
                if (row.from != nullptr) {
                    EXPECT_TRUE(same_file(path, disc.video_ts() + "/" + row.from));
                }
                if (row.mode[0] == "--image") {
                    EXPECT_EQ(read_file(path), read_file(disc.image));
                }
            }
        }
    }
}

// A rescue that resumes in place a file that is now a link (a snapshot
// made with cp -al between the runs, or a symbolic link to a copy): the
// blocks it reads go to a file of the backup's own, which keeps the bytes
// read before; the snapshot keeps its own bytes, the zeros included.
TEST(NoLinkWrittenThrough, ARescueResumedThroughALinkLeavesTheOtherFile) {
    const discs::disc_t &disc = discs::long_disc();
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
        const std::string scratch = make_temp_dir("rescue-link");
        const std::string target = scratch + "/out";
        const std::vector<std::string> args = {"-M", "--rescue", "-i", disc.image, "-o", target};
        const run_result_t first = run_discvault(args, DISCVAULT_FAULT_BIN, bad_block_env(disc));
        ASSERT_EQ(first.status, 3) << first.err;
        const std::string vob = target + "/LONG/VIDEO_TS/VTS_01_1.VOB";
        const std::string snapshot = scratch + "/snapshot.VOB";
        const std::string rescued = read_file(vob);
        if (hard) {
            fs::create_hard_link(vob, snapshot);
        } else {
            fs::copy_file(vob, snapshot);
            fs::remove(vob);
            fs::create_symlink(snapshot, vob);
        }
        const run_result_t resumed = run_discvault(args);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(read_file(snapshot), rescued) << "written through the link";
        EXPECT_FALSE(fs::is_symlink(vob));
        EXPECT_EQ(links_of(vob), 1u);
        EXPECT_TRUE(same_file(vob, disc.video_ts() + "/VTS_01_1.VOB"));
    }
}

// A title directory or VIDEO_TS that is a symbolic link to another
// directory: refused with its line, and the other directory as it was (its
// stale title VOB not removed).
TEST(NoLinkWrittenThrough, ATitleDirectoryOrVideoTsThatIsASymbolicLinkIsRefused) {
    const discs::disc_t &disc = discs::split_disc();
    struct row_t {
        const char *link; // under the target
        std::vector<std::string> mode;
    };
    const row_t rows[] = {{"SPLIT/VIDEO_TS", {"-M"}},
                          {"SPLIT/VIDEO_TS", {"-M", "--rescue"}},
                          {"SPLIT/VIDEO_TS", {"-t", "1"}},
                          {"SPLIT/VIDEO_TS", {"-M", "--dry-run"}},
                          {"SPLIT", {"-M"}},
                          {"SPLIT", {"--image"}},
                          {"SPLIT", {"-M", "--checksums"}},
                          {"SPLIT", {"--image", "--dry-run"}}};
    for (const row_t &row : rows) {
        SCOPED_TRACE(std::string(row.link) + " under " + row.mode.back());
        const std::string scratch = make_temp_dir("dir-link");
        const std::string target = scratch + "/out";
        const std::string elsewhere = scratch + "/elsewhere";
        fs::create_directories(elsewhere);
        write_file(elsewhere + "/VTS_01_2.VOB", OUTSIDE_BYTES);
        const std::string link = target + "/" + row.link;
        fs::create_directories(fs::path(link).parent_path());
        fs::create_directory_symlink(elsewhere, link);
        const run_result_t r = run_discvault(with(row.mode, {"-i", disc.image, "-o", target}));
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(r.err, link + " is a symbolic link; the backup goes only into a directory of "
                                "its own\n");
        EXPECT_EQ(list_files(elsewhere), std::vector<std::string>{"VTS_01_2.VOB"});
        EXPECT_EQ(read_file(elsewhere + "/VTS_01_2.VOB"), OUTSIDE_BYTES);
    }
}
