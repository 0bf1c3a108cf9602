// A run over a complete backup of the same disc never leaves it worse: from a
// drive that now fails (the FUSE rig's unreadable blocks), a plain run keeps
// every earlier file whose copy failed, byte for byte, and a rescue keeps the
// earlier bytes where a block can't be read instead of writing zeros.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "image/image_map.h"
#include "rescue/map.h"
#include "run.h"
#include "run_limits.h"

namespace {

constexpr std::uint64_t B = 2048;
constexpr const char *TITLE = "X";

// Every file under the title directory but the record, by its path in it.
std::map<std::string, std::string> backup_files(const std::string &out) {
    std::map<std::string, std::string> files;
    const std::string dir = out + "/" + TITLE;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().string().substr(dir.size() + 1);
        if (entry.is_regular_file() && name != "discvault.log")
            files[name] = read_file(entry.path().string());
    }
    return files;
}

std::string last_line(const std::string &path) {
    std::string text = read_file(path);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

struct rerun_row_t {
    std::string name;
    std::vector<std::string> mode; // the options before -i
    std::string bad_file;          // in VIDEO_TS of the image; "": none
    std::uint64_t bad_block;       // of that file
    int status;                    // of the run from the failing source
    std::uint64_t file_limit = 0;  // bytes a file may have in the run (a failed write); 0: none
    std::string kept_line = "";    // of SHA256SUMS, of the file whose replacement failed
};

std::vector<std::string> args_of(const rerun_row_t &row, const std::string &source,
                                 const std::string &out) {
    std::vector<std::string> args = row.mode;
    args.insert(args.end(), {"-i", source, "-o", out, "-n", TITLE});
    return args;
}

// A good backup from the image, then the same command from the image served
// with one unreadable block: the backup's files are what they were, no
// temporary is left, and the run says what it could not read.
TEST(NeverWorse, ARerunFromAFailingSourceKeepsTheCompleteBackup) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::split_disc();
    const std::vector<rerun_row_t> rows = {
        {"plain -M, a title VOB", {"-M"}, "VTS_01_1.VOB", 300, 255},
        {"plain -M, the video manager's IFO", {"-M"}, "VIDEO_TS.IFO", 0, 255},
        {"plain -T 1, a menu VOB", {"-T", "1"}, "VTS_01_0.VOB", 5, 255},
        {"plain --image", {"--image"}, "VTS_01_2.VOB", 10, 255},
        {"--image --checksums", {"--image", "--checksums"}, "VTS_01_1.VOB", 10, 255},
        {"-M --checksums", {"-M", "--checksums"}, "VTS_01_2.VOB", 10, 255, 0, "VTS_01_2.VOB"},
        {"-t 1 --checksums, a later run of the VOB",
         {"-t", "1", "--checksums"},
         "VTS_01_1.VOB",
         690,
         255,
         0,
         "VTS_01_1.VOB"},
        {"plain -t 1", {"-t", "1"}, "VTS_01_2.VOB", 10, 255},
        {"plain -t 1 -s 2 -e 2", {"-t", "1", "-s", "2", "-e", "2"}, "VTS_01_1.VOB", 650, 255},
        {"plain -M, a write that fails", {"-M"}, "", 0, 255, 1 << 20},
        {"plain -t 1, a write that fails", {"-t", "1"}, "", 0, 255, 1 << 20},
        {"plain --image, a write that fails", {"--image"}, "", 0, 255, 1 << 20},
    };
    for (const rerun_row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("neverworse");
        const run_result_t good = run_discvault(args_of(row, disc.image, out));
        EXPECT_EQ(good.status, 0) << good.err;
        auto before = backup_files(out);
        run_result_t bad;
        if (row.bad_file.empty()) {
            bad = run_discvault_with_file_limit(args_of(row, disc.image, out), row.file_limit);
            EXPECT_NE(bad.err.find("rror writing"), std::string::npos) << bad.err;
        } else {
            const media::image_file_t file = media::image_file(disc.image, row.bad_file);
            const media::fuse_image_t served({disc.image, {{file.first_block + row.bad_block, 1}}});
            bad = run_discvault(args_of(row, served.path(), out));
            EXPECT_NE(bad.err.find("rror reading"), std::string::npos) << bad.err;
        }
        EXPECT_EQ(bad.status, row.status) << bad.err;
        const auto after = backup_files(out);
        EXPECT_EQ(after.size(), before.size());
        // The manifest loses the lines of the files the run replaced, whose
        // new digests only a run that ends well writes; every line left holds.
        if (after.count("SHA256SUMS") != 0) {
            EXPECT_EQ(std::system(
                          ("cd '" + out + "/" + TITLE + "' && sha256sum --quiet -c SHA256SUMS >&2")
                              .c_str()),
                      0);
            if (!row.kept_line.empty()) {
                const std::string line = "  VIDEO_TS/" + row.kept_line + "\n";
                EXPECT_NE(before.at("SHA256SUMS").find(line), std::string::npos);
                EXPECT_NE(after.at("SHA256SUMS").find(line), std::string::npos)
                    << "the line of the file kept";
            }
            before.erase("SHA256SUMS");
        }
        for (const auto &[name, bytes] : before) {
            const auto kept = after.find(name);
            if (kept == after.end()) {
                ADD_FAILURE() << name << " is gone";
                continue;
            }
            EXPECT_EQ(kept->second.size(), bytes.size()) << name;
            EXPECT_TRUE(kept->second == bytes) << name << " changed";
        }
        EXPECT_NE(last_line(out + "/" + TITLE + "/discvault.log").find("\"status\":255"),
                  std::string::npos);
    }
}

