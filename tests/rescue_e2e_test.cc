// --rescue end to end, on discs served with unreadable blocks by the FUSE
// file system, as an image and through a read-only loop device over it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "copy/rescue_map.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "run.h"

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

std::string summary_line(const block_set &unreadable, const rescue_map_t &map,
                         const std::string &map_path) {
    int64_t blocks = 0;
    for (const map_file_t &f : map.files)
        blocks += f.size_bytes() / static_cast<int64_t>(B);
    const int64_t ranges = map_count(map, range_state::unreadable).ranges;
    const std::size_t n = count(unreadable);
    return std::to_string(n) + " of " + std::to_string(blocks) + " blocks could not be read (" +
           std::to_string(n * 2) + " KiB in " + std::to_string(ranges) +
           (ranges == 1 ? " range, " : " ranges, ") + std::to_string(n) +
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
            if (!loop) {
                EXPECT_EQ(unreadable, bad_blocks) << what << ": exactly the bad blocks";
                continue;
            }
            // Through the page cache more may fail, never less.
            for (const auto &[name, blocks] : bad_blocks) {
                for (std::size_t k : blocks) {
                    EXPECT_TRUE(unreadable.count(name) != 0 && unreadable.at(name).count(k) != 0)
                        << what << ": " << name << " block " << k;
                }
            }
        }
    }
}

} // namespace
