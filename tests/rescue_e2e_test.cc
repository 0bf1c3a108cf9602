// --rescue end to end, on discs served with unreadable blocks by the FUSE
// file system, as an image and through a read-only loop device over it.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "copy_discs.h"
#include "disc/disc_id.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "image/image_map.h"
#include "rescue/map.h"
#include "run.h"
#include "subprocess.h"
#include "suite_discs.h"
#include "walk_reads.h"

extern char **environ;

namespace {

constexpr std::size_t B = 2048;
constexpr const char *TITLE = "X";

std::string skip_reason(bool loop) {
    std::string why = media::fuse_unavailable();
    if (why.empty() && loop)
        why = media::loop_unavailable();
    return why;
}

// A copy of image whose bad blocks hold a mark instead: a backup of it shows
// where each bad block lands in the backup's files.
std::string marked_image(const std::string &image, const std::vector<media::bad_range_t> &bad) {
    const std::string copy = make_temp_dir("marked") + "/disc.iso";
    std::filesystem::copy_file(image, copy);
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    // No scrambling-control bit is set in it (0x30 of byte 0x14).
    const std::string mark(B, '\x01');
    for (const media::bad_range_t &r : bad) {
        for (std::uint64_t b = r.first_block; b < r.first_block + r.blocks; ++b) {
            f.seekp(static_cast<std::streamoff>(b * B));
            f.write(mark.data(), static_cast<std::streamsize>(B));
        }
    }
    return copy;
}

std::string backup_of(const std::vector<std::string> &mode, const std::string &source) {
    const std::string out = make_temp_dir("ref");
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-i", source, "-o", out, "-n", TITLE});
    const run_result_t r = run_discvault(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return out + "/" + TITLE + "/VIDEO_TS";
}

using block_set = std::map<std::string, std::set<std::size_t>>; // file name: block indexes

// The blocks where two backups of the same files differ.
block_set differing_blocks(const std::string &a, const std::string &b) {
    block_set blocks;
    for (const std::string &name : list_files(a)) {
        const std::string x = read_file(a + "/" + name), y = read_file(b + "/" + name);
        for (std::size_t k = 0; k * B < x.size(); ++k)
            if (x.compare(k * B, B, y, k * B, B) != 0)
                blocks[name].insert(k);
    }
    return blocks;
}

rescue_map_t read_map(const std::string &path) {
    rescue_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_rescue_map(read_file(path), &map, &why), 0) << path << ": " << why;
    return map;
}

block_set unreadable_blocks(const rescue_map_t &map) {
    block_set blocks;
    for (const map_file_t &file : map.files)
        for (const map_range_t &r : file.ranges)
            if (r.state == range_state::unreadable)
                for (int64_t p = r.pos_bytes; p < r.end_bytes(); p += B)
                    blocks[file.name].insert(static_cast<std::size_t>(p) / B);
    return blocks;
}

std::size_t count(const block_set &blocks) {
    std::size_t n = 0;
    for (const auto &[name, set] : blocks)
        n += set.size();
    return n;
}

// The rescued backup against the clean one: the same files and sizes, no
// untried range, zeros exactly where the map says unreadable, every other
// block the disc's. Returns the map's unreadable blocks.
block_set expect_rescued(const std::string &rescued, const std::string &clean,
                         const rescue_map_t &map, const std::string &what) {
    EXPECT_EQ(list_files(rescued), list_files(clean)) << what;
    const block_set unreadable = unreadable_blocks(map);
    for (const std::string &name : list_files(clean)) {
        const map_file_t *file = nullptr;
        for (const map_file_t &f : map.files)
            file = f.name == name ? &f : file;
        EXPECT_NE(file, nullptr) << what << ": the map lacks " << name;
        const std::string got = read_file(rescued + "/" + name);
        const std::string want = read_file(clean + "/" + name);
        EXPECT_EQ(got.size(), want.size()) << what << ": " << name;
        EXPECT_EQ(file != nullptr ? file->size_bytes() : -1, static_cast<int64_t>(want.size()))
            << what << ": " << name;
        const auto bad = unreadable.find(name);
        for (std::size_t k = 0; k * B < want.size() && got.size() == want.size(); ++k) {
            const bool zeroed = bad != unreadable.end() && bad->second.count(k) != 0;
            const std::string expected = zeroed ? std::string(B, '\0') : want.substr(k * B, B);
            EXPECT_EQ(got.compare(k * B, B, expected), 0)
                << what << ": " << name << " block " << k
                << (zeroed ? " is not zeros" : " differs from the disc");
        }
    }
    for (const map_file_t &f : map.files)
        EXPECT_EQ(map_count(f, range_state::untried).bytes, 0) << what << ": " << f.name;
    return unreadable;
}

// played: how many of them lie in played cells; -1: all.
std::string summary_line(const block_set &unreadable, const rescue_map_t &map,
                         const std::string &map_path, int64_t played = -1) {
    int64_t blocks = 0;
    for (const map_file_t &f : map.files)
        blocks += f.size_bytes() / static_cast<int64_t>(B);
    const int64_t ranges = map_count(map, range_state::unreadable).ranges;
    const std::size_t n = count(unreadable);
    return std::to_string(n) + " of " + std::to_string(blocks) + " blocks could not be read (" +
           std::to_string(n * 2) + " KiB in " + std::to_string(ranges) +
           (ranges == 1 ? " range, " : " ranges, ") +
           std::to_string(played < 0 ? static_cast<int64_t>(n) : played) +
           " of them in played cells); they hold zeros, and " + map_path + " lists them\n";
}

TEST(RescueE2E, EveryModeReadsPastBadMenuAndTitleBlocks) {
    const discs::disc_t &disc = discs::split_disc();
    const media::image_file_t menu = media::image_file(disc.image, "VTS_01_0.VOB");
    const media::image_file_t vob1 = media::image_file(disc.image, "VTS_01_1.VOB");
    const media::image_file_t vob2 = media::image_file(disc.image, "VTS_01_2.VOB");
    ASSERT_EQ(vob2.first_block, vob1.first_block + vob1.size_bytes / B)
        << "the title VOBs lie one after the other in the image";
    const std::vector<media::bad_range_t> bad = {
        {menu.first_block + 10, 2},
        {vob2.first_block - 2, 4}, // across the two title VOBs
        {vob2.first_block + 100, 1},
    };
    const std::string marked = marked_image(disc.image, bad);

    const std::vector<std::vector<std::string>> modes = {
        {"-M"}, {"-T", "1"}, {"-F"}, {"-t", "1"}, {"-t", "1", "-s", "2", "-e", "2"}};
    for (const bool loop : {false, true}) {
        if (const std::string why = skip_reason(loop); !why.empty()) {
            if (!loop)
                GTEST_SKIP() << why;
            std::cout << "[  SKIPPED ] the loop device rows: " << why << "\n";
            continue;
        }
        const media::fuse_image_t served({disc.image, bad});
        std::unique_ptr<media::loop_device_t> device;
        if (loop)
            device = std::make_unique<media::loop_device_t>(served.path());
        const std::string source = loop ? device->path() : served.path();
        for (const auto &mode : modes) {
            std::string what = loop ? "loop device" : "image";
            for (const auto &m : mode)
                what += " " + m;
            const std::string clean = backup_of(mode, disc.image);
            const block_set bad_blocks = differing_blocks(clean, backup_of(mode, marked));
            ASSERT_GT(count(bad_blocks), 0u) << what;

            const std::string out = make_temp_dir("rescue");
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--rescue", "-i", source, "-o", out, "-n", TITLE});
            const run_result_t r = run_discvault(args);
            EXPECT_EQ(r.status, 3) << what << "\n" << r.err;
            const std::string map_path = out + "/" + TITLE + "/discvault.map";
            const rescue_map_t map = read_map(map_path);
            const block_set unreadable =
                expect_rescued(out + "/" + TITLE + "/VIDEO_TS", clean, map, what);
            EXPECT_NE(r.err.find(summary_line(unreadable, map, map_path)), std::string::npos)
                << what << "\n"
                << r.err;
            EXPECT_EQ(r.err.find("faild"), std::string::npos) << what << "\n" << r.err;
            // Through a loop device too: the direct reads lose no good block
            // to the page cache.
            EXPECT_EQ(unreadable, bad_blocks) << what << ": exactly the bad blocks";
        }
    }
}

// The backup is the disc's, file for file, and no map is left.
void expect_whole(const std::string &out, const std::string &disc_video_ts,
                  const std::string &what) {
    EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/discvault.map")) << what;
    const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
    EXPECT_FALSE(list_files(video_ts).empty()) << what;
    for (const std::string &name : list_files(video_ts))
        EXPECT_TRUE(same_file(video_ts + "/" + name, disc_video_ts + "/" + name))
            << what << ": " << name;
}

TEST(RescueE2E, IfoAndBupStandInForEachOther) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const auto first = [&](const char *name) {
        return media::image_file(disc.image, name).first_block;
    };
    struct row_t {
        const char *name;
        std::vector<media::bad_range_t> bad;
        std::vector<std::string> mode;
        int status;
        std::string line; // in standard error
    };
    const row_t rows[] = {
        {"a title set's IFO block",
         {{first("VTS_01_0.IFO") + 1, 1}},
         {"-M"},
         0,
         "1 unreadable block of VTS_01_0.IFO taken from VTS_01_0.BUP\n"},
        {"its BUP's blocks",
         {{first("VTS_01_0.BUP"), 2}},
         {"-T", "1"},
         0,
         "2 unreadable blocks of VTS_01_0.BUP taken from VTS_01_0.IFO\n"},
        {"the video manager's IFO block, which every mode parses",
         {{first("VIDEO_TS.IFO"), 1}},
         {"-t", "1"},
         0,
         ""},
        {"the same block of both, a mode that parses neither",
         {{first("VTS_01_0.IFO"), 1}, {first("VTS_01_0.BUP"), 1}},
         {"-M"},
         3,
         "2 of 452 blocks could not be read (4 KiB in 2 ranges, 2 of them in played cells)"},
        {"the same block of both, a mode that parses the IFO",
         {{first("VTS_01_0.IFO"), 1}, {first("VTS_01_0.BUP"), 1}},
         {"-t", "1"},
         255,
         "Coundn't open tile_set 1 IFO file\nMirror of title  1 faild\n"},
    };
    for (const row_t &row : rows) {
        const media::fuse_image_t served({disc.image, row.bad});
        const std::string out = make_temp_dir("twin");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"--rescue", "-i", served.path(), "-o", out, "-n", TITLE});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, row.status) << row.name << "\n" << r.err;
        EXPECT_NE(r.err.find(row.line), std::string::npos) << row.name << "\n" << r.err;
        if (row.status == 0)
            expect_whole(out, disc.video_ts(), row.name);
        if (row.status == 3) {
            const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
            for (const char *name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
                const std::string got = read_file(video_ts + "/" + name);
                const std::string want = read_file(disc.video_ts() + "/" + name);
                ASSERT_EQ(got.size(), want.size()) << row.name << ": " << name;
                EXPECT_EQ(got.substr(0, B), std::string(B, '\0')) << row.name << ": " << name;
                EXPECT_EQ(got.substr(B), want.substr(B)) << row.name << ": " << name;
            }
        }
    }
}

