// What a map and a manifest vouch for is on the disk: a flush before each,
// a failed flush a failed write, a cut of the power that loses only what no
// map or manifest claimed; a file size limit is a failed write; signals are
// taken by one thread.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "copy_discs.h"
#include "files.h"
#include "image/image_map.h"
#include "power_cut.h"
#include "rescue/map.h"
#include "rescue/session.h"
#include "run.h"
#include "run_limits.h"
#include "scratch.h"
#include "subprocess.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr const char *VOB = "VTS_01_1.VOB";

std::vector<std::string> bad_block_env(const discs::disc_t &disc, int block) {
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/" + VOB) / 2048;
    return {"DISCVAULT_FAIL_BLOCK=" + std::to_string(block),
            "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)};
}

rescue_map_t read_map(const std::string &path) {
    rescue_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_rescue_map(read_file(path), &map, &why), 0) << path << ": " << why;
    return map;
}

// `sha256sum -c` in the title directory; with ignore_missing, a line whose
// file is gone passes. Returns its status.
int sha256sum_check(const std::string &title_dir, bool ignore_missing) {
    discs::spawn_t plan;
    const std::string options = ignore_missing ? "--ignore-missing " : "";
    plan.argv = {"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict " + options + "-c SHA256SUMS",
                 title_dir};
    const std::string logs = make_temp_dir("sha256sum");
    plan.out_path = logs + "/out";
    plan.err_path = logs + "/err";
    return discs::spawn_wait(plan);
}

} // namespace

// A flush that fails (the fault build's fdatasync, for the title VOB) is a
// failed write of that file: its kind's line, the flush line, status 255; the
// map keeps none of its ranges as read, and the old manifest stays.
TEST(Durable, AFailedFlushIsAFailedWrite) {
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        bool map;
    };
    const std::vector<row_t> rows = {
        {"rescue", {"-M", "--rescue"}, true},
        {"checksums", {"-M", "--checksums"}, false},
        {"rescue and checksums", {"-M", "--rescue", "--checksums"}, true},
        {"plain", {"-M"}, false},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("flush");
        const std::string title_dir = out + "/LONG";
        fs::create_directories(title_dir);
        write_file(title_dir + "/SHA256SUMS", "old\n");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", disc.image, "-o", out});
        const run_result_t r =
            run_discvault(args, DISCVAULT_FAULT_BIN, {std::string("DISCVAULT_FAIL_FLUSH=_1.VOB")});
        EXPECT_EQ(r.status, 255);
        const std::string vob = title_dir + "/VIDEO_TS/" + VOB;
        EXPECT_EQ(backup::program_lines(r.err),
                  "Error writing TITLE VOB\nError flushing " + vob + ": Input/output error\n" +
                      vob + ": flush error at byte 0: Input/output error\n");
        EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), "old\n");
        EXPECT_FALSE(fs::exists(title_dir + "/SHA256SUMS.new"));
        // The record says the VOB failed.
        const std::string record = read_file(title_dir + "/discvault.log");
        EXPECT_NE(record.find("{\"name\":\"VIDEO_TS/VTS_01_1.VOB\",\"bytes\":"), std::string::npos);
        EXPECT_NE(record.find("VTS_01_1.VOB\",\"bytes\":" + std::to_string(fs::file_size(vob)) +
                              ",\"result\":\"failed\""),
                  std::string::npos)
            << record;
        if (!row.map) {
            EXPECT_FALSE(fs::exists(title_dir + "/discvault.map"));
            continue;
        }
        const rescue_map_t map = read_map(title_dir + "/discvault.map");
        ASSERT_EQ(map.files.size(), 7u);
        for (const map_file_t &f : map.files) {
            const map_count_t read = map_count(f, range_state::read);
            if (f.name == VOB)
                EXPECT_EQ(read.bytes, 0) << f.name;
            else
                EXPECT_EQ(read.bytes, f.size_bytes()) << f.name;
        }
        // The next run writes the VOB again, and only the VOB.
        const run_result_t again = run_discvault({"-M", "--rescue", "-i", disc.image, "-o", out});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(same_file(title_dir + "/VIDEO_TS/" + VOB, disc.video_ts() + "/" + VOB));
    }
}

