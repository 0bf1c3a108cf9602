// Rows that hold what the image mode and the title directory's files promise
// before their code moves: a power cut right after a run loses nothing that
// the image's map, the manifest or the record claims; every rename of a
// file of the program's is followed by a flush of its directory; a rescued
// image with unreadable blocks is recorded as such; every file written is
// flushed before a map or a manifest is saved; SHA256SUMS keeps the
// lines of the files a run did not touch; a title number at the top of its
// range gets past the option check.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "files.h"
#include "image/image_map.h"
#include "power_cut.h"
#include "run.h"
#include "scratch.h"
#include "subprocess.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::uint64_t B = 2048;

// The record's last line, parsed (null when there is none or it is no JSON).
json last_record_line(const std::string &title_dir) {
    std::string text = read_file(title_dir + "/discvault.log");
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t start = text.rfind('\n');
    const json line =
        json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
    return line.is_discarded() ? json() : line;
}

// `sha256sum -c` in the title directory (a line whose file is gone passes
// with ignore_missing). Returns its status.
int sha256sum_check(const std::string &title_dir, bool ignore_missing) {
    discs::spawn_t plan;
    const std::string options = ignore_missing ? "--ignore-missing " : "";
    plan.argv = {"/bin/sh", "-c",
                 "cd \"$0\" && sha256sum --strict --quiet " + options + "-c SHA256SUMS", title_dir};
    const std::string logs = make_temp_dir("sha256sum");
    plan.out_path = logs + "/out";
    plan.err_path = logs + "/err";
    return discs::spawn_wait(plan);
}

// The blocks an image map holds as read ('+').
std::vector<std::uint64_t> read_blocks(const std::string &map_path) {
    image_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_image_map(read_file(map_path), &map, &why), 0) << map_path << ": " << why;
    std::vector<std::uint64_t> blocks;
    for (const map_range_t &r : map.image.ranges)
        if (r.state == range_state::read)
            for (int64_t p = r.pos_bytes; p < r.end_bytes(); p += static_cast<int64_t>(B))
                blocks.push_back(static_cast<std::uint64_t>(p) / B);
    return blocks;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> vob_fault(const discs::disc_t &disc, const std::string &vob, int block) {
    const auto blocks = fs::file_size(disc.video_ts() + "/" + vob) / B;
    return {"DISCVAULT_FAIL_BLOCK=" + std::to_string(block),
            "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(blocks)};
}

} // namespace

// `--image --rescue` ended (0 from a sound disc or one whose flaky block a
// second read gets, 3 with a block that stays bad), then the power cut: the
// record holds the run's line and status; the map, where there is one,
// holds as read only blocks that are the disc's on the disk; without one
// the image is the disc's; SHA256SUMS passes.
TEST(GuardRows, APowerCutAfterAnImageRescueLosesNothingItsFilesClaim) {
    std::string why = media::power_cut_unavailable();
    if (why.empty())
        why = media::fuse_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const std::string want = read_file(disc.image);
    const std::uint64_t bad = media::image_file(disc.image, "VTS_01_1.VOB").first_block + 100;
    struct row_t {
        const char *name;
        std::vector<media::bad_range_t> bad;
        std::vector<std::string> more;
        int status;
    };
    const std::vector<row_t> rows = {
        {"sound disc", {}, {}, 0},
        {"flaky block", {{bad, 1, 1}}, {}, 0},
        {"flaky block with checksums", {{bad, 1, 1}}, {"--checksums"}, 0},
        {"bad block", {{bad, 1}}, {}, 3},
        {"bad block with checksums", {{bad, 1}}, {"--checksums"}, 3},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        media::ext4_disk_t disk;
        if (!disk.mounted())
            GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
        const media::fuse_image_t served({disc.image, row.bad});
        const std::string title_dir = disk.path() + "/out/X";
        const std::string iso = title_dir + "/X.iso";
        const run_result_t r = run_discvault(with(
            {"--image", "--rescue", "-i", served.path(), "-o", disk.path() + "/out", "-n", "X"},
            row.more));
        ASSERT_EQ(r.status, row.status) << r.err;
        ASSERT_TRUE(disk.cut());
        const json line = last_record_line(title_dir);
        ASSERT_TRUE(line.is_object()) << read_file(title_dir + "/discvault.log");
        EXPECT_EQ(line["status"], row.status);
        EXPECT_EQ(line["mode"], "--image");
        const std::string got = read_file(iso);
        if (fs::exists(iso + ".map")) {
            ASSERT_EQ(got.size(), want.size());
            for (const std::uint64_t b : read_blocks(iso + ".map"))
                ASSERT_EQ(got.compare(b * B, B, want, b * B, B), 0) << "'+' block " << b;
        } else {
            EXPECT_EQ(row.status, 0) << "the map of unreadable blocks is gone";
            EXPECT_TRUE(got == want) << "the image is not the disc's";
        }
        if (!row.more.empty()) {
            ASSERT_TRUE(fs::exists(title_dir + "/SHA256SUMS"));
            EXPECT_EQ(sha256sum_check(title_dir, false), 0) << "a line over lost data";
        }
    }
}

