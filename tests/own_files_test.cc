// The program's own files in a title directory (the rescue map, the
// manifest, their temporaries) and a backup's files under --verify, when
// something other than a regular file stands at their names: a link, a FIFO,
// a directory, a socket. Every run is held to a time limit by the harness,
// so a hang fails the row instead of the suite.
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "copy_discs.h"
#include "files.h"
#include "run.h"
#include "scratch.h"
#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned TIME_LIMIT_SECONDS = 30;

run_result_t run_limited(const std::vector<std::string> &args, const std::string &binary = "",
                         const std::vector<std::string> &env = {}) {
    discs::spawn_t plan;
    plan.argv.push_back(binary.empty() ? std::string(DISCVAULT_BIN) : binary);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = env;
    plan.time_limit_seconds = TIME_LIMIT_SECONDS;
    return run_collected(plan);
}

// What stands at an own name; the linked files live beside the target.
struct kind_t {
    const char *name;
    std::function<void(const std::string &path, const std::string &scratch)> make;
    bool link; // a symbolic link whose target must stay as it was
};

const std::string OUTSIDE_BYTES = "a file of the user's, not the program's\n";

void make_socket(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << path;
    ::close(fd); // the socket file stays
}

const std::vector<kind_t> &kinds() {
    static const std::vector<kind_t> all = {
        {"a link to a disc file",
         [](const std::string &path, const std::string &scratch) {
             fs::create_symlink(scratch + "/disc/VIDEO_TS/VTS_01_1.VOB", path);
         },
         true},
        {"a link to a file outside",
         [](const std::string &path, const std::string &scratch) {
             fs::create_symlink(scratch + "/outside", path);
         },
         true},
        {"a link to /dev/zero",
         [](const std::string &path, const std::string &) {
             fs::create_symlink("/dev/zero", path);
         },
         false},
        {"a FIFO",
         [](const std::string &path, const std::string &) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         },
         false},
        {"a directory",
         [](const std::string &path, const std::string &) { fs::create_directory(path); }, false},
        {"a socket", [](const std::string &path, const std::string &) { make_socket(path); },
         false},
    };
    return all;
}

} // namespace

// Each own name in the run that uses it: status 255, the line naming it, no
// hang, nothing written through a link, the linked file as it was, and no
// map or manifest left in its place.
TEST(OwnFiles, AnythingButARegularFileIsRefused) {
    const discs::disc_t &disc = discs::long_disc();
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/VTS_01_1.VOB") / 2048;
    const std::vector<std::string> bad_block = {
        "DISCVAULT_FAIL_BLOCK=700", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)};
    struct name_t {
        const char *name;              // in the title directory
        std::vector<std::string> mode; // the run that uses it: -M, then its options
        std::vector<std::string> env;  // for the fault build; empty: the program
        const char *left_out;          // the own file that must not be made
    };
    const std::vector<name_t> names = {
        {"discvault.map", {"-M", "--rescue"}, {}, "discvault.map.new"},
        // One unreadable block: the run ends by saving its map.
        {"discvault.map.new", {"-M", "--rescue"}, bad_block, "discvault.map"},
        {"SHA256SUMS", {"-M", "--checksums"}, {}, "SHA256SUMS.new"},
        {"SHA256SUMS.new", {"-M", "--checksums"}, {}, "SHA256SUMS"},
    };
    // Every backup mode keeps these files the same way.
    const std::vector<std::vector<std::string>> modes = {
        {"-M"}, {"-T", "1"}, {"-F"}, {"-t", "1"}, {"-s", "1", "-e", "1"}};
    for (const name_t &n : names) {
        for (const std::vector<std::string> &mode : modes) {
            // A chapter's blocks may not reach the failing block: no map to save.
            if (!n.env.empty() && mode[0] == "-s")
                continue;
            for (const kind_t &k : kinds()) {
                SCOPED_TRACE(std::string(n.name) + " as " + k.name + " under " + mode[0]);
                const std::string scratch = make_temp_dir("own");
                fs::copy(disc.root, scratch + "/disc", fs::copy_options::recursive);
                write_file(scratch + "/outside", OUTSIDE_BYTES);
                const std::string title_dir = scratch + "/out/LONG";
                fs::create_directories(title_dir);
                const std::string path = title_dir + "/" + n.name;
                k.make(path, scratch);

                std::vector<std::string> args = mode;
                args.insert(args.end(), n.mode.begin() + 1, n.mode.end());
                args.insert(args.end(), {"-i", disc.image, "-o", scratch + "/out"});
                const run_result_t r =
                    run_limited(args, n.env.empty() ? "" : DISCVAULT_FAULT_BIN, n.env);
                EXPECT_EQ(r.status, 255) << r.err;
                EXPECT_NE(r.err.find(path + " is not a regular file\n"), std::string::npos)
                    << r.err;
                EXPECT_TRUE(fs::is_symlink(path) || fs::exists(path)) << "the name stays as it was";
                EXPECT_TRUE(same_file(scratch + "/disc/VIDEO_TS/VTS_01_1.VOB",
                                      disc.video_ts() + "/VTS_01_1.VOB"))
                    << "the disc file was written";
                EXPECT_EQ(read_file(scratch + "/outside"), OUTSIDE_BYTES);
                if (fs::is_directory(path) && !fs::is_symlink(path)) {
                    EXPECT_TRUE(fs::is_empty(path));
                }
                EXPECT_FALSE(fs::exists(title_dir + "/" + n.left_out));
            }
        }
    }
}