// -t, -s/-e and -F parse a title set's IFO from the blocks the rescue reads:
// a table the IFO can't give comes from its BUP, and the backup is the one
// of the sound disc. A program chain table that both lack ends the run as
// ever; a block both lack elsewhere is one more unreadable block of the map.
TEST(RescueE2E, TitleModesParseTheIfoFromTheBlocksThatRead) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::mixed_disc();
    // The image block of a table of the title set's IFO (or BUP), whose
    // sector VTSI_MAT gives at field (0xCC: the program chain table, 0xD4:
    // the time map table).
    const auto table = [&](const std::string &name, std::size_t field) {
        const std::string ifo = read_file(disc.video_ts() + "/" + name);
        std::uint64_t sector = 0;
        for (std::size_t i = 0; i < 4; ++i)
            sector = sector << 8 | static_cast<unsigned char>(ifo.at(field + i));
        EXPECT_GT(sector, 0u) << name << " field " << field;
        return media::image_file(disc.image, name).first_block + sector;
    };
    const std::vector<media::bad_range_t> chain_tables = {{table("VTS_01_0.IFO", 0xCC), 1},
                                                          {table("VTS_02_0.IFO", 0xCC), 1}};
    const std::vector<std::vector<std::string>> modes = {
        {"-t", "2"}, {"-t", "3"}, {"-s", "1", "-e", "2"}, {"-t", "1", "-s", "2"}, {"-F"}};
    for (const std::vector<std::string> &mode : modes) {
        std::string what;
        for (const std::string &word : mode)
            what += word + " ";
        const std::string sound = backup_of(mode, disc.image);
        const media::fuse_image_t served({disc.image, chain_tables});
        const std::string out = make_temp_dir("ifo_tables");
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--rescue", "-i", served.path(), "-o", out, "-n", TITLE});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
        EXPECT_EQ(list_files(video_ts), list_files(sound)) << what;
        for (const std::string &name : list_files(sound))
            EXPECT_TRUE(same_file(video_ts + "/" + name, sound + "/" + name)) << what << name;
        EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/discvault.map")) << what;
    }

    const struct {
        const char *name;
        std::vector<std::string> mode;
        std::vector<media::bad_range_t> bad;
        int status;
        std::string err; // the end of standard error
    } rows[] = {
        {"the program chain table of both",
         {"-t", "2"},
         {{table("VTS_01_0.IFO", 0xCC), 1}, {table("VTS_01_0.BUP", 0xCC), 1}},
         255,
         "The title set's IFO has no program chain table\nMirror of title  2 faild\n"},
        {"the main feature's program chain table of both, for chapters",
         {"-s", "1", "-e", "2"},
         {{table("VTS_02_0.IFO", 0xCC), 1}, {table("VTS_02_0.BUP", 0xCC), 1}},
         255,
         "The title set's IFO has no program chain table\n"
         "Mirror of chapters 1 to 2 in title 3 faild\n"},
        {"the time map table of both",
         {"-t", "2"},
         {{table("VTS_01_0.IFO", 0xD4), 1}, {table("VTS_01_0.BUP", 0xD4), 1}},
         3,
         ""},
    };
    for (const auto &row : rows) {
        const media::fuse_image_t served({disc.image, row.bad});
        const std::string out = make_temp_dir("ifo_both");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"--rescue", "-i", served.path(), "-o", out, "-n", TITLE});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, row.status) << row.name << "\n" << r.err;
        if (row.status == 255) {
            EXPECT_TRUE(r.err.size() >= row.err.size() &&
                        r.err.compare(r.err.size() - row.err.size(), row.err.size(), row.err) == 0)
                << row.name << "\n"
                << r.err;
        }
        // A title backup copies no IFO: the map has it for the block it
        // lacked, also when the run failed on it.
        const std::string ifo = row.mode[0] == "-s" ? "VTS_02_0.IFO" : "VTS_01_0.IFO";
        const rescue_map_t map = read_map(out + "/" + TITLE + "/discvault.map");
        const std::size_t block = static_cast<std::size_t>(
            row.bad[0].first_block - media::image_file(disc.image, ifo).first_block);
        EXPECT_EQ(unreadable_blocks(map), (block_set{{ifo, {block}}})) << row.name << "\n" << r.err;
    }
}