// The file modes' record after the cut: the run's line and its status.
TEST(GuardRows, APowerCutAfterARunKeepsItsRecordLine) {
    if (const std::string why = media::power_cut_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        std::vector<std::string> fault;
        int status;
    };
    const std::vector<row_t> rows = {
        {"-F", {"-F"}, {}, 0},
        {"-T 1 --checksums", {"-T", "1", "--checksums"}, {}, 0},
        {"-M --rescue, a bad block", {"-M", "--rescue"}, vob_fault(disc, "VTS_01_1.VOB", 700), 3},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        media::ext4_disk_t disk;
        if (!disk.mounted())
            GTEST_SKIP() << "power cut: the ext4 image would not mount on a loop device";
        const std::string out = disk.path() + "/out";
        const run_result_t r = run_discvault(with(row.mode, {"-i", disc.image, "-o", out}),
                                             DISCVAULT_FAULT_BIN, row.fault);
        ASSERT_EQ(r.status, row.status) << r.err;
        ASSERT_TRUE(disk.cut());
        const json line = last_record_line(out + "/LONG");
        ASSERT_TRUE(line.is_object()) << read_file(out + "/LONG/discvault.log");
        EXPECT_EQ(line["status"], row.status);
        EXPECT_EQ(line["command"].back(), out);
    }
}

// A rescued image with a block that stays unreadable: status 3, and the
// record has the image incomplete (it holds zeros) with the count of blocks.
TEST(GuardRows, ARescuedImageWithUnreadableBlocksIsRecordedIncomplete) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const std::uint64_t bad = media::image_file(disc.image, "VTS_01_1.VOB").first_block + 100;
    const media::fuse_image_t served({disc.image, {{bad, 2}}});
    const std::string out = make_temp_dir("image-record");
    const std::vector<std::string> args = {"--image", "--rescue", "-i", served.path(),
                                           "-o",      out,        "-n", "X"};
    const run_result_t r = run_discvault(args);
    ASSERT_EQ(r.status, 3) << r.err;
    const json line = last_record_line(out + "/X");
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line["status"], 3);
    EXPECT_EQ(line["status_text"], "blocks unreadable");
    EXPECT_EQ(line["unreadable_blocks"], 2);
    ASSERT_EQ(line["files"].size(), 1u);
    EXPECT_EQ(line["files"][0]["name"], "X.iso");
    EXPECT_EQ(line["files"][0]["bytes"], fs::file_size(disc.image));
    EXPECT_EQ(line["files"][0]["result"], "incomplete");
}

namespace {

struct sync_call_t {
    std::string call; // rename, fsync, fdatasync
    std::string path; // rename: the new name
};

std::vector<sync_call_t> sync_calls(const std::string &log) {
    std::vector<sync_call_t> calls;
    std::istringstream in(read_file(log));
    std::string word;
    std::string path;
    while (in >> word) {
        if (word == "rename")
            in >> path; // from
        in >> path;
        calls.push_back({word, path});
    }
    return calls;
}

} // namespace