// A map whose own flush fails (the fault build's fdatasync of the map's
// temporary) says so as every failed flush does: the map's line with the
// system's text, then the standard line; the run fails and leaves no map.
TEST(Durable, AFailedFlushOfTheMapGivesTheStandardLine) {
    if (!media::fuse_unavailable().empty())
        GTEST_SKIP() << media::fuse_unavailable();
    const discs::disc_t &disc = discs::long_disc();
    // A bad block in the title VOB: the run ends with a save of its map.
    const media::image_file_t vob = media::image_file(disc.image, VOB);
    const media::fuse_image_t served({disc.image, {{vob.first_block + 700, 1}}});
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        std::string map; // in the title directory
    };
    const std::vector<row_t> rows = {
        {"file modes", {"-M", "--rescue"}, "discvault.map"},
        {"image", {"--image", "--rescue"}, "LONG.iso.map"},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("map-flush");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", served.path(), "-o", out, "-n", "LONG"});
        const run_result_t r =
            run_discvault(args, DISCVAULT_FAULT_BIN, {"DISCVAULT_FAIL_FLUSH=" + row.map + ".new"});
        EXPECT_EQ(r.status, 255) << r.err;
        const std::string map_new = out + "/LONG/" + row.map + ".new";
        const std::string lines = "Error writing the map " + map_new + "\nInput/output error\n" +
                                  map_new + ": flush error at byte 0: Input/output error\n";
        EXPECT_NE(r.err.find(lines), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(map_new));
    }
}

// The save 30 seconds into a run flushes the files written since the run
// began: the IFO's flush fails while the menu VOB is being written. The copy
// stops there with the IFO's lines and the mode's; the map has the IFO as not
// read, the files that were flushed as read. Reads wait at the fault build's
// gate until the save is due.
TEST(Durable, AFailedFlushAtTheTimedSaveStopsTheCopy) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string out = make_temp_dir("flush-timed");
    const std::string gate = out + "/gate";
    std::thread opener([&gate] {
        std::this_thread::sleep_for(RESCUE_MAP_SAVE_INTERVAL + std::chrono::seconds(1));
        write_file(gate, "");
    });
    const run_result_t r =
        run_discvault({"-M", "--rescue", "-i", disc.image, "-o", out}, DISCVAULT_FAULT_BIN,
                      {"DISCVAULT_READ_GATE=" + gate, "DISCVAULT_FAIL_FLUSH=VIDEO_TS.IFO"});
    opener.join();
    const std::string ifo = out + "/LONG/VIDEO_TS/VIDEO_TS.IFO";
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(backup::program_lines(r.err),
              "Error writing " + ifo + "\nError flushing " + ifo + ": Input/output error\n" + ifo +
                  ": flush error at byte 0: Input/output error\nMirror of VMG faild\n"
                  "Mirror of DVD faild\n");
    const rescue_map_t map = read_map(out + "/LONG/discvault.map");
    ASSERT_GE(map.files.size(), 3u);
    EXPECT_EQ(map.files[0].name, "VIDEO_TS.IFO");
    EXPECT_EQ(map_count(map.files[0], range_state::read).bytes, 0);
    EXPECT_EQ(map_count(map.files[1], range_state::read).bytes, map.files[1].size_bytes());
    EXPECT_GT(map_count(map.files[2], range_state::read).bytes, 0);
}