// An IFO block that doesn't read, which its BUP gives, beside a bad block of
// a title VOB: the map that the run keeps holds the IFO's block too, in every
// mode. A title backup parses the IFO and copies none: its entry has the
// block unreadable, counted in the summary. A mode that copies the IFO
// writes the BUP's block into it: the file is the disc's, its entry read.
TEST(RescueE2E, TheMapHoldsTheIfosUnreadableBlocksInEveryMode) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::mixed_disc();
    struct row_t {
        std::vector<std::string> mode;
        int title_set; // whose IFO and title VOB have the bad blocks
        bool copies_ifo;
        // The bad title-VOB block lies in what the disc plays: the run names
        // its title set, or the disc's navigation reaches it (first play
        // plays title 1 alone; -F's choice by the tables doesn't make a
        // title set played).
        bool vob_played = true;
    };
    const std::vector<row_t> rows = {
        {{"-t", "2"}, 1, false},
        {{"-t", "3"}, 2, false},
        {{"-t", "1", "-s", "1"}, 1, false},
        {{"-s", "1", "-e", "2"}, 2, false},
        {{"-M"}, 1, true},
        {{"-T", "2"}, 2, true},
        {{"-F"}, 2, true, false},
    };
    for (const row_t &row : rows) {
        std::string what;
        for (const std::string &word : row.mode)
            what += word + " ";
        const std::string vts = "VTS_0" + std::to_string(row.title_set);
        const std::uint64_t ifo = media::image_file(disc.image, vts + "_0.IFO").first_block;
        const std::uint64_t vob = media::image_file(disc.image, vts + "_1.VOB").first_block;
        const media::fuse_image_t served({disc.image, {{ifo + 1, 1}, {vob + 20, 1}}});
        const std::string out = make_temp_dir("ifo_in_map");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"--rescue", "-i", served.path(), "-o", out, "-n", TITLE});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 3) << what << "\n" << r.err;
        const std::string map_path = out + "/" + TITLE + "/discvault.map";
        const rescue_map_t map = read_map(map_path);
        block_set unreadable = unreadable_blocks(map);
        EXPECT_NE(r.err.find(summary_line(unreadable, map, map_path,
                                          static_cast<int64_t>(count(unreadable)) -
                                              (row.vob_played ? 0 : 1))),
                  std::string::npos)
            << what << "\n"
            << r.err;
        EXPECT_EQ(unreadable[vts + "_1.VOB"].size(), 1u) << what;
        if (row.copies_ifo) {
            EXPECT_EQ(unreadable.count(vts + "_0.IFO"), 0u) << what;
            EXPECT_TRUE(same_file(out + "/" + TITLE + "/VIDEO_TS/" + vts + "_0.IFO",
                                  disc.video_ts() + "/" + vts + "_0.IFO"))
                << what;
        } else {
            EXPECT_EQ(unreadable[vts + "_0.IFO"], std::set<std::size_t>{1}) << what;
        }
        EXPECT_EQ(count(unreadable), row.copies_ifo ? 1u : 2u) << what;
    }
}