// A good backup, then a rescue from the image served with unreadable blocks:
// where the disc no longer gives a block, the earlier bytes stay (no zeros),
// the map marks them read, and with no block left without its bytes the run
// ends 0, says how many blocks the earlier backup stood for, and leaves no map.
TEST(NeverWorse, ARescueOverACompleteBackupKeepsTheEarlierBytes) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::split_disc();
    struct bad_t {
        std::string file;
        std::uint64_t block, blocks;
    };
    struct row_t {
        std::string name;
        std::vector<std::string> mode;
        std::vector<bad_t> bad;
        std::string map;        // in the title directory
        bool no_record = false; // the record taken away before the rescue
    };
    const std::vector<row_t> rows = {
        {"-M --rescue",
         {"-M"},
         {{"VTS_01_1.VOB", 300, 3}, {"VTS_01_0.VOB", 2, 1}, {"VTS_01_0.IFO", 1, 1}},
         "discvault.map"},
        {"-T 1 --rescue", {"-T", "1"}, {{"VTS_01_2.VOB", 7, 2}}, "discvault.map"},
        {"-t 1 --rescue", {"-t", "1"}, {{"VTS_01_1.VOB", 650, 100}}, "discvault.map"},
        // Nothing vouches for the files then: the blocks hold zeros, as the map says.
        {"-T 1 --rescue, no record", {"-T", "1"}, {{"VTS_01_2.VOB", 7, 2}}, "discvault.map", true},
        {"--image --rescue",
         {"--image"},
         {{"VTS_01_1.VOB", 300, 3}, {"VTS_01_0.IFO", 1, 1}},
         std::string(TITLE) + ".iso.map"},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("neverworse");
        const rerun_row_t plain{row.name, row.mode, "", 0, 0};
        const run_result_t good = run_discvault(args_of(plain, disc.image, out));
        EXPECT_EQ(good.status, 0) << good.err;
        const auto before = backup_files(out);
        if (row.no_record)
            std::filesystem::remove(out + "/" + TITLE + "/discvault.log");
        std::vector<media::bad_range_t> bad;
        std::uint64_t blocks = 0;
        for (const bad_t &b : row.bad) {
            bad.push_back({media::image_file(disc.image, b.file).first_block + b.block, b.blocks});
            blocks += b.blocks;
        }
        const media::fuse_image_t served({disc.image, bad});
        rerun_row_t rescue = plain;
        rescue.mode.push_back("--rescue");
        const run_result_t r = run_discvault(args_of(rescue, served.path(), out));
        if (row.no_record) {
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_NE(r.err.find("hold zeros"), std::string::npos) << r.err;
            const std::string vob = read_file(out + "/" + TITLE + "/VIDEO_TS/VTS_01_2.VOB");
            EXPECT_EQ(vob.substr(7 * B, 2 * B), std::string(2 * B, '\0'));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::to_string(blocks) +
                             " blocks could not be read; the earlier backup's bytes stand for "
                             "them\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("hold zeros"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/" + row.map));
        const auto after = backup_files(out);
        EXPECT_EQ(after.size(), before.size());
        for (const auto &[name, bytes] : before) {
            const auto kept = after.find(name);
            if (kept == after.end()) {
                ADD_FAILURE() << name << " is gone";
                continue;
            }
            EXPECT_TRUE(kept->second == bytes) << name << " changed";
        }
        const std::string line = last_line(out + "/" + TITLE + "/discvault.log");
        EXPECT_NE(line.find("\"unreadable_blocks\":0,\"status\":0,"), std::string::npos) << line;
    }
}