// A file size limit below the title VOB's size (SIGXFSZ left at its default
// by the harness): the write fails with EFBIG, the usual lines, 255. A
// rescue sets each file to its size as it opens it, which fails there, and
// saves its map with every file before the VOB read.
TEST(Durable, AFileSizeLimitIsAFailedWrite) {
    const discs::disc_t &disc = discs::long_disc();
    const std::uint64_t limit = 1024 * 1024;
    ASSERT_GT(fs::file_size(disc.video_ts() + "/" + VOB), limit);
    for (const bool rescue : {false, true}) {
        SCOPED_TRACE(rescue ? "rescue" : "plain");
        const std::string out = make_temp_dir("fsize");
        const std::string video_ts = out + "/LONG/VIDEO_TS";
        std::vector<std::string> args = {"-M", "-i", disc.image, "-o", out};
        if (rescue)
            args.push_back("--rescue");
        const run_result_t r = run_discvault_with_file_limit(args, limit);
        EXPECT_EQ(r.status, 255) << r.err;
        const std::string failed_write =
            rescue ? "Error writing " + video_ts + "/" + VOB + "\nFile too large\n"
                   : std::string("Error writing TITLE VOB\n");
        const std::string detail =
            rescue ? "" : video_ts + "/" + VOB + ": write error at byte 1048576: File too large\n";
        EXPECT_EQ(backup::program_lines(r.err),
                  failed_write + "Mirror of Title set 1 faild\nMirror of DVD faild\n" + detail);
        const std::string map_path = out + "/LONG/discvault.map";
        EXPECT_EQ(fs::exists(map_path), rescue);
        if (!rescue)
            continue;
        const rescue_map_t map = read_map(map_path);
        ASSERT_EQ(map.files.size(), 7u);
        for (const map_file_t &f : map.files)
            EXPECT_EQ(map_count(f, range_state::read).bytes, f.name == VOB ? 0 : f.size_bytes())
                << f.name;
    }
}

// Two SIGTERMs close together while the hash thread runs: one interrupt
// line, whole, in each of 100 runs. The fault build holds every block read
// at a gate that never opens, so the signals always meet the same moment.
TEST(Durable, TwoQuickSignalsGiveOneWholeLine) {
    const discs::disc_t &disc = discs::long_disc();
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string out = make_temp_dir("two-signals");
        const std::string log = out + "/reads";
        const pid_t pid =
            start_discvault({"-M", "--checksums", "-i", disc.image, "-o", out + "/t"}, out + "/err",
                            DISCVAULT_FAULT_BIN,
                            {"DISCVAULT_READ_GATE=" + out + "/never", "DISCVAULT_FAIL_LOG=" + log});
        ASSERT_GT(pid, 0);
        // The first block read is logged before it waits at the gate.
        for (int waited = 0; waited < 2000 && read_file(log).empty(); ++waited)
            usleep(5000);
        ASSERT_FALSE(read_file(log).empty());
        kill(pid, SIGTERM);
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        const std::string err = backup::program_lines(read_file(out + "/err"));
        EXPECT_EQ(err, "Interrupted: " + out + "/t/LONG/VIDEO_TS/VIDEO_TS.VOB is incomplete\n");
        if (HasFailure())
            break;
    }
}

