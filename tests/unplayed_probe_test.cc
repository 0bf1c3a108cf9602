// What the disc never plays is only probed: a disc with a trap, an
// unreadable run of blocks that no program chain plays (as structure
// protection lays them), through the FUSE file system. A rescue reads
// every other block, pays at most two failed reads for the trap, says
// that every unreadable block lies in what the disc never plays, ends 3;
// the same command again probes it again, and with --scrape-unplayed tries
// each trap block once.
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "bad_media.h"
#include "disc_builder.h"
#include "files.h"
#include "run.h"

namespace {

constexpr std::uint64_t B = 2048;
constexpr const char *TITLE = "X";
constexpr std::uint64_t UNPLAYED_BLOCKS = 64; // after the title VOB's last cell
constexpr std::uint64_t TRAP_BLOCKS = 40;     // the first of them

// The sample disc with UNPLAYED_BLOCKS that no program chain plays after
// its title VOB's last cell (their byte 0x14 without scrambling bits).
std::string disc_with_a_trap() {
    const std::string root = discs::copy_tree(discs::sample_disc());
    std::string more(UNPLAYED_BLOCKS * B, '\0');
    std::mt19937 random(5);
    for (char &c : more)
        c = static_cast<char>(random());
    for (std::uint64_t b = 0; b < UNPLAYED_BLOCKS; ++b)
        more[b * B + 0x14] = static_cast<char>(more[b * B + 0x14] & ~0x30);
    std::ofstream(root + "/VIDEO_TS/VTS_01_1.VOB", std::ios::app | std::ios::binary) << more;
    return discs::make_image(root, "TRAP");
}

int failed_reads(const media::fuse_image_t &served) {
    int failed = 0;
    for (const media::served_read_t &r : served.reads())
        failed += r.ok ? 0 : 1;
    return failed;
}

TEST(UnplayedProbe, ATrapCostsTwoFailedReadsAndAskedForItIsScraped) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = disc_with_a_trap();
    const std::string source = read_file(image);
    const media::image_file_t vob = media::image_file(image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    const std::uint64_t trap = vob_blocks - UNPLAYED_BLOCKS; // of the VOB
    const std::uint64_t trap_first = vob.first_block + trap; // of the medium
    const struct {
        const char *name;
        std::vector<std::string> mode;
        std::string target; // relative to the title directory
        std::uint64_t trap_at_bytes;
        std::uint64_t bytes;
        std::uint64_t source_at_bytes;
        std::string map; // relative to the title directory
    } rows[] = {
        {"-M",
         {"-M"},
         "VIDEO_TS/VTS_01_1.VOB",
         trap * B,
         vob.size_bytes,
         vob.first_block * B,
         "discvault.map"},
        {"--image",
         {"--image"},
         std::string(TITLE) + ".iso",
         trap_first * B,
         source.size(),
         0,
         std::string(TITLE) + ".iso.map"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const media::fuse_image_t served({image, {{trap_first, TRAP_BLOCKS}}});
        const std::string out = make_temp_dir("trap");
        std::vector<std::string> args = row.mode;
        for (const std::string &a : {std::string("--rescue"), std::string("-i"), served.path(),
                                     std::string("-o"), out, std::string("-n"), std::string(TITLE)})
            args.push_back(a);
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_LE(failed_reads(served), 2) << r.err;
        EXPECT_NE(r.err.find("40 of "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("0 of them in played cells"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Every unreadable block lies in what the disc never plays: what it "
                             "plays is whole, as on a disc with structure protection\n"),
                  std::string::npos)
            << r.err;
        // Every block but the trap as on the disc; the trap zeros.
        const std::string got = read_file(out + "/" + TITLE + "/" + row.target);
        ASSERT_EQ(got.size(), row.bytes);
        for (std::uint64_t at = 0; at < row.bytes; at += B) {
            const bool in_trap =
                at >= row.trap_at_bytes && at < row.trap_at_bytes + TRAP_BLOCKS * B;
            if (in_trap)
                ASSERT_EQ(got.compare(at, B, std::string(B, '\0')), 0) << "byte " << at;
            else
                ASSERT_EQ(got.compare(at, B, source, row.source_at_bytes + at, B), 0)
                    << "byte " << at;
        }
        const std::string log = read_file(out + "/" + TITLE + "/discvault.log");
        EXPECT_NE(log.find("\"unplayed_unreadable_blocks\":40,"), std::string::npos) << log;
        const std::string map = read_file(out + "/" + TITLE + "/" + row.map);
        EXPECT_NE(map.find("\n# unreadable: 40 blocks, 0 in what the disc plays, 40 only in what "
                           "it never plays\n"),
                  std::string::npos)
            << map;

        // The same command again (a cleaned disc, another drive) probes it again.
        served.clear_reads();
        const run_result_t same = run_discvault(args);
        EXPECT_EQ(same.status, 3) << same.err;
        EXPECT_LE(failed_reads(served), 2) << same.err;

        // Asked for, the next run scrapes the trap: each block tried once.
        served.clear_reads();
        args.push_back("--scrape-unplayed");
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 3) << again.err;
        EXPECT_EQ(failed_reads(served), static_cast<int>(TRAP_BLOCKS)) << again.err;
    }
}

} // namespace

namespace {

// The order of what matters, for --image: a bad area inside the video
// manager's menu VOB is copied and trimmed with the rest, and scraped only
// once every readable block of the title VOB, which comes after it in the
// order, is in.
TEST(UnplayedProbe, AnImageScrapesOnlyOnceWhatMattersIsIn) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string &image = discs::sample_disc().image;
    const media::image_file_t menu = media::image_file(image, "VIDEO_TS.VOB");
    const media::image_file_t title = media::image_file(image, "VTS_01_1.VOB");
    ASSERT_GT(menu.size_bytes / B, 20u);
    const std::uint64_t bad_first = menu.first_block + 5;
    const std::uint64_t bad_blocks = 8;
    const media::fuse_image_t served({image, {{bad_first, bad_blocks}}});
    const std::string out = make_temp_dir("order");
    const run_result_t r = run_discvault(
        {"--image", "--rescue", "-i", served.path(), "-o", out, "-n", std::string(TITLE)});
    ASSERT_EQ(r.status, 3) << r.err;
    const std::vector<media::served_read_t> reads = served.reads();
    std::size_t first_scrape = reads.size();
    std::size_t last_title = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const std::uint64_t first = reads[i].offset_bytes / B;
        const std::uint64_t end = (reads[i].offset_bytes + reads[i].size_bytes + B - 1) / B;
        // Scraping: a read of the area's inside alone, once its edges failed.
        if (first > bad_first && end < bad_first + bad_blocks && first_scrape == reads.size())
            first_scrape = i;
        if (reads[i].ok && first < title.first_block + title.size_bytes / B &&
            end > title.first_block)
            last_title = i;
    }
    ASSERT_LT(first_scrape, reads.size()) << "no scraping read";
    EXPECT_LT(last_title, first_scrape) << "a scraping read before the title VOB was in";
}

} // namespace

