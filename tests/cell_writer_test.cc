/*
 * Checks the sector arithmetic that places cells in the title VOBs, and the cell writer's answers
 * when it has nothing to write or must refuse. align_end_sector and locate_cell are run over
 * tables of cases, each named so that a failure tells which row broke. The writer tests build a
 * writer_fixture_t with its own temporary directory, then compare the return value, the text on
 * standard error and the files left behind. Sectors count from 0 across the VOBs of a title set,
 * and a cell's end is its last sector, not the one after it.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "copy/cell_location.h"
#include "copy/cell_writer.h"
#include "run.h"

namespace {

// starts[i] and ends[i] describe one cell, so the lists must have equal lengths; starts has no
// expected counterpart because it must come back unchanged.
struct align_case_t {
    const char *name;
    std::vector<int> starts;
    std::vector<int> ends;
    std::vector<int> expected_ends;
};

TEST(CellAlign, TrimsEachEndThatReachesTheNextCell) {
    // An end is cut to one below the next cell's start: 150 before a start at 100 becomes 99,
    // while 99 itself stays. The last cell has no successor and keeps its end. With both starts at
    // 0 the first end becomes -1, a run of no blocks. Only the direct neighbour counts: 30 is cut
    // to 9 by the start at 10, not to 19 by the one at 20.
    const align_case_t cases[] = {
        {"overlaps", {0, 100, 200}, {150, 250, 300}, {99, 199, 300}},
        {"shared start leaves an empty run", {0, 0}, {10, 20}, {-1, 20}},
        {"one cell", {5}, {1}, {1}},
        {"no cell", {}, {}, {}},
        {"apart and touching stay", {0, 100, 200}, {99, 150, 250}, {99, 150, 250}},
        {"a cell holding the next loses its tail", {0, 10}, {100, 20}, {9, 20}},
        {"ends reaching two cells on", {0, 10, 20}, {30, 15, 25}, {9, 15, 25}},
    };
    for (const align_case_t &c : cases) {
        // Copies, because align_end_sector changes the ends in place and the rows must stay as
        // written for the comparison.
        std::vector<int> starts = c.starts;
        std::vector<int> ends = c.ends;
        align_end_sector(starts.data(), ends.data(), static_cast<int>(starts.size()));
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(ends, c.expected_ends) << c.name;
    }
}

title_set_t vobs_of_blocks(std::vector<int> blocks) {
    title_set_t title_set{};
    title_set.number_of_vob_files = static_cast<int32_t>(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Sizes are in bytes and blocks in 2048 of them, so 1000 blocks give 2048000. The product
        // is an int and fits up to 1048575 blocks.
        title_set.size_vob[i] = blocks[i] * 2048;
    }
    return title_set;
}

// The expected values are positional: status, bad_vob, vob, first_run_blocks, second_run_sector,
// second_run_blocks. VOBs are numbered from 1.
struct locate_case_t {
    const char *name;
    title_set_t title_set;
    int start;
    int end;
    cell_location_t expected;
};

TEST(CellLocate, FindsTheVobOfTheFirstSectorAndSplitsOnce) {
    const title_set_t two = vobs_of_blocks({1000, 1000});
    const title_set_t three = vobs_of_blocks({1000, 1000, 1000});
    title_set_t bad_first = two;
    // One byte too many makes the size no whole number of blocks; the -2048 below does divide
    // evenly and must be refused for its sign.
    bad_first.size_vob[0] = 1000 * 2048 + 1;
    title_set_t bad_second = two;
    bad_second.size_vob[1] = -2048;
    // With two VOBs of 1000 blocks, sectors 0 to 999 lie in the first and 1000 to 1999 in the
    // second. A cell from 900 to 1099 thus splits into 100 blocks up to 999 and 100 from sector
    // 1000. The rest stays one run even when it covers two more VOBs, as 900 to 2999 shows with
    // 100 and 2000. A bad size counts only if the cell reaches that VOB.
    const locate_case_t cases[] = {
        {"runs past its VOB", two, 900, 1099, {CELL_LOCATED, 0, 1, 100, 1000, 100}},
        {"one block past its VOB", two, 900, 1000, {CELL_LOCATED, 0, 1, 100, 1000, 1}},
        {"ends on the VOB's last block", two, 900, 999, {CELL_LOCATED, 0, 1, 100, 1000, 0}},
        {"starts in the second VOB", two, 1000, 1099, {CELL_LOCATED, 0, 2, 100, 2000, 0}},
        {"first block", two, 0, 99, {CELL_LOCATED, 0, 1, 100, 1000, 0}},
        {"1300 blocks in one VOB",
         vobs_of_blocks({2000}),
         100,
         1399,
         {CELL_LOCATED, 0, 1, 1300, 2000, 0}},
        {"rest spans two VOBs", three, 900, 2999, {CELL_LOCATED, 0, 1, 100, 1000, 2000}},
        {"empty run", two, 500, 499, {CELL_LOCATED, 0, 1, 0, 1000, 0}},
        {"empty run at a VOB's end", two, 1000, 999, {CELL_LOCATED, 0, 2, 0, 2000, 0}},
        {"past all VOBs", two, 2000, 2010, {CELL_NOT_IN_VOBS, 0, 0, 0, 0, 0}},
        {"negative first sector", two, -1, 10, {CELL_NOT_IN_VOBS, 0, 0, 0, 0, 0}},
        {"no title VOBs", vobs_of_blocks({}), 0, 0, {CELL_NOT_IN_VOBS, 0, 0, 0, 0, 0}},
        {"ends after the last VOB", two, 1900, 2000, {CELL_PAST_VOBS, 0, 2, 0, 2000, 0}},
        {"runs out of the first of two", two, 900, 2500, {CELL_PAST_VOBS, 0, 1, 0, 1000, 0}},
        {"bad size on the way", bad_first, 1500, 1600, {CELL_BAD_VOB_SIZE, 1, 0, 0, 0, 0}},
        {"bad size of the VOB it runs into",
         bad_second,
         900,
         1100,
         {CELL_BAD_VOB_SIZE, 2, 1, 0, 1000, 0}},
        {"bad size of a VOB not reached", bad_second, 100, 200, {CELL_LOCATED, 0, 1, 101, 1000, 0}},
    };
    for (const locate_case_t &c : cases) {
        const cell_location_t got = locate_cell(c.title_set, c.start, c.end);
        EXPECT_EQ(got.status, c.expected.status) << c.name;
        // The other fields are compared only for the status that gives them meaning; for a cell
        // outside or past the VOBs the status alone is checked.
        if (c.expected.status == CELL_BAD_VOB_SIZE) {
            EXPECT_EQ(got.bad_vob, c.expected.bad_vob) << c.name;
        }
        if (c.expected.status == CELL_LOCATED) {
            EXPECT_EQ(got.vob, c.expected.vob) << c.name;
            EXPECT_EQ(got.first_run_blocks, c.expected.first_run_blocks) << c.name;
            EXPECT_EQ(got.second_run_blocks, c.expected.second_run_blocks) << c.name;
            // Rows without a second run still carry a sector there, which is not compared.
            if (got.second_run_blocks != 0) {
                EXPECT_EQ(got.second_run_sector, c.expected.second_run_sector) << c.name;
            }
        }
    }
}

// The writer's refusals that come before any disc read, on hand-made records.
struct writer_fixture_t {
    // titles_info and title_set_info point at arrays inside this object, so a copy would still
    // point into the original; pass the fixture by reference.
    titles_t titles[1]{};
    titles_info_t titles_info{1, 1, titles};
    // Indexed by title set number: entry 1 is the one title set, and entry 0 isn't counted in
    // title_set_info.
    title_set_t title_sets[2]{};
    title_set_info_t title_set_info{1, title_sets};
    std::string target = make_temp_dir("cells");
    // Built from target, so it must be declared after it.
    std::string video_ts = target + "/NAME/VIDEO_TS";

    writer_fixture_t() {
        titles[0].title_set = 1;
        title_sets[1] = vobs_of_blocks({1000, 1000});
        mkdir((target + "/NAME").c_str(), 0700);
        mkdir(video_ts.c_str(), 0700);
    }
    // Creates an empty file. It returns void because ASSERT_NE needs that, and a failed assertion
    // ends this call, not the test that made it.
    void leave(const std::string &name) const {
        std::FILE *f = std::fopen((video_ts + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Takes the lists by value, as DVDWriteCells is given pointers into them that aren't const.
    int write(std::vector<int> starts, std::vector<int> ends, int titles_number = 1) {
        plain_seams_t plain;
        return DVDWriteCells(nullptr, plain.seams(), starts.data(), ends.data(),
                             static_cast<int>(starts.size()), titles_number, &title_set_info,
                             &titles_info, target.c_str(), "NAME");
    }
};

TEST(CellWriter, RemovesTheTenOldTitleVobsFirst) {
    writer_fixture_t w;
    // Numbers 1 to 10 of title set 1 must go. VTS_01_0.VOB, number 11 and the file of title set 2
    // sit just outside that range and must stay.
    for (const char *name : {"VTS_01_1.VOB", "VTS_01_5.VOB", "VTS_01_10.VOB", "VTS_02_1.VOB",
                             "VTS_01_0.VOB", "VTS_01_11.VOB"}) {
        w.leave(name);
    }
    testing::internal::CaptureStderr();
    // With no cells the call succeeds, and the removals are all it does.
    EXPECT_EQ(w.write({}, {}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(list_files(w.video_ts),
              (std::vector<std::string>{"VTS_01_0.VOB", "VTS_01_11.VOB", "VTS_02_1.VOB"}));

    // The removals come before every refusal that a cell can bring.
    w.leave("VTS_01_3.VOB");
    testing::internal::CaptureStderr();
    // Title set 1 has 2000 blocks, so sector 5000 is refused, yet VTS_01_3.VOB must already be
    // gone.
    EXPECT_EQ(w.write({5000}, {5010}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The cell starting at sector 5000 lies outside the title VOBs of title set 1\n");
    EXPECT_EQ(list_files(w.video_ts),
              (std::vector<std::string>{"VTS_01_0.VOB", "VTS_01_11.VOB", "VTS_02_1.VOB"}));
}

TEST(CellWriter, RefusesWhatNoDiscReadCanServe) {
    struct refusal_t {
        const char *name;
        // Spoils a fresh fixture for one case; nullptr leaves it as built, with the fault in the
        // title or sector numbers.
        void (*alter)(writer_fixture_t &);
        int titles;
        int start;
        int end;
        const char *expected;
    };
    // Sector 2000 is the first one past the two VOBs, so it is tried both as a start and as the
    // end of a cell that begins inside. In the last case the first VOB has 2048100 bytes, which
    // stops the search on its way to sector 1500 in the second.
    const refusal_t cases[] = {
        {"title past the inventory", nullptr, 2, 0, 9,
         "Title 2 is not on the DVD, which has 1 title\n"},
        {"title 0", nullptr, 0, 0, 9, "Title 0 is not on the DVD, which has 1 title\n"},
        {"title set past the inventory", [](writer_fixture_t &w) { w.titles[0].title_set = 2; }, 1,
         0, 9, "Title 1 lies in title set 2, which the DVD doesn't have\n"},
        {"video manager", [](writer_fixture_t &w) { w.titles[0].title_set = 0; }, 1, 0, 9,
         "Don't try to copy chapters from the VMG domain there aren't any\n"},
        {"first sector past the VOBs", nullptr, 1, 2000, 2000,
         "The cell starting at sector 2000 lies outside the title VOBs of title set 1\n"},
        {"last sector past the VOBs", nullptr, 1, 1500, 2000,
         "The cell ending at sector 2000 runs past the title VOBs of title set 1\n"},
        {"VOB size no whole number of blocks",
         [](writer_fixture_t &w) { w.title_sets[1].size_vob[0] += 100; }, 1, 1500, 1600,
         "The Title VOB number 1 of title set 1 doesn't have a valid DVD size\n"},
    };
    for (const refusal_t &c : cases) {
        // A new fixture for each case keeps one alteration from reaching the next.
        writer_fixture_t w;
        if (c.alter != nullptr) {
            c.alter(w);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.write({c.start}, {c.end}, c.titles), 1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
        // A refusal must not leave even an empty VOB behind.
        EXPECT_EQ(list_files(w.video_ts), std::vector<std::string>{}) << c.name;
    }
}

} // namespace