TEST(RescueE2E, FlakyBlocksReadOnTheNextRunWhichReadsNothingTwice) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t menu = media::image_file(disc.image, "VTS_01_0.VOB");
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    // Two failed reads each: the chunk's, and the trim's or the scrape's.
    const media::fuse_image_t served(
        {disc.image, {{menu.first_block + 3, 2, 2}, {vob.first_block + 600, 5, 2}}});
    const std::string out = make_temp_dir("flaky");
    const std::vector<std::string> args = {"-M", "--rescue", "-i", served.path(),
                                           "-o", out,        "-n", TITLE};
    const run_result_t first_run = run_discvault(args);
    EXPECT_EQ(first_run.status, 3) << first_run.err;
    const rescue_map_t map = read_map(out + "/" + TITLE + "/discvault.map");
    EXPECT_EQ(count(unreadable_blocks(map)), 7u);

    served.clear_reads();
    std::vector<std::string> verbose_args = args;
    verbose_args.insert(verbose_args.end(), {"-v", "1"});
    const run_result_t second_run = run_discvault(verbose_args);
    EXPECT_EQ(second_run.status, 0) << second_run.err;
    expect_whole(out, disc.video_ts(), "the second run");
    // Its summary counts the MiB it copied: the flaky blocks, and the IFOs
    // and BUPs, which it writes whole again; not the whole backup's.
    int64_t copied = 7 * static_cast<int64_t>(B);
    for (const std::string &name : list_files(disc.video_ts()))
        if (name.ends_with(".IFO") || name.ends_with(".BUP"))
            copied += static_cast<int64_t>(read_file(disc.video_ts() + "/" + name).size());
    char mib[32];
    std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(copied) / (1024.0 * 1024.0));
    const std::regex summary(R"((?:^|\n)(\d+) files, ([0-9.]+) MiB in [0-9.]+ s into (.*)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(second_run.err, m, summary)) << second_run.err;
    EXPECT_EQ(m[1], std::to_string(list_files(disc.video_ts()).size())) << m[0];
    EXPECT_EQ(m[2], mib) << m[0];
    EXPECT_EQ(m[3], out + "/" + TITLE) << m[0];
    // Of the VOBs, the second run read the flaky blocks alone.
    const struct {
        media::image_file_t file;
        std::uint64_t flaky_first, flaky_blocks;
    } vobs[] = {{menu, menu.first_block + 3, 2}, {vob, vob.first_block + 600, 5}};
    for (const auto &v : vobs) {
        const std::vector<int> reads = served.reads_of(v.file.first_block, v.file.size_bytes / B);
        for (std::size_t k = 0; k < reads.size(); ++k) {
            const std::uint64_t block = v.file.first_block + k;
            const bool flaky = block >= v.flaky_first && block < v.flaky_first + v.flaky_blocks;
            EXPECT_EQ(reads[k], flaky ? 1 : 0) << "image block " << block;
        }
    }
}