namespace {

// The order of what matters, for the file modes: with a bad area in the
// video manager's menu VOB and one in the title VOB, every other block of
// every file is read before the first scraping read (a read of an area's
// inside alone, once its edges failed), the menu's area is scraped before
// the title's, and a retry pass comes after all scraping.
TEST(UnplayedProbe, TheFileModesScrapeOnlyOnceEveryFileIsCopiedAndTrimmed) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string &image = discs::sample_disc().image;
    const std::string source = read_file(image);
    const media::image_file_t menu = media::image_file(image, "VIDEO_TS.VOB");
    const media::image_file_t title = media::image_file(image, "VTS_01_1.VOB");
    ASSERT_GT(menu.size_bytes / B, 20u);
    ASSERT_GT(title.size_bytes / B, 40u);
    constexpr std::uint64_t BAD_BLOCKS = 8;
    const std::uint64_t areas[] = {menu.first_block + 5, title.first_block + 20};
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "--retries 1" : "no retries");
        const media::fuse_image_t served({image, {{areas[0], BAD_BLOCKS}, {areas[1], BAD_BLOCKS}}});
        const std::string out = make_temp_dir("order");
        std::vector<std::string> args = {"-M", "--rescue", "-i", served.path(),
                                         "-o", out,        "-n", std::string(TITLE)};
        if (retry)
            args.push_back("--retries=1");
        const run_result_t r = run_discvault(args);
        ASSERT_EQ(r.status, 3) << r.err;
        const std::vector<media::served_read_t> reads = served.reads();
        const std::size_t none = reads.size();
        std::size_t last_ok = 0, first_retry = none, last_scrape = 0;
        std::size_t first_scrape[2] = {none, none};
        std::vector<int> alone(2 * BAD_BLOCKS, 0);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const std::uint64_t first = reads[i].offset_bytes / B;
            const std::uint64_t end = (reads[i].offset_bytes + reads[i].size_bytes + B - 1) / B;
            if (reads[i].ok)
                last_ok = i;
            for (int a = 0; a < 2; ++a) {
                if (end != first + 1 || first < areas[a] || first >= areas[a] + BAD_BLOCKS)
                    continue;
                int &times = alone[a * BAD_BLOCKS + (first - areas[a])];
                if (++times > 1 && first_retry == none)
                    first_retry = i;
                const bool inside = first > areas[a] && first + 1 < areas[a] + BAD_BLOCKS;
                if (times == 1 && inside) {
                    first_scrape[a] = std::min(first_scrape[a], i);
                    last_scrape = i;
                }
            }
        }
        ASSERT_LT(first_scrape[0], none) << "no scraping read of the menu's area";
        ASSERT_LT(first_scrape[1], none) << "no scraping read of the title's area";
        EXPECT_LT(last_ok, std::min(first_scrape[0], first_scrape[1]))
            << "a block read after the first scraping read";
        EXPECT_LT(first_scrape[0], first_scrape[1]) << "the title's area scraped first";
        if (retry) {
            ASSERT_LT(first_retry, none) << "no retry";
            EXPECT_LT(last_scrape, first_retry) << "a retry before the last scraping read";
        }
        // The same bytes as ever: the disc's, zeros for the bad blocks.
        for (const auto &[name, file] :
             {std::pair{"VIDEO_TS.VOB", menu}, std::pair{"VTS_01_1.VOB", title}}) {
            const std::string got = read_file(out + "/" + TITLE + "/VIDEO_TS/" + name);
            ASSERT_EQ(got.size(), file.size_bytes) << name;
            for (std::uint64_t at = 0; at < file.size_bytes; at += B) {
                const std::uint64_t block = file.first_block + at / B;
                const bool bad = (block >= areas[0] && block < areas[0] + BAD_BLOCKS) ||
                                 (block >= areas[1] && block < areas[1] + BAD_BLOCKS);
                if (bad)
                    ASSERT_EQ(got.compare(at, B, std::string(B, '\0')), 0) << name << " " << at;
                else
                    ASSERT_EQ(got.compare(at, B, source, block * B, B), 0) << name << " " << at;
            }
        }
        EXPECT_NE(r.err.find("16 of "), std::string::npos) << r.err;
    }
}

} // namespace