// The power cut a few seconds after a run, long before the system writes
// back on its own: a rescue ended with status 3, then the cut, then the
// resumed run: when it ends with 0, the backup is the disc's; after a
// complete backup with --checksums (and a rescue with them), every line of
// SHA256SUMS matches its file or the file is gone.
TEST(Durable, APowerCutLosesNothingTheMapOrTheManifestClaims) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        bool bad_block; // the first run leaves one block unreadable (status 3)
    };
    const std::vector<row_t> rows = {
        {"rescue", {"-M", "--rescue"}, true},
        {"checksums", {"-M", "--checksums"}, false},
        {"rescue and checksums", {"-M", "--rescue", "--checksums"}, true},
        {"title set with checksums", {"-T", "1", "--checksums"}, false},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        media::ext4_disk_t rig;
        if (!rig.mounted())
            GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
        const std::string out = rig.path() + "/out";
        const std::string title_dir = out + "/LONG";
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", disc.image, "-o", out});
        const run_result_t first =
            row.bad_block ? run_discvault(args, DISCVAULT_FAULT_BIN, bad_block_env(disc, 700))
                          : run_discvault(args);
        ASSERT_EQ(first.status, row.bad_block ? 3 : 0) << first.err;
        ASSERT_TRUE(rig.cut());
        if (fs::exists(title_dir + "/SHA256SUMS")) {
            EXPECT_EQ(sha256sum_check(title_dir, true), 0) << "a line over lost data";
        }
        if (!row.bad_block)
            continue;
        const run_result_t resumed = run_discvault(args);
        if (resumed.status != 0)
            continue;
        std::vector<std::string> verify = {"-M", "--verify", "-i", disc.image, "-o", out};
        const run_result_t checked = run_discvault(verify);
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(backup::program_lines(checked.err), "7 of 7 files identical\n");
    }
}

namespace {

// Starts args with the fault build's environment env, waits until a read
// is held (the log says "held"), and kills the run with SIGKILL: a run cut
// off with no chance to save anything. Returns false when no read was held.
bool kill_when_held(const std::vector<std::string> &args, std::vector<std::string> env,
                    const std::string &dir) {
    const std::string log = dir + "/reads";
    env.push_back("DISCVAULT_FAIL_LOG=" + log);
    const pid_t pid = start_discvault(args, dir + "/err", DISCVAULT_FAULT_BIN, env);
    if (pid <= 0)
        return false;
    bool held = false;
    for (int waited = 0; waited < 2000 && !held; ++waited) {
        held = read_file(log).find("held\n") != std::string::npos;
        if (!held)
            usleep(5000);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return held;
}

} // namespace

// A resumed rescue trusts no map of bytes that went away: a rescue leaves one
// block of the title VOB unreadable; then a plain run fails at that block, or
// the VOB is removed; the next rescue is killed (kill -9) while it reads the
// VOB it emptied and sized anew; the last, from the sound disc, ends with 0
// and the disc's bytes.
TEST(Durable, AResumeTrustsNoMapOfBytesThatWentAway) {
    const discs::disc_t &disc = discs::long_disc();
    const std::vector<std::string> bad = bad_block_env(disc, 700);
    struct row_t {
        const char *name;
        bool plain_run; // else the VOB is removed
    };
    for (const row_t &row :
         {row_t{"a plain run fails at the bad block", true}, row_t{"the VOB removed", false}}) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("resume-chain");
        const std::string vob = out + "/LONG/VIDEO_TS/" + VOB;
        const std::vector<std::string> rescue = {"-M", "--rescue", "-i", disc.image, "-o", out};
        ASSERT_EQ(run_discvault(rescue, DISCVAULT_FAULT_BIN, bad).status, 3);
        if (row.plain_run) {
            const run_result_t plain =
                run_discvault({"-M", "-i", disc.image, "-o", out}, DISCVAULT_FAULT_BIN, bad);
            ASSERT_EQ(plain.status, 255) << plain.err;
            // It replaced every file the map listed but the VOB, which it
            // writes beside and keeps as it was: the map says only that.
            const std::string map = read_file(out + "/LONG/discvault.map");
            EXPECT_NE(map.find(VOB), std::string::npos) << map;
            EXPECT_EQ(map.find("VIDEO_TS.IFO"), std::string::npos) << map;
        } else {
            ASSERT_TRUE(fs::remove(vob));
        }
        std::vector<std::string> hold = bad;
        // The VOB the plain run kept is resumed at its bad block; the one
        // removed is emptied and sized anew and read from its start.
        hold.push_back(row.plain_run ? "DISCVAULT_HOLD_BLOCK=700" : "DISCVAULT_HOLD_BLOCK=300");
        ASSERT_TRUE(kill_when_held(rescue, hold, out));
        ASSERT_EQ(fs::file_size(vob), fs::file_size(disc.video_ts() + "/" + VOB));
        const run_result_t last = run_discvault(rescue);
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_TRUE(same_file(vob, disc.video_ts() + "/" + VOB));
        EXPECT_FALSE(fs::exists(out + "/LONG/discvault.map"));
    }
}