// Every rename the program makes (its map, its manifest, an image or a VOB
// replaced by the copy written beside it) is followed by an fsync of the
// directory that holds the new name before the next rename or the run's end.
TEST(GuardRows, EveryRenameIsFollowedByAFlushOfItsDirectory) {
    const bool fuse = media::fuse_unavailable().empty();
    const discs::disc_t &disc = discs::long_disc();
    const std::uint64_t bad = media::image_file(disc.image, "VTS_01_1.VOB").first_block + 700;
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        std::vector<std::string> fault;
        bool served;         // from the FUSE image with a bad block
        bool again;          // over a first run's backup
        std::string renamed; // a name the run renames to
    };
    const std::vector<row_t> rows = {
        {"file modes' map",
         {"-M", "--rescue"},
         vob_fault(disc, "VTS_01_1.VOB", 700),
         false,
         false,
         "LONG/discvault.map"},
        {"manifest", {"-M", "--checksums"}, {}, false, false, "LONG/SHA256SUMS"},
        {"title VOB replaced", {"-T", "1"}, {}, false, true, "LONG/VIDEO_TS/VTS_01_1.VOB"},
        {"image's map", {"--image", "--rescue"}, {}, true, false, "LONG/LONG.iso.map"},
        {"image replaced", {"--image"}, {}, false, true, "LONG/LONG.iso"},
    };
    const media::fuse_image_t *served = nullptr;
    std::unique_ptr<media::fuse_image_t> served_image;
    if (fuse) {
        served_image =
            std::make_unique<media::fuse_image_t>(media::fuse_plan_t{disc.image, {{bad, 1}}});
        served = served_image.get();
    }
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.served && served == nullptr)
            continue;
        const std::string out = make_temp_dir("renames");
        const std::string log = out + "/sync.log";
        const std::vector<std::string> args =
            with(row.mode,
                 {"-i", row.served ? served->path() : disc.image, "-o", out + "/t", "-n", "LONG"});
        if (row.again) {
            ASSERT_EQ(run_discvault(args).status, 0);
        }
        std::vector<std::string> env = row.fault;
        env.push_back("DISCVAULT_SYNC_LOG=" + log);
        const run_result_t r = run_discvault(args, DISCVAULT_FAULT_BIN, env);
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
        const std::vector<sync_call_t> calls = sync_calls(log);
        bool seen = false;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].call != "rename")
                continue;
            seen = seen || calls[i].path == out + "/t/" + row.renamed;
            const std::string dir = fs::canonical(fs::path(calls[i].path).parent_path()).string();
            bool flushed = false;
            for (std::size_t k = i + 1; k < calls.size() && calls[k].call != "rename"; ++k)
                flushed = flushed || (calls[k].call == "fsync" && calls[k].path == dir);
            EXPECT_TRUE(flushed) << "no fsync of " << dir << " after the rename to "
                                 << calls[i].path;
        }
        EXPECT_TRUE(seen) << "no rename to " << row.renamed << " in\n" << read_file(log);
    }
    if (!fuse)
        GTEST_SKIP() << "the image's map: " << media::fuse_unavailable();
}

// The map or the manifest saved is a durable point: every file the run
// wrote (each file in VIDEO_TS once the run is over) has its fdatasync
// before the rename that puts the map or the manifest in place: at the end
// of a run, after a failed one (the lines of what it wrote whole), when
// a signal ends a rescue while one of its reads waits, and for the image's
// map when a block stays bad.
TEST(GuardRows, EveryFileWrittenIsFlushedBeforeTheMapOrTheManifestIsSaved) {
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        std::vector<std::string> fault;
        bool signalled;      // held at a read of VTS_01_1.VOB on the FUSE image, then SIGTERM
        std::string renamed; // the own file saved
        bool image = false;  // the image, from the FUSE image with a bad block
    };
    const std::vector<row_t> rows = {
        {"manifest", {"-M", "--checksums"}, {}, false, "SHA256SUMS"},
        {"manifest of a failed run",
         {"-M", "--checksums"},
         vob_fault(disc, "VTS_01_1.VOB", 700),
         false,
         "SHA256SUMS"},
        {"map on a signal", {"-M", "--rescue"}, {}, true, "discvault.map"},
        {"image's map", {"--image", "--rescue"}, {}, false, "LONG.iso.map", true},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        if ((row.signalled || row.image) && !media::fuse_unavailable().empty())
            continue;
        const std::string out = make_temp_dir("durable-saves");
        const std::string title_dir = out + "/t/LONG";
        const std::string log = out + "/sync.log";
        std::vector<std::string> env = row.fault;
        env.push_back("DISCVAULT_SYNC_LOG=" + log);
        if (row.signalled) {
            media::fuse_plan_t plan{disc.image, {}};
            plan.hold = {media::image_file(disc.image, "VTS_01_1.VOB").first_block + 100, 1};
            const media::fuse_image_t served(plan);
            const pid_t pid = start_discvault(
                with(row.mode, {"-i", served.path(), "-o", out + "/t", "-n", "LONG"}), out + "/err",
                DISCVAULT_FAULT_BIN, env);
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(served.wait_until_held());
            kill(pid, SIGTERM);
            served.open_gate();
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
                << read_file(out + "/err");
        } else if (row.image) {
            const std::uint64_t bad =
                media::image_file(disc.image, "VTS_01_1.VOB").first_block + 700;
            const media::fuse_image_t served({disc.image, {{bad, 1}}});
            const run_result_t r =
                run_discvault(with(row.mode, {"-i", served.path(), "-o", out + "/t", "-n", "LONG"}),
                              DISCVAULT_FAULT_BIN, env);
            ASSERT_EQ(r.status, 3) << r.err;
        } else {
            const run_result_t r =
                run_discvault(with(row.mode, {"-i", disc.image, "-o", out + "/t", "-n", "LONG"}),
                              DISCVAULT_FAULT_BIN, env);
            ASSERT_EQ(r.status, row.fault.empty() ? 0 : 255) << r.err;
        }
        const std::vector<sync_call_t> calls = sync_calls(log);
        std::size_t saved = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].call == "rename" && calls[i].path == title_dir + "/" + row.renamed)
                saved = i;
        ASSERT_LT(saved, calls.size()) << "no rename to " << row.renamed << " in\n"
                                       << read_file(log);
        std::vector<fs::path> written;
        if (row.image)
            written.push_back(title_dir + "/LONG.iso");
        else
            for (const auto &entry : fs::directory_iterator(title_dir + "/VIDEO_TS"))
                written.push_back(entry.path());
        for (const fs::path &file : written) {
            bool flushed = false;
            for (std::size_t k = 0; k < saved; ++k)
                flushed = flushed || (calls[k].call == "fdatasync" &&
                                      calls[k].path == fs::canonical(file).string());
            EXPECT_TRUE(flushed) << file << " is not flushed before " << row.renamed;
        }
        EXPECT_GE(written.size(), row.image ? 1u : 6u);
    }
}

