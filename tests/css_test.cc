// Discs whose VOBs still hold CSS-scrambled packs, as an encrypted disc read
// without libdvdcss gives them: every backup names the files that got such
// packs, with their counts, and ends with status 5.
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bad_media.h"
#include "css_packs.h"
#include "disc_builder.h"
#include "run.h"
#include "title_blocks.h"

namespace {

const std::string NO_LIBDVDCSS =
    "The disc is CSS-encrypted and libdvdcss could not be loaded, so these files are still "
    "scrambled and will not play. Install libdvdcss (Debian: the libdvd-pkg package) and run "
    "again.\n";
const std::string NO_KEY =
    "The disc is CSS-encrypted and libdvdcss was loaded but could not get its keys, so these "
    "files are still scrambled and will not play.\n";

// The message libdvdread's search for libdvdcss leads to on this machine.
const std::string &unscrambled_ending() {
    static const std::string ending = [] {
        void *css = dlopen("libdvdcss.so.2", RTLD_LAZY);
        if (css != nullptr)
            dlclose(css);
        return css != nullptr ? NO_KEY : NO_LIBDVDCSS;
    }();
    return ending;
}

std::string count_line(const std::string &video_ts, const std::string &file, std::int64_t packs) {
    return video_ts + "/" + file + " has CSS-scrambled blocks: " + std::to_string(packs) + "\n";
}

// The sample disc with scrambled packs: in the title VOB the first three video
// packs and the first two audio packs, in the title set's menu VOB its first
// video pack; and its title VOB's first NAV pack with the same bits, which
// are no scrambling there. The menu of the video manager stays clear.
struct scrambled_disc_t {
    std::string root;
    std::string image;
    std::vector<std::uint64_t> title_packs; // of VTS_01_1.VOB, NAV pack left out
};

// Made anew for each test: a test's scratch directories go when it passes.
scrambled_disc_t scrambled_disc() {
    scrambled_disc_t d;
    d.root = discs::copy_tree(discs::sample_disc());
    d.title_packs = discs::packs_of_stream(d.root, "VTS_01_1.VOB", 0xE0, 3);
    for (const std::uint64_t audio : discs::packs_of_stream(d.root, "VTS_01_1.VOB", 0xBD, 2))
        d.title_packs.push_back(audio);
    discs::scramble_packs(d.root, "VTS_01_1.VOB", d.title_packs);
    discs::scramble_packs(d.root, "VTS_01_1.VOB",
                          discs::packs_of_stream(d.root, "VTS_01_1.VOB", 0xBB, 1));
    discs::scramble_packs(d.root, "VTS_01_0.VOB",
                          discs::packs_of_stream(d.root, "VTS_01_0.VOB", 0xE0, 1));
    d.image = discs::make_image(d.root, "SCRAMBLED");
    return d;
}

// The scrambled packs of the title VOB that lie in the cells of chapters
// start to end of title 1.
std::int64_t title_packs_in(const scrambled_disc_t &d, int start, int end) {
    const title_blocks::cell_list cells =
        title_blocks::range_cells(title_blocks::tables_of(d.root, 1), 1, start, end);
    std::int64_t packs = 0;
    for (const std::uint64_t pack : d.title_packs) {
        for (const auto &[first, last] : cells) {
            if (pack >= std::uint64_t(first) && pack <= std::uint64_t(last)) {
                ++packs;
                break;
            }
        }
    }
    return packs;
}

TEST(ScrambledDisc, EveryModeNamesTheScrambledFilesAndEndsWithFive) {
    const scrambled_disc_t d = scrambled_disc();
    const std::int64_t whole = static_cast<std::int64_t>(d.title_packs.size());
    const int chapters = static_cast<int>(title_blocks::tables_of(d.root, 1).titles.at(0).size());
    ASSERT_GT(chapters, 1);
    const std::int64_t first_chapter = title_packs_in(d, 1, 1);
    const std::int64_t later_chapters = title_packs_in(d, 2, chapters);
    ASSERT_EQ(first_chapter + later_chapters, whole);
    const struct {
        const char *name;
        std::vector<std::string> mode;
        std::int64_t menu_packs; // -1: the menu VOB is not written
        std::int64_t title_packs;
    } cases[] = {
        {"mirror", {"-M"}, 1, whole},
        {"title_set", {"-T", "1"}, 1, whole},
        {"video_manager", {"-T", "0"}, -1, 0},
        {"main_feature", {"-F"}, 1, whole},
        {"title", {"-t", "1"}, -1, title_packs_in(d, 1, chapters)},
        {"first_chapter", {"-e", "1"}, -1, first_chapter},
        {"later_chapters",
         {"-t", "1", "-s", "2", "-e", std::to_string(chapters)},
         -1,
         later_chapters},
    };
    for (const bool tree : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(tree ? "tree " : "image ") + c.name);
            const std::string target = make_temp_dir("css");
            std::vector<std::string> args = c.mode;
            args.insert(args.end(), {"-i", tree ? d.root : d.image, "-n", "NAME", "-o", target});
            const run_result_t r = run_discvault(args);
            const std::string video_ts = target + "/NAME/VIDEO_TS";
            std::string lines;
            if (c.menu_packs > 0)
                lines += count_line(video_ts, "VTS_01_0.VOB", c.menu_packs);
            if (c.title_packs > 0)
                lines += count_line(video_ts, "VTS_01_1.VOB", c.title_packs);
            const bool scrambled = !lines.empty();
            // The chapter backups of the main feature's title say which title they took.
            const std::string &err = r.err;
            const std::string expected = scrambled ? lines + unscrambled_ending() : "";
            ASSERT_GE(err.size(), expected.size()) << err;
            EXPECT_EQ(err.substr(err.size() - expected.size()), expected) << err;
            if (c.mode[0] != "-e") {
                EXPECT_EQ(err, expected);
            }
            EXPECT_EQ(r.status, scrambled ? 5 : 0) << err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(ScrambledDisc, ClearDiscEndsWithZeroAndNoLine) {
    const run_result_t r =
        run_discvault({"-M", "-i", discs::sample_disc().image, "-o", make_temp_dir("css")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// With libdvdcss loaded (a stand-in that finds no key) the same packs stay
// scrambled, and the ending says so instead.
TEST(ScrambledDisc, LibdvdcssLoadedButNoKey) {
    const scrambled_disc_t d = scrambled_disc();
    const std::string target = make_temp_dir("css");
    const run_result_t r = run_discvault({"-T", "1", "-i", d.image, "-o", target}, "",
                                         {"LD_LIBRARY_PATH=" DISCVAULT_FAKE_DVDCSS_DIR});
    const std::string video_ts = target + "/SCRAMBLED/VIDEO_TS";
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, count_line(video_ts, "VTS_01_0.VOB", 1) +
                         count_line(video_ts, "VTS_01_1.VOB",
                                    static_cast<std::int64_t>(d.title_packs.size())) +
                         NO_KEY);
    EXPECT_EQ(r.out, "");
}

// A drive without libdvdcss refuses scrambled sectors: a loop device (which
// answers no copyright question) over a served image that fails a block of
// the title VOB. The blocks seen before tell whether the disc is encrypted:
// the scrambled menu pack of the title set, or nothing on the clear disc.
TEST(ScrambledDisc, ReadFailureOnABlockDeviceIsExplained) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string failed =
        "Error reading TITLE VOB\nMirror of Title set 1 faild\nMirror of DVD faild\n";
    const std::string explained =
        "A drive refuses to read CSS-scrambled sectors until libdvdcss has authenticated with it, "
        "and libdvdcss could not be loaded. Install libdvdcss (Debian: the libdvd-pkg package) "
        "and run again.\n";
    const scrambled_disc_t d = scrambled_disc();
    for (const bool scrambled : {true, false}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "clear");
        const std::string image = scrambled ? d.image : discs::sample_disc().image;
        const media::image_file_t vob = media::image_file(image, "VTS_01_1.VOB");
        // Near its end: a loop device fails the whole read-ahead around a bad block.
        const media::fuse_image_t served(
            {image, {{vob.first_block + vob.size_bytes / media::BLOCK - 8, 1}}});
        const media::loop_device_t drive(served.path());
        const std::string target = make_temp_dir("css");
        const run_result_t r = run_discvault({"-M", "-i", drive.path(), "-o", target});
        EXPECT_EQ(r.status, 255);
        const std::string video_ts = target + (scrambled ? "/SCRAMBLED" : "/SAMPLE") + "/VIDEO_TS";
        // The drive's file and the byte of the read that failed: the kernel
        // fails the whole read-ahead unit around the bad block, so only the
        // start of the line is fixed.
        const std::string detail_start =
            drive.path() + "/VIDEO_TS/VTS_01_1.VOB: read error at byte ";
        const std::size_t at = r.err.find(failed + detail_start);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string hint = ": " + std::string(std::strerror(EIO)) +
                                 "\nrun again with --rescue to read past unreadable blocks\n";
        const std::size_t end = r.err.find(hint, at);
        ASSERT_NE(end, std::string::npos) << r.err;
        const std::string detail =
            r.err.substr(at + failed.size(), end + hint.size() - at - failed.size());
        if (!scrambled) {
            EXPECT_EQ(r.err, failed + detail);
        } else if (unscrambled_ending() == NO_LIBDVDCSS) {
            EXPECT_EQ(r.err, failed + detail + count_line(video_ts, "VTS_01_0.VOB", 1) +
                                 NO_LIBDVDCSS + explained);
        }
    }
}

// The JSON report's "css": where no drive answers, the first blocks of each
// title set's title VOBs (clear ones tell nothing once libdvdcss may have
// decrypted them), and whether libdvdcss was loaded (the stand-in here).
TEST(ScrambledDisc, JsonReportTellsEncryptionAndLibdvdcss) {
    if (unscrambled_ending() == NO_KEY)
        GTEST_SKIP() << "libdvdcss is installed: the runs without it can't be made";
    const scrambled_disc_t d = scrambled_disc();
    const std::string with_css = "LD_LIBRARY_PATH=" DISCVAULT_FAKE_DVDCSS_DIR;
    const struct {
        const char *name;
        std::string input;
        bool libdvdcss;
        const char *expected;
    } cases[] = {
        {"scrambled", d.image, false, R"({"encrypted":true,"libdvdcss":false})"},
        {"scrambled_tree", d.root, false, R"({"encrypted":true,"libdvdcss":false})"},
        {"clear", discs::sample_disc().image, false, R"({"encrypted":false,"libdvdcss":false})"},
        {"clear_tree", discs::sample_disc().root, false,
         R"({"encrypted":false,"libdvdcss":false})"},
        {"scrambled_with_libdvdcss", d.image, true, R"({"encrypted":true,"libdvdcss":true})"},
        {"clear_with_libdvdcss", discs::sample_disc().image, true,
         R"({"encrypted":null,"libdvdcss":true})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const run_result_t r = run_discvault({"-I", "--json", "-i", c.input}, "",
                                             c.libdvdcss ? std::vector<std::string>{with_css}
                                                         : std::vector<std::string>{});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["css"].dump(), c.expected);
    }
}

} // namespace