// The power cut right after a run that ended with 0, in every kind of run
// (plain -M, a title, the whole-disc image, the image with --checksums): the
// record keeps the run's line, every file it says was written holds the
// bytes the same run writes elsewhere, and the manifest passes.
TEST(Durable, APowerCutAfterARunKeepsWhatItsRecordClaims) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
    };
    const std::vector<row_t> rows = {
        {"-M", {"-M"}},
        {"-t 1", {"-t", "1"}},
        {"--image", {"--image"}},
        {"--image --checksums", {"--image", "--checksums"}},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", disc.image, "-n", "LONG", "-o"});
        // The same run where no cut comes: what each file must hold.
        const std::string reference = make_temp_dir("cut-reference");
        std::vector<std::string> reference_args = args;
        reference_args.push_back(reference);
        ASSERT_EQ(run_discvault(reference_args).status, 0);
        media::ext4_disk_t rig;
        if (!rig.mounted())
            GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
        const std::string out = rig.path() + "/out";
        args.push_back(out);
        const run_result_t r = run_discvault(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(rig.cut());
        const std::string title_dir = out + "/LONG";
        const std::string text = read_file(title_dir + "/discvault.log");
        ASSERT_FALSE(text.empty()) << "the record's line is lost";
        ASSERT_EQ(text.back(), '\n');
        const std::size_t start = text.rfind('\n', text.size() - 2);
        const nlohmann::json line = nlohmann::json::parse(
            text.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << text;
        EXPECT_EQ(line["status"], 0);
        int written = 0;
        for (const nlohmann::json &file : line["files"]) {
            if (file["result"] != "written")
                continue;
            ++written;
            const std::string name = file["name"];
            EXPECT_TRUE(same_file(title_dir + "/" + name, reference + "/LONG/" + name)) << name;
        }
        EXPECT_GT(written, 0);
        if (fs::exists(reference + "/LONG/SHA256SUMS")) {
            EXPECT_EQ(sha256sum_check(title_dir, false), 0) << "a line over lost data";
        }
    }
}

// A power cut between runs: a rescue leaves one block unreadable, a plain
// run of the sound disc ends with 0, the power is cut right after it; the
// next rescue, from the sound disc, ends with 0 and the disc's bytes, in the
// file modes and for the image (--checksums: its manifest passes).
TEST(Durable, APowerCutAfterAPlainRunLeavesNoMapOverLostBytes) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "--image" : "-M");
        media::ext4_disk_t rig;
        if (!rig.mounted())
            GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
        const std::string out = rig.path() + "/out";
        const std::vector<std::string> mode = {image ? "--image" : "-M"};
        const auto args = [&](const std::string &source, const std::vector<std::string> &more) {
            std::vector<std::string> a = mode;
            a.insert(a.end(), more.begin(), more.end());
            a.insert(a.end(), {"-i", source, "-n", "LONG", "-o", out});
            return a;
        };
        if (image) {
            const media::image_file_t title = media::image_file(disc.image, VOB);
            const media::fuse_image_t served({disc.image, {{title.first_block + 700, 1}}});
            ASSERT_EQ(run_discvault(args(served.path(), {"--rescue"})).status, 3);
        } else {
            ASSERT_EQ(run_discvault(args(disc.image, {"--rescue"}), DISCVAULT_FAULT_BIN,
                                    bad_block_env(disc, 700))
                          .status,
                      3);
        }
        ASSERT_EQ(run_discvault(args(disc.image, {})).status, 0);
        ASSERT_TRUE(rig.cut());
        const run_result_t last = run_discvault(args(disc.image, {"--rescue", "--checksums"}));
        EXPECT_EQ(last.status, 0) << last.err;
        const std::string title_dir = out + "/LONG";
        if (image) {
            EXPECT_TRUE(same_file(title_dir + "/LONG.iso", disc.image));
        } else {
            for (const std::string &name : list_files(disc.video_ts()))
                EXPECT_TRUE(
                    same_file(title_dir + "/VIDEO_TS/" + name, disc.video_ts() + "/" + name))
                    << name;
        }
        EXPECT_EQ(sha256sum_check(title_dir, false), 0);
    }
}