TEST(RescueE2E, ASignalSavesTheMapAndTheNextRunGoesOnWhereItStopped) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    ASSERT_GT(vob_blocks, 1024u);
    struct row_t {
        int signal_number;
        int status;
    };
    for (const row_t row : {row_t{SIGINT, 130}, row_t{SIGTERM, 143}, row_t{SIGHUP, 129}}) {
        const std::string what = "signal " + std::to_string(row.signal_number);
        // The title VOB's first read waits at the server's gate until the
        // signal is pending: the run ends once that chunk is written, its
        // last chunk still to come, however slowly the test or the program goes.
        media::fuse_plan_t plan{disc.image, {}};
        plan.hold = {vob.first_block, 1};
        // The copy's read, after the walk of the navigation's.
        plan.hold_skip = static_cast<unsigned>(
            media::walk_reads_of(media::fuse_image_t({disc.image, {}}), vob.first_block, 1)[0]);
        const media::fuse_image_t served(plan);
        const std::string out = make_temp_dir("signal");
        const std::vector<std::string> args = {"-M", "--rescue", "-i", served.path(),
                                               "-o", out,        "-n", TITLE};
        const pid_t pid = start_discvault(args, out + "/err");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(served.wait_until_held()) << what;
        kill(pid, row.signal_number);
        served.open_gate();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << read_file(out + "/err");
        EXPECT_EQ(128 + WTERMSIG(status), row.status) << what;
        const std::string map_path = out + "/" + TITLE + "/discvault.map";
        EXPECT_EQ(read_file(out + "/err"), "Interrupted: " + out + "/" + TITLE +
                                               "/VIDEO_TS/VTS_01_1.VOB is incomplete\n" + map_path +
                                               " lists what is left to read\n")
            << what << ": " << read_file(out + "/err");
        const rescue_map_t map = read_map(map_path);
        const map_file_t *entry = nullptr;
        for (const map_file_t &f : map.files)
            entry = f.name == "VTS_01_1.VOB" ? &f : entry;
        ASSERT_NE(entry, nullptr) << what;
        const int64_t read_bytes = map_count(*entry, range_state::read).bytes;
        EXPECT_GT(read_bytes, 0) << what;
        EXPECT_LT(read_bytes, static_cast<int64_t>(vob.size_bytes)) << what;

        // The walk of the navigation reads a block that is left from the
        // disc too (what the map has read it takes from the backup).
        const std::vector<int> walked = media::walk_reads_of(served, vob.first_block, vob_blocks);
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 0) << what << "\n" << again.err;
        expect_whole(out, disc.video_ts(), what);
        const std::vector<int> reads = served.reads_of(vob.first_block, vob_blocks);
        for (std::size_t k = 0; k < reads.size(); ++k) {
            const bool was_read = static_cast<int64_t>(k * B) < read_bytes;
            ASSERT_EQ(reads[k], was_read ? 0 : 1 + walked[k])
                << what << ": block " << k << " of the VOB";
        }
    }
}

// A signal while the run flushes what it copied, the last thing before its
// map goes: the run ends by the signal all the same, the map saved (every
// block read), and the next run finds nothing left to read.
TEST(RescueE2E, ASignalInTheFinalFlushEndsTheRunByTheSignal) {
    const discs::disc_t &disc = discs::long_disc();
    struct row_t {
        const char *mode;
        int signal_number;
    };
    for (const row_t row : {row_t{"-M", SIGINT}, row_t{"-M", SIGTERM}, row_t{"-M", SIGHUP},
                            row_t{"--image", SIGINT}}) {
        const bool image = std::string(row.mode) == "--image";
        const std::string what =
            std::string(row.mode) + ", signal " + std::to_string(row.signal_number);
        const std::string out = make_temp_dir("flush-signal");
        const std::string title_dir = out + "/" + TITLE;
        const std::string mark = out + "/flushing";
        const std::vector<std::string> args = {row.mode, "--rescue", "-i", disc.image,
                                               "-o",     out,        "-n", TITLE};
        const pid_t pid = start_discvault(
            args, out + "/err", DISCVAULT_FAULT_BIN,
            {std::string("DISCVAULT_HOLD_FLUSH=") + (image ? ".iso" : "VTS_01_1.VOB"),
             "DISCVAULT_HOLD_FLUSH_MARK=" + mark});
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 6000 && !std::filesystem::exists(mark); ++i)
            usleep(10000);
        ASSERT_TRUE(std::filesystem::exists(mark)) << what << ": no flush held";
        kill(pid, row.signal_number);
        usleep(100000);
        std::filesystem::remove(mark);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << read_file(out + "/err");
        EXPECT_EQ(WTERMSIG(status), row.signal_number) << what;
        const std::string incomplete =
            image ? title_dir + "/" + TITLE + ".iso" : title_dir + "/VIDEO_TS";
        const std::string map_path =
            image ? title_dir + "/" + TITLE + ".iso.map" : title_dir + "/discvault.map";
        EXPECT_EQ(read_file(out + "/err"), "Interrupted: " + incomplete + " is incomplete\n" +
                                               map_path + " lists what is left to read\n")
            << what;
        if (!image) {
            const rescue_map_t map = read_map(map_path);
            EXPECT_FALSE(map.files.empty()) << what;
            for (const map_file_t &f : map.files)
                EXPECT_EQ(map_count(f, range_state::read).bytes, f.size_bytes()) << what << f.name;
        }
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 0) << what << "\n" << again.err;
        if (image) {
            EXPECT_TRUE(same_file(title_dir + "/" + TITLE + ".iso", disc.image)) << what;
        } else {
            expect_whole(out, disc.video_ts(), what);
        }
    }
}