// --verify opens a backup's files without waiting on a FIFO: each file that
// is no regular file has its line and counts as not identical; a link to a
// copy of the disc's file is compared as the file.
TEST(OwnFiles, VerifyCountsAnythingButARegularFileAsNotIdentical) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string target = make_temp_dir("own-verify");
    const run_result_t backup = run_limited({"-M", "-i", disc.image, "-o", target + "/out"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const std::string video_ts = target + "/out/LONG/VIDEO_TS";
    const std::string vob = video_ts + "/VTS_01_1.VOB";
    fs::rename(vob, target + "/kept.VOB");
    for (const kind_t &k : kinds()) {
        SCOPED_TRACE(k.name);
        fs::remove_all(target + "/disc");
        fs::copy(disc.root, target + "/disc", fs::copy_options::recursive);
        write_file(target + "/outside", OUTSIDE_BYTES);
        fs::remove_all(vob);
        k.make(vob, target);
        const run_result_t r =
            run_limited({"-M", "-i", disc.image, "-o", target + "/out", "--verify"});
        const std::string verdict =
            std::string(k.name) == "a link to a disc file" ? ""
            : std::string(k.name) == "a link to a file outside"
                ? "VTS_01_1.VOB: differs from byte 0\n"
                  "VTS_01_1.VOB: " +
                      std::to_string(OUTSIDE_BYTES.size()) + " bytes instead of " +
                      std::to_string(fs::file_size(target + "/kept.VOB")) + "\n"
                : "VTS_01_1.VOB is not a regular file\n";
        EXPECT_EQ(r.status, verdict.empty() ? 0 : 4) << r.err;
        EXPECT_EQ(backup::program_lines(r.err),
                  verdict + (verdict.empty() ? "7" : "6") + " of 7 files identical\n");
        EXPECT_EQ(read_file(target + "/outside"), OUTSIDE_BYTES);
    }
    fs::remove_all(vob);
}

// The names a run would meet only late (a temporary saved at the end, the
// manifest at the first file, the image at its open) are checked before the
// first block is read, and the dry run checks them the same: both end 255
// with the one line, with nothing made and no link followed.
TEST(OwnFiles, TheDryRunAndTheRunRefuseTheSameNamesBeforeTheFirstBlock) {
    const discs::disc_t &disc = discs::long_disc();
    struct name_t {
        const char *name;
        std::vector<std::string> mode;
    };
    const std::vector<name_t> names = {
        {"SHA256SUMS", {"-M"}},
        {"SHA256SUMS", {"-M", "--checksums"}},
        {"SHA256SUMS.new", {"-M", "--checksums"}},
        {"discvault.map.new", {"-M", "--rescue"}},
        {"discvault.map.new", {"-t", "1", "--rescue"}},
        {"LONG.iso", {"--image"}},
        {"SHA256SUMS", {"--image", "--checksums"}},
        {"SHA256SUMS.new", {"--image", "--checksums"}},
        {"LONG.iso.map.new", {"--image", "--rescue"}},
    };
    for (const name_t &n : names) {
        for (const kind_t &k : kinds()) {
            const std::string kind = k.name;
            // A link at the image's name is the image's own open to judge.
            if (std::string(n.name) == "LONG.iso" && k.link)
                continue;
            if (kind != "a FIFO" && kind != "a link to a file outside" && kind != "a directory")
                continue;
            for (const bool dry : {true, false}) {
                std::string mode;
                for (const std::string &word : n.mode)
                    mode += " " + word;
                SCOPED_TRACE(std::string(n.name) + " as " + kind + " under" + mode +
                             (dry ? " --dry-run" : ""));
                const std::string scratch = make_temp_dir("own-early");
                write_file(scratch + "/outside", OUTSIDE_BYTES);
                const std::string title_dir = scratch + "/out/LONG";
                fs::create_directories(title_dir);
                const std::string path = title_dir + "/" + n.name;
                k.make(path, scratch);
                std::vector<std::string> args = n.mode;
                args.insert(args.end(), {"-i", disc.image, "-o", scratch + "/out"});
                if (dry)
                    args.push_back("--dry-run");
                const run_result_t r = run_limited(args);
                EXPECT_EQ(r.status, 255);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, path + " is not a regular file\n");
                EXPECT_EQ(read_file(scratch + "/outside"), OUTSIDE_BYTES);
                std::vector<std::string> left;
                for (const auto &entry : fs::directory_iterator(title_dir))
                    left.push_back(entry.path().filename().string());
                EXPECT_EQ(left, std::vector<std::string>{n.name}) << "nothing made beside it";
            }
        }
    }
}