// A run ended by SIGTERM, then the power cut: the record's line (status 143)
// stays, and every file it says was written holds the disc's bytes.
TEST(Durable, APowerCutAfterASignalKeepsWhatTheRecordClaims) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    media::ext4_disk_t rig;
    if (!rig.mounted())
        GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
    const std::string out = rig.path() + "/out";
    const std::string logs = make_temp_dir("signal-cut");
    const std::string log = logs + "/reads";
    // The run holds at block 300 of the title VOB, the files before it written.
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/" + VOB) / 2048;
    const std::vector<std::string> env = {
        "DISCVAULT_HOLD_BLOCK=300", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks),
        "DISCVAULT_FAIL_LOG=" + log};
    const pid_t pid = start_discvault({"-M", "-i", disc.image, "-o", out}, logs + "/err",
                                      DISCVAULT_FAULT_BIN, env);
    ASSERT_GT(pid, 0);
    for (int waited = 0; waited < 2000 && read_file(log).find("held\n") == std::string::npos;
         ++waited)
        usleep(5000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << read_file(logs + "/err");
    ASSERT_TRUE(rig.cut());
    const std::string text = read_file(out + "/LONG/discvault.log");
    ASSERT_FALSE(text.empty()) << "the record's line is lost";
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << text;
    EXPECT_EQ(line["status"], 143);
    int written = 0;
    for (const nlohmann::json &file : line["files"]) {
        if (file["result"] != "written")
            continue;
        ++written;
        const std::string name = file["name"];
        EXPECT_TRUE(same_file(out + "/LONG/" + name, disc.root + "/" + name)) << name;
    }
    EXPECT_GT(written, 0);
}

// The power cut right after --image --rescue left one block unreadable
// (status 3): every block its map holds as read is the disc's.
TEST(Durable, APowerCutAfterAnImageRescueLosesNoBlockItsMapClaims) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    media::ext4_disk_t rig;
    if (!rig.mounted())
        GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
    const std::string out = rig.path() + "/out";
    const media::image_file_t title = media::image_file(disc.image, VOB);
    {
        const media::fuse_image_t served({disc.image, {{title.first_block + 700, 1}}});
        const run_result_t r =
            run_discvault({"--image", "--rescue", "-i", served.path(), "-n", "LONG", "-o", out});
        ASSERT_EQ(r.status, 3) << r.err;
    }
    ASSERT_TRUE(rig.cut());
    image_map_t map;
    const char *why = "";
    ASSERT_EQ(parse_image_map(read_file(out + "/LONG/LONG.iso.map"), &map, &why), 0) << why;
    const std::string got = read_file(out + "/LONG/LONG.iso");
    const std::string want = read_file(disc.image);
    int64_t read_bytes = 0;
    for (const map_range_t &r : map.image.ranges) {
        if (r.state != range_state::read)
            continue;
        read_bytes += r.size_bytes;
        const auto at = static_cast<std::size_t>(r.pos_bytes);
        const auto bytes = static_cast<std::size_t>(r.size_bytes);
        ASSERT_GE(got.size(), at + bytes) << "the map claims bytes past the image's end";
        EXPECT_EQ(got.compare(at, bytes, want, at, bytes), 0) << "at byte " << at;
    }
    EXPECT_EQ(read_bytes, static_cast<int64_t>(want.size()) - 2048);
}