// A tmpfs of size_text mounted on dir for the life of the value; mounted()
// is false where the machine won't mount one.
class small_tmpfs_t {
  public:
    small_tmpfs_t(const std::string &dir, const std::string &size_text) : dir_(dir) {
        mounted_ = run({"mount", "-t", "tmpfs", "-o", "size=" + size_text, "tmpfs", dir});
    }
    ~small_tmpfs_t() {
        if (mounted_)
            run({"umount", dir_});
    }
    small_tmpfs_t(const small_tmpfs_t &) = delete;
    small_tmpfs_t &operator=(const small_tmpfs_t &) = delete;
    bool mounted() const { return mounted_; }
    bool grow(const std::string &size_text) const {
        return run({"mount", "-o", "remount,size=" + size_text, dir_});
    }

  private:
    static bool run(const std::vector<std::string> &argv) {
        discs::spawn_t plan;
        plan.argv = argv;
        return discs::spawn_wait(plan) == 0;
    }
    std::string dir_;
    bool mounted_ = false;
};

// A run that ends on a write error (the VIDEO_TS directory a full tmpfs, the
// map beside it on another file system) saves its map, and the next run
// reads only what the first one didn't write.
TEST(RescueE2E, AFullDiskSavesTheMapAndTheNextRunGoesOnWhereItStopped) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    const media::fuse_image_t served({disc.image, {}});
    const std::string out = make_temp_dir("full");
    const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
    std::filesystem::create_directories(video_ts);
    // Room for the small files and the title VOB's first chunk, not its second.
    const small_tmpfs_t tmpfs(video_ts, "1600k");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::vector<std::string> args = {"-M", "--rescue", "-i", served.path(),
                                           "-o", out,        "-n", TITLE};
    const run_result_t full = run_discvault(args);
    EXPECT_EQ(full.status, 255);
    // The classic lines, then the file, the byte where the disk filled and the system's text.
    const std::string detail = video_ts + "/VTS_01_1.VOB: write error at byte ";
    EXPECT_TRUE(full.err.starts_with("Error writing TITLE VOB\nMirror of Title set 1 faild\n"
                                     "Mirror of DVD faild\n" +
                                     detail))
        << full.err;
    EXPECT_TRUE(full.err.ends_with(": " + std::string(std::strerror(ENOSPC)) + "\n")) << full.err;
    const std::string map_path = out + "/" + TITLE + "/discvault.map";
    ASSERT_TRUE(std::filesystem::exists(map_path)) << full.err;
    const rescue_map_t map = read_map(map_path);
    const map_file_t *entry = nullptr;
    for (const map_file_t &f : map.files)
        entry = f.name == "VTS_01_1.VOB" ? &f : entry;
    ASSERT_NE(entry, nullptr);
    const int64_t read_bytes = map_count(*entry, range_state::read).bytes;
    EXPECT_GT(read_bytes, 0);
    EXPECT_LT(read_bytes, static_cast<int64_t>(vob.size_bytes));

    ASSERT_TRUE(tmpfs.grow("64m"));
    // The walk of the navigation reads a block that is left from the disc too.
    const std::vector<int> walked = media::walk_reads_of(served, vob.first_block, vob_blocks);
    const run_result_t again = run_discvault(args);
    EXPECT_EQ(again.status, 0) << again.err;
    expect_whole(out, disc.video_ts(), "after the disk had room");
    const std::vector<int> reads = served.reads_of(vob.first_block, vob_blocks);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        const bool was_read = static_cast<int64_t>(k * B) < read_bytes;
        ASSERT_EQ(reads[k], was_read ? 0 : 1 + walked[k]) << "block " << k << " of the VOB";
    }
}