// A title set written again over a backup with --checksums (ended well, or
// failed in its title VOB; and without --checksums): SHA256SUMS stays, with
// every line of the files the run did not touch as it was, and passes.
TEST(GuardRows, TheManifestKeepsTheLinesOfWhatTheRunDidNotTouch) {
    const discs::disc_t &disc = discs::three_set_disc();
    const std::string first = make_temp_dir("manifest-first");
    ASSERT_EQ(run_discvault({"-M", "--checksums", "-i", disc.image, "-o", first}).status, 0);
    const std::string sums = read_file(first + "/THREESETS/SHA256SUMS");
    std::vector<std::string> untouched;
    std::istringstream in(sums);
    for (std::string line; std::getline(in, line);)
        if (line.find("VIDEO_TS/VTS_01_") == std::string::npos)
            untouched.push_back(line);
    ASSERT_GT(untouched.size(), 3u) << sums;
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        std::vector<std::string> fault;
        int status;
    };
    const std::vector<row_t> rows = {
        {"-T 1 --checksums", {"-T", "1", "--checksums"}, {}, 0},
        {"-T 1 --checksums, its title VOB failing",
         {"-T", "1", "--checksums"},
         vob_fault(disc, "VTS_01_1.VOB", 10),
         255},
        {"-T 1", {"-T", "1"}, {}, 0},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = make_temp_dir("manifest-again");
        fs::copy(first, out, fs::copy_options::recursive);
        const run_result_t r = run_discvault(with(row.mode, {"-i", disc.image, "-o", out}),
                                             DISCVAULT_FAULT_BIN, row.fault);
        ASSERT_EQ(r.status, row.status) << r.err;
        const std::string title_dir = out + "/THREESETS";
        ASSERT_TRUE(fs::exists(title_dir + "/SHA256SUMS"));
        const std::string now = read_file(title_dir + "/SHA256SUMS");
        for (const std::string &line : untouched)
            EXPECT_NE(now.find(line + "\n"), std::string::npos) << line << " is gone:\n" << now;
        EXPECT_EQ(sha256sum_check(title_dir, false), 0) << now;
    }
}

// The highest title number gets past the option check: the disc's own
// lack of it refuses it, as any title it lacks.
TEST(GuardRows, TheHighestTitleNumberIsRefusedByTheDiscNotTheOptions) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string out = make_temp_dir("top-title");
    const run_result_t top = run_discvault({"-t", "2147483647", "-i", disc.image, "-o", out});
    const run_result_t lacking = run_discvault({"-t", "99", "-i", disc.image, "-o", out});
    EXPECT_EQ(top.status, lacking.status);
    EXPECT_EQ(top.err.find("takes a title"), std::string::npos) << top.err;
    std::string want = backup::program_lines(lacking.err);
    for (std::size_t at; (at = want.find("99")) != std::string::npos;)
        want.replace(at, 2, "2147483647");
    EXPECT_EQ(backup::program_lines(top.err), want);
}