// A signal while a file is written beside the one it is to replace: the
// temporary goes, the earlier file stays.
TEST(NeverWorse, ASignalDuringAReplacementLeavesTheEarlierFile) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::split_disc();
    const std::string out = make_temp_dir("neverworse");
    const rerun_row_t row{"-M", {"-M"}, "", 0, 0};
    ASSERT_EQ(run_discvault(args_of(row, disc.image, out)).status, 0);
    const auto before = backup_files(out);
    media::fuse_plan_t plan{disc.image, {}};
    plan.hold = {media::image_file(disc.image, "VTS_01_1.VOB").first_block + 100, 1};
    const media::fuse_image_t served(plan);
    const pid_t pid = start_discvault(args_of(row, served.path(), out), out + "/err");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(served.wait_until_held());
    kill(pid, SIGTERM);
    served.open_gate();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << read_file(out + "/err");
    const std::string err = read_file(out + "/err");
    const std::string line =
        "Interrupted: " + out + "/" + TITLE + "/VIDEO_TS/VTS_01_1.VOB is incomplete\n";
    EXPECT_TRUE(err.size() >= line.size() &&
                err.compare(err.size() - line.size(), line.size(), line) == 0)
        << err;
    EXPECT_TRUE(backup_files(out) == before) << "the backup changed, or a temporary is left";
}

// A rescue over a complete backup, interrupted: the map it saves holds the
// earlier bytes as read where the run had not read yet, so the next rescue,
// from the same failing disc, reads none of them again and writes no zeros.
TEST(NeverWorse, AnInterruptedRescueOverACompleteBackupResumesWithoutZeros) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::split_disc();
    const std::uint64_t vob = media::image_file(disc.image, "VTS_01_1.VOB").first_block;
    for (const std::string mode : {"-M", "--image"}) {
        SCOPED_TRACE(mode);
        const std::string out = make_temp_dir("neverworse");
        const rerun_row_t plain{mode, {mode}, "", 0, 0};
        ASSERT_EQ(run_discvault(args_of(plain, disc.image, out)).status, 0);
        const auto before = backup_files(out);
        media::fuse_plan_t plan{disc.image, {{vob + 300, 3}}};
        plan.hold = {vob + 100, 1};
        const media::fuse_image_t served(plan);
        const rerun_row_t rescue{mode, {mode, "--rescue"}, "", 0, 0};
        const pid_t pid = start_discvault(args_of(rescue, served.path(), out), out + "/err");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(served.wait_until_held());
        kill(pid, SIGTERM);
        served.open_gate();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << read_file(out + "/err");
        const std::string map_path =
            out + "/" + TITLE + "/" +
            (mode == "-M" ? "discvault.map" : std::string(TITLE) + ".iso.map");
        const char *why = "";
        int64_t untried = -1;
        if (mode == "-M") {
            rescue_map_t map;
            EXPECT_EQ(parse_rescue_map(read_file(map_path), &map, &why), 0) << why;
            EXPECT_NE(map_find_file(map, "VTS_01_1.VOB"), nullptr);
            untried = map_count(map, range_state::untried).bytes;
        } else {
            image_map_t map;
            EXPECT_EQ(parse_image_map(read_file(map_path), &map, &why), 0) << why;
            untried = map_count(map.image, range_state::untried).bytes;
        }
        EXPECT_EQ(untried, 0) << read_file(map_path);

        const run_result_t again = run_discvault(args_of(rescue, served.path(), out));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err.find("hold zeros"), std::string::npos) << again.err;
        EXPECT_FALSE(std::filesystem::exists(map_path));
        EXPECT_TRUE(backup_files(out) == before) << "the backup changed";
    }
}

} // namespace