// A rescue whose files and map share one disk that fills: the map still
// saves what the run read (room for it was set aside when the run began),
// and the next run, with room, reads only the rest. The files modes' map and
// the image's alike.
TEST(RescueE2E, AMapOnTheDiskThatFillsStillSavesWhatTheRunRead) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    const media::fuse_image_t served({disc.image, {}});
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "--image" : "-M");
        const std::string out = make_temp_dir("full-map");
        const std::string title_dir = out + "/" + TITLE;
        std::filesystem::create_directories(title_dir);
        // Room for the small files and the title VOB's first chunk (of the
        // image: its first part), not more.
        const small_tmpfs_t tmpfs(title_dir, "1600k");
        if (!tmpfs.mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here";
        const std::vector<std::string> args = {
            image ? "--image" : "-M", "--rescue", "-i", served.path(), "-o", out, "-n", TITLE};
        served.clear_reads();
        const run_result_t full = run_discvault(args);
        EXPECT_EQ(full.status, 255);
        EXPECT_TRUE(full.err.ends_with(std::string(std::strerror(ENOSPC)) + "\n")) << full.err;
        EXPECT_EQ(full.err.find("Error writing the map"), std::string::npos) << full.err;
        const std::string map_path =
            title_dir + (image ? std::string("/") + TITLE + ".iso.map" : "/discvault.map");
        ASSERT_TRUE(std::filesystem::exists(map_path)) << full.err;
        EXPECT_FALSE(std::filesystem::exists(map_path + ".new"));
        // The map's ranges of the disc's bytes: the VOB's, or the image's,
        // where the VOB lies at its first block.
        map_file_t held;
        int64_t vob_at_bytes = 0;
        if (image) {
            image_map_t map;
            ASSERT_EQ(load_image_map(map_path.c_str(), &map), 0);
            held = map.image;
            vob_at_bytes = static_cast<int64_t>(vob.first_block * B);
        } else {
            for (const map_file_t &f : read_map(map_path).files)
                if (f.name == "VTS_01_1.VOB")
                    held = f;
        }
        EXPECT_GT(map_count(held, range_state::read).bytes, 0);
        const auto held_as_read = [&](int64_t pos_bytes) {
            for (const map_range_t &r : held.ranges)
                if (r.pos_bytes <= pos_bytes && pos_bytes < r.pos_bytes + r.size_bytes)
                    return r.state == range_state::read;
            return false;
        };

        ASSERT_TRUE(tmpfs.grow("64m"));
        served.clear_reads();
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 0) << again.err;
        if (image) {
            EXPECT_TRUE(same_file(title_dir + "/" + TITLE + ".iso", disc.image));
        } else {
            expect_whole(out, disc.video_ts(), "after the disk had room");
        }
        // No block of the VOB that the map held as read is read again.
        const std::vector<int> reads = served.reads_of(vob.first_block, vob_blocks);
        int held_blocks = 0;
        for (std::size_t k = 0; k < reads.size(); ++k) {
            const bool was_read = held_as_read(vob_at_bytes + static_cast<int64_t>(k * B));
            held_blocks += was_read ? 1 : 0;
            if (was_read) {
                ASSERT_EQ(reads[k], 0) << "block " << k << " of the VOB";
            } else {
                ASSERT_GE(reads[k], 1) << "block " << k << " of the VOB";
            }
        }
        if (!image) {
            EXPECT_GT(held_blocks, 0);
        }
        std::filesystem::remove_all(title_dir + "/VIDEO_TS");
        std::filesystem::remove(title_dir + "/" + TITLE + ".iso");
    }
}

// The same full disk without --rescue: the classic lines, then the VOB, the
// byte where the disk filled (all the file holds) and the system's text.
TEST(RescueE2E, AFullDiskWithoutRescueNamesTheFileAndTheByte) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string out = make_temp_dir("full");
    const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
    std::filesystem::create_directories(video_ts);
    const small_tmpfs_t tmpfs(video_ts, "1600k");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const run_result_t full = run_discvault({"-M", "-i", disc.image, "-o", out, "-n", TITLE});
    EXPECT_EQ(full.status, 255);
    const std::string classic = "Error writing TITLE VOB\nMirror of Title set 1 faild\n"
                                "Mirror of DVD faild\n" +
                                video_ts + "/VTS_01_1.VOB: write error at byte ";
    const std::string ending = ": " + std::string(std::strerror(ENOSPC)) + "\n";
    ASSERT_TRUE(full.err.starts_with(classic) && full.err.ends_with(ending)) << full.err;
    const std::string at =
        full.err.substr(classic.size(), full.err.size() - classic.size() - ending.size());
    EXPECT_EQ(std::to_string(std::filesystem::file_size(video_ts + "/VTS_01_1.VOB")), at);
}

TEST(RescueE2E, AMapOfAnotherDiscOrOfAnotherRunOrDamagedIsRefused) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string id = disc_identity(discs::open_disc(disc.image).get());
    ASSERT_EQ(id.size(), 32u);
    struct row_t {
        const char *name;
        std::string map;
        std::string line;
    };
    const std::string head = "# discvault rescue map\n";
    const row_t rows[] = {
        {"another disc", head + "# disc: OTHER 00000000000000000000000000000000\n# run: -M\n",
         "OUT/X holds a backup of another disc (OTHER 00000000000000000000000000000000); give "
         "this one another name with -n\n"},
        {"another run", head + "# disc: SAMPLE " + id + "\n# run: -T 1\n",
         "The map OUT/X/discvault.map was kept by a run with -T 1\n"},
        {"a damaged map", head + "# disc: OTHER 0000\n# run: -M\n",
         "The map OUT/X/discvault.map is damaged at line 2: the disc line is not a name and 32 hex "
         "digits\n"},
    };
    for (const row_t &row : rows) {
        const std::string out = make_temp_dir("refuse");
        std::filesystem::create_directories(out + "/" + TITLE);
        const std::string map_path = out + "/" + TITLE + "/discvault.map";
        std::ofstream(map_path) << row.map;
        const run_result_t r =
            run_discvault({"-M", "--rescue", "-i", disc.image, "-o", out, "-n", TITLE});
        EXPECT_EQ(r.status, 255) << row.name;
        std::string line = row.line;
        line.replace(line.find("OUT"), 3, out);
        EXPECT_EQ(r.err, line) << row.name;
        EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/VIDEO_TS")) << row.name;
        EXPECT_EQ(read_file(map_path), row.map) << row.name;
    }
}

