// A protected disc's decoys cost a rescue no more than a probe: a disc whose
// first play jumps to the real title (title 3, in title set 2) past decoy
// titles in title set 1 (the longest and the one with the most chapters), whose title VOB is
// unreadable as a trap laid where no navigation goes, through the FUSE file system. Every mode
// rescues what the disc plays whole and reads every block but the trap;
// where a mode's files hold the trap, it costs at most two failed reads, the
// run says that every unreadable block lies in what the disc never plays and
// ends 3, and a second run with --scrape-unplayed tries each trap block once.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bad_media.h"
#include "disc_builder.h"
#include "files.h"
#include "run.h"
#include "walk_reads.h"

namespace {

constexpr std::uint64_t B = 2048;
constexpr const char *TITLE = "X";

discs::title_plan_t title_of(std::vector<double> chapters, int repeats) {
    discs::title_plan_t t;
    t.chapters = std::move(chapters);
    t.clip_repeats = repeats;
    return t;
}

const discs::disc_t &decoy_disc() {
    discs::disc_plan_t plan;
    plan.name = "decoy-trap";
    plan.label = "DECOYTRAP";
    plan.vmg_menu = false;
    plan.first_play = "jump title 3;";
    discs::title_set_plan_t decoys;
    decoys.clip.seconds = 4.0;
    decoys.menu = false;
    decoys.titles = {title_of({0.0}, 3), title_of({0.0, 1.0, 2.0, 3.0}, 2)};
    discs::title_set_plan_t real;
    real.clip.seconds = 3.0;
    real.menu = false;
    real.titles = {title_of({0.0, 1.0, 2.0}, 1)};
    plan.title_sets = {decoys, real};
    return discs::build_disc(plan);
}

int failed_reads(const media::fuse_image_t &served) {
    int failed = 0;
    for (const media::served_read_t &r : served.reads())
        failed += r.ok ? 0 : 1;
    return failed;
}

TEST(DecoyRescue, EveryModeProbesTheTrapAndScrapesItWhenAsked) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = decoy_disc();
    const std::string source = read_file(disc.image);
    const media::image_file_t trap = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t trap_blocks = trap.size_bytes / B;
    ASSERT_GT(trap_blocks, 100u);
    const struct {
        const char *name;
        std::vector<std::string> mode;
        bool holds_trap; // the mode's files hold the decoys' title VOB
    } rows[] = {
        {"-M", {"-M"}, true},
        // -F's choice by the tables is the decoys' title set, the larger.
        {"-F", {"-F"}, true},
        {"-t 3, the real title", {"-t", "3"}, false},
        {"-t played", {"-t", "played"}, false},
        {"--image", {"--image"}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const bool image = row.mode[0] == "--image";
        const media::fuse_image_t served({disc.image, {{trap.first_block, trap_blocks}}});
        const std::string out = make_temp_dir("decoy");
        std::vector<std::string> args = row.mode;
        for (const std::string &a : {std::string("--rescue"), std::string("-i"), served.path(),
                                     std::string("-o"), out, std::string("-n"), std::string(TITLE)})
            args.push_back(a);
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, row.holds_trap ? 3 : 0) << r.err;
        EXPECT_LE(failed_reads(served), row.holds_trap ? 2 : 0) << r.err;
        const std::string title_dir = out + "/" + TITLE;
        if (row.holds_trap) {
            EXPECT_NE(r.err.find(std::to_string(trap_blocks) + " of "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Every unreadable block lies in what the disc never plays: what "
                                 "it plays is whole, as on a disc with structure protection\n"),
                      std::string::npos)
                << r.err;
            const std::string log = read_file(title_dir + "/discvault.log");
            EXPECT_NE(
                log.find("\"unplayed_unreadable_blocks\":" + std::to_string(trap_blocks) + ","),
                std::string::npos)
                << log;
        }
        // What the disc plays is the real title: the record says so.
        EXPECT_NE(read_file(title_dir + "/discvault.log").find("\"feature_title\":3,"),
                  std::string::npos);
        // Every block but the trap as on the disc; the trap zeros.
        if (image) {
            const std::string got = read_file(title_dir + "/" + TITLE + ".iso");
            ASSERT_EQ(got.size(), source.size());
            for (std::uint64_t b = 0; b * B < source.size(); ++b) {
                const bool in_trap = b >= trap.first_block && b < trap.first_block + trap_blocks;
                ASSERT_EQ(
                    got.compare(b * B, B, in_trap ? std::string(B, '\0') : source.substr(b * B, B)),
                    0)
                    << "block " << b;
            }
        } else {
            for (const std::string &name : list_files(title_dir + "/VIDEO_TS")) {
                const std::string got = read_file(title_dir + "/VIDEO_TS/" + name);
                if (name == "VTS_01_1.VOB") {
                    EXPECT_EQ(got, std::string(trap.size_bytes, '\0')) << name;
                } else if (row.mode[0] != "-t") {
                    EXPECT_EQ(got, read_file(disc.video_ts() + "/" + name)) << name;
                }
            }
        }
        if (!row.holds_trap) {
            // -t 3 backs up the real title's cells, none of the decoys'.
            EXPECT_FALSE(std::filesystem::exists(title_dir + "/VIDEO_TS/VTS_01_1.VOB"));
            continue;
        }

        // Asked for, the next run scrapes the trap: each block tried once.
        served.clear_reads();
        args.push_back("--scrape-unplayed");
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 3) << again.err;
        EXPECT_EQ(failed_reads(served), static_cast<int>(trap_blocks)) << again.err;
    }
}

// The walk of the navigation never tries a block the map holds as tried and
// failed: a block the walk reads, bad, costs a --quick rescue one failed
// read (the walk's, which stands for the rescue's), and the same command
// again none, though its walk goes the same way.
TEST(DecoyRescue, TheWalkTriesNoBlockTheMapHoldsAsBad) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::vector<int> walked = media::walk_reads_of(media::fuse_image_t({disc.image, {}}),
                                                         vob.first_block, vob.size_bytes / B);
    std::size_t bad = 1;
    while (bad < walked.size() && walked[bad] == 0)
        ++bad;
    ASSERT_LT(bad, walked.size()) << "the walk reads no block of the title VOB";
    for (const char *mode : {"-M", "--image"}) {
        SCOPED_TRACE(mode);
        const media::fuse_image_t served({disc.image, {{vob.first_block + bad, 1}}});
        const std::string out = make_temp_dir("walk_skip");
        const std::vector<std::string> args = {mode, "--rescue", "--quick", "-i", served.path(),
                                               "-o", out,        "-n",      TITLE};
        const run_result_t first = run_discvault(args);
        EXPECT_EQ(first.status, 3) << first.err;
        EXPECT_EQ(failed_reads(served), 1) << first.err;
        served.clear_reads();
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 3) << again.err;
        EXPECT_EQ(failed_reads(served), 0) << again.err;
    }
}

} // namespace