TEST(RescueE2E, TheProgressLineCountsUnreadableBlocks) {
    if (const std::string why = skip_reason(false); !why.empty())
        GTEST_SKIP() << why;
    const std::string script = discs::find_in_path("script");
    if (script.empty())
        GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
    const discs::disc_t &disc = discs::sample_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    // A block from the 40th on that the walk of the navigation doesn't read:
    // the copy's own reads of it fail (a failed try of the walk's would stand
    // for them, and they would take no time).
    const std::vector<int> walked = media::walk_reads_of(media::fuse_image_t({disc.image, {}}),
                                                         vob.first_block, vob.size_bytes / B);
    std::size_t bad = 40;
    while (bad < walked.size() && walked[bad] > 0)
        ++bad;
    // Each failed read takes longer than the line's redraw interval.
    const media::fuse_image_t served({disc.image, {{vob.first_block + bad, 1}}, 150});
    const std::string out = make_temp_dir("count");
    std::string command;
    for (const std::string &word :
         {std::string(DISCVAULT_BIN), std::string("-M"), std::string("--rescue"), std::string("-i"),
          served.path(), std::string("-o"), out, std::string("-n"), std::string(TITLE)})
        command += " '" + word + "'";
    const run_result_t r = run_discvault({"-q", "-e", "-c", command, "/dev/null"}, script);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("%  1 unreadable  "), std::string::npos) << r.out;
    // Once a read failed, the phase, the count of failed reads and the time they took.
    EXPECT_NE(r.out.find("  trimming, 2 failed reads in 0:00"), std::string::npos) << r.out;
}

} // namespace

// From a block device the blocks of a failed area are read again past the
// page cache: single bad blocks at odd and even places and a two-block range,
// in the menu VOB and the title VOB, cost no good block.
TEST(RescueE2E, ThroughADeviceOnlyTheBadBlocksAreLost) {
    if (const std::string why = skip_reason(true); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t menu = media::image_file(disc.image, "VTS_01_0.VOB");
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t odd = (title.first_block + 40) | 1,
                        even = (title.first_block + 600) & ~std::uint64_t{1},
                        pair = ((title.first_block + 1100) & ~std::uint64_t{1}) + 1,
                        menu_odd = (menu.first_block + 2) | 1;
    ASSERT_LT(pair + 1, title.first_block + title.size_bytes / B);
    ASSERT_LT(menu_odd, menu.first_block + menu.size_bytes / B);
    const std::vector<media::bad_range_t> bad = {{menu_odd, 1}, {odd, 1}, {even, 1}, {pair, 2}};
    const std::string marked = marked_image(disc.image, bad);
    const media::fuse_image_t served({disc.image, bad});
    const media::loop_device_t device(served.path());

    struct row_t {
        std::vector<std::string> mode;
        // libdvdcss loaded (the tests' stand-in): the VOBs' bytes come from
        // libdvdread, and its page cache may lose more than the bad blocks.
        bool css_library;
    };
    const row_t rows[] = {{{"-M"}, false}, {{"-t", "1"}, false}, {{"-M"}, true}};
    for (const row_t &row : rows) {
        const std::string what =
            "loop device " + row.mode[0] + (row.css_library ? ", libdvdcss loaded" : "");
        const std::string clean = backup_of(row.mode, disc.image);
        const block_set bad_blocks = differing_blocks(clean, backup_of(row.mode, marked));
        ASSERT_EQ(count(bad_blocks), row.mode[0] == "-M" ? 5u : 4u) << what;

        const std::string out = make_temp_dir("direct");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"--rescue", "-i", device.path(), "-o", out, "-n", TITLE});
        std::vector<std::string> env;
        if (row.css_library)
            env.push_back("LD_LIBRARY_PATH=" DISCVAULT_FAKE_DVDCSS_DIR);
        const run_result_t r = run_discvault(args, "", env);
        EXPECT_EQ(r.status, 3) << what << "\n" << r.err;
        const rescue_map_t map = read_map(out + "/" + TITLE + "/discvault.map");
        const block_set unreadable =
            expect_rescued(out + "/" + TITLE + "/VIDEO_TS", clean, map, what);
        if (!row.css_library) {
            EXPECT_EQ(unreadable, bad_blocks) << what;
            continue;
        }
        for (const auto &[name, blocks] : bad_blocks)
            for (std::size_t k : blocks)
                EXPECT_TRUE(unreadable.count(name) != 0 && unreadable.at(name).count(k) != 0)
                    << what << ": " << name << " block " << k;
        std::cout << what << ": " << count(unreadable) - count(bad_blocks)
                  << " good blocks lost to the page cache around " << count(bad_blocks) << " bad\n";
    }
}

// A disc without bad blocks through a loop device: every mode, with and
// without --rescue, gives the files of the same mode from the image.
TEST(RescueE2E, ThroughADeviceEveryModeGivesTheImagesBackup) {
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::split_disc();
    const media::loop_device_t device(disc.image);
    const std::vector<std::vector<std::string>> modes = {
        {"-M"}, {"-T", "1"}, {"-F"}, {"-t", "1"}, {"-t", "1", "-s", "2", "-e", "2"}};
    for (const auto &mode : modes) {
        const std::string clean = backup_of(mode, disc.image);
        for (const bool rescue : {false, true}) {
            std::vector<std::string> args = mode;
            if (rescue)
                args.push_back("--rescue");
            std::string what = "loop device";
            for (const auto &a : args)
                what += " " + a;
            const std::string out = make_temp_dir("device");
            args.insert(args.end(), {"-i", device.path(), "-o", out, "-n", TITLE});
            const run_result_t r = run_discvault(args);
            EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
            const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
            EXPECT_EQ(list_files(video_ts), list_files(clean)) << what;
            for (const std::string &name : list_files(clean))
                EXPECT_TRUE(same_file(video_ts + "/" + name, clean + "/" + name))
                    << what << ": " << name;
            EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/discvault.map")) << what;
        }
    }
}
