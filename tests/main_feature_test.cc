/*
 * Checks the choice of a disc's main title set from tables of made-up sizes, stream counts and
 * chapter counts, without reading a disc. The first two tests call the helpers on rankings written
 * by hand. The last one builds titles and title-set facts, has DVDRankTitleSets sort them and
 * hands the rankings, with the same titles and facts, to DVDChooseMainTitleSet. It then compares
 * both the title set chosen and the text printed to standard error.
 */
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "inventory/main_feature.h"

namespace {

// sizes is a ranking, largest first, whose top is compared with the entry at index target;
// expected is 1 when the two count as similar. For 1000 and 667 the limit is 1000.5, so 1; for 666
// it is 999, so 0.
struct size_case_t {
    const char *name;
    std::vector<int> sizes;
    int target;
    int expected;
};

// B <= A < 1.5 B, and no reading past the ranking's end.
const size_case_t SIZE_CASES[] = {
    {"a tenth less", {1000000, 900000}, 1, 1},
    {"exactly one and a half", {1500000, 1000000}, 1, 0},
    {"just under one and a half", {1499999, 1000000}, 1, 1},
    {"equal", {1000, 1000}, 1, 1},
    {"two thirds and a block", {1000, 667}, 1, 1},
    {"two thirds", {1000, 666}, 1, 0},
    {"ten times", {2000000, 200000}, 1, 0},
    {"target of size 0", {5000, 0}, 1, 0},
    {"both 0", {0, 0}, 1, 0},
    {"target past the end", {5000}, 1, 0},
    {"no ranking", {}, 1, 0},
    {"sizes near the 32-bit limit", {INT_MAX, INT_MAX - 1}, 1, 1},
    {"third position", {1000, 990, 980}, 2, 1},
};

TEST(InventoryMainFeature, SizeTest) {
    for (const size_case_t &c : SIZE_CASES) {
        const int size = static_cast<int>(c.sizes.size());
        // A copy of exactly the ranking's length, so a read past it is seen by ASan.
        std::vector<int> ranking(c.sizes);
        EXPECT_EQ(CheckSizeArray(ranking.data(), 0, c.target, size), c.expected) << c.name;
    }
}

// Each value list goes with a _ts list that names the title set at the same position. expected
// counts the rankings, 0 to 3, in which candidate has the top value or ties with it: in "one
// stream fewer" title set 1 has 1 audio stream against 2 but equals the best in the other two, so
// 2.
struct stream_case_t {
    const char *name;
    std::vector<int> audio, audio_ts, sub, sub_ts, channels, channels_ts; // sorted
    int candidate;
    int expected;
};

const stream_case_t STREAM_CASES[] = {
    {"leads all three", {2, 1}, {1, 2}, {3, 0}, {1, 2}, {6, 2}, {1, 2}, 1, 3},
    {"leads none", {2, 1}, {1, 2}, {3, 0}, {1, 2}, {6, 2}, {1, 2}, 2, 0},
    {"ties count", {2, 2, 1}, {1, 2, 3}, {0, 0, 0}, {3, 1, 2}, {2, 2, 2}, {3, 2, 1}, 2, 3},
    {"one stream fewer", {2, 1, 1}, {3, 1, 2}, {1, 1, 1}, {1, 2, 3}, {6, 6, 2}, {1, 2, 3}, 1, 2},
    {"behind the tie", {3, 2, 2}, {1, 2, 3}, {1, 1, 0}, {1, 2, 3}, {2, 2, 2}, {1, 2, 3}, 3, 1},
    {"no title set", {}, {}, {}, {}, {}, {}, 1, 0},
};

TEST(InventoryMainFeature, StreamTest) {
    for (const stream_case_t &c : STREAM_CASES) {
        // Only the length of audio is passed, so the six lists of a case must be equally long.
        EXPECT_EQ(CheckAudioSubChannels(c.audio.data(), c.audio_ts.data(), c.sub.data(),
                                        c.sub_ts.data(), c.channels.data(), c.channels_ts.data(), 0,
                                        c.candidate, static_cast<int>(c.audio.size())),
                  c.expected)
            << c.name;
    }
}

const char *const SPECIAL_DVD = "You have encountered a very special DVD, please send a bug "
                                "report along with all IFO files from this title\n";

struct title_t {
    int title_set;
    int chapters;
};

// expected is a title-set number counted from 1, or 0 when the disc has no title set.
struct choice_case_t {
    const char *name;
    std::vector<title_set_facts_t> title_sets; // {blocks, aspect, audio, channels, subpictures}
    std::vector<title_t> titles;
    int preferred_aspect;
    int expected;
    bool special = false; // the notice about a very special disc
};

// Aspect codes, used both for title sets and for the preference; the case with code 2 matches
// neither.
constexpr int WIDE = 3;
constexpr int FOUR_THREE = 0;

// The defaults give title sets equal streams, so a case names them only where they decide.
title_set_facts_t set(int blocks, int aspect_ratio, int audio = 1, int channels = 2,
                      int sub_pictures = 0) {
    return {blocks, aspect_ratio, audio, channels, sub_pictures};
}

// Neighbouring cases often differ in one fact. In the first dual pair 1500000 is under 1.5 times
// 1480000, so the sizes are similar and the preferred aspect decides between title sets 2 and 1.
// With 1500000 against 1000000 the sizes are not similar, and title set 2 wins although title set
// 1 has 40 chapters to its 10.
const choice_case_t CHOICE_CASES[] = {
    {"one title set", {set(5000, WIDE)}, {{1, 3}}, WIDE, 1},
    {"no title set", {}, {{1, 3}}, WIDE, 0},
    {"one clearly largest",
     {set(200000, WIDE), set(2000000, WIDE), set(50000, WIDE)},
     {{1, 30}, {2, 10}, {3, 5}},
     WIDE,
     2},
    {"one and a half times is not similar",
     {set(1000000, WIDE), set(1500000, WIDE)},
     {{1, 40}, {2, 10}},
     WIDE,
     2},
    {"dual, 16:9 preferred",
     {set(1480000, FOUR_THREE), set(1500000, WIDE)},
     {{1, 28}, {2, 28}},
     WIDE,
     2},
    {"dual, 4:3 preferred",
     {set(1480000, FOUR_THREE), set(1500000, WIDE)},
     {{1, 28}, {2, 28}},
     FOUR_THREE,
     1},
    {"dual, preferred one has an audio stream fewer",
     {set(1480000, FOUR_THREE, 1), set(1500000, WIDE, 2)},
     {{1, 28}, {2, 28}},
     FOUR_THREE,
     2},
    {"dual, preferred one third in the chapter ranking",
     {set(1480000, FOUR_THREE), set(1500000, WIDE)},
     {{2, 28}, {2, 28}, {1, 28}},
     FOUR_THREE,
     2},
    {"dual, a small title set holds the longest titles",
     {set(1480000, FOUR_THREE), set(1500000, WIDE), set(1000, WIDE)},
     {{3, 50}, {3, 40}, {1, 28}, {2, 28}},
     FOUR_THREE,
     2},
    {"formats and chapter maxima differ",
     {set(1000000, WIDE), set(900000, FOUR_THREE)},
     {{1, 20}, {2, 28}},
     FOUR_THREE,
     1},
    {"unknown format code, neither preferred",
     {set(1000000, WIDE), set(900000, 2)},
     {{1, 12}, {2, 12}},
     FOUR_THREE,
     1,
     true},
    {"multi, the most chapters in the third largest",
     {set(900000, WIDE), set(1000000, WIDE), set(950000, WIDE)},
     {{1, 20}, {2, 10}, {3, 12}},
     WIDE,
     1},
    {"multi, that title set has an audio stream fewer",
     {set(900000, WIDE, 1), set(1000000, WIDE, 2), set(950000, WIDE, 2)},
     {{1, 20}, {2, 10}, {3, 12}},
     WIDE,
     2},
    {"multi compares title-set numbers with the count of similar ones",
     {set(1000000, WIDE), set(950000, WIDE), set(100000, WIDE)},
     {{1, 10}, {2, 20}},
     WIDE,
     1},
    {"equal sizes: the sort keeps title set 1 on top",
     {set(1000000, WIDE), set(1000000, WIDE)},
     {{1, 5}, {2, 5}},
     WIDE,
     1},
    {"a title of title set 0 has the most chapters",
     {set(900000, WIDE), set(950000, WIDE)},
     {{0, 99}, {1, 20}},
     WIDE,
     2},
    {"a title of a title set past N has the most chapters",
     {set(900000, WIDE), set(950000, WIDE)},
     {{7, 99}, {1, 20}},
     WIDE,
     2},
    {"no titles", {set(900000, WIDE), set(950000, WIDE)}, {}, WIDE, 2},
    {"title VOBs that could not be opened",
     {set(0, WIDE), set(5000, WIDE)},
     {{1, 30}, {2, 1}},
     WIDE,
     2},
    {"nothing could be opened", {set(0, WIDE), set(0, WIDE)}, {{1, 3}, {2, 4}}, WIDE, 1},
};

TEST(InventoryMainFeature, Choice) {
    for (const choice_case_t &c : CHOICE_CASES) {
        std::vector<titles_t> titles;
        // size() is read before the push, so titles are numbered from 1. Only title set and
        // chapters vary.
        for (const title_t &t : c.titles)
            titles.push_back(titles_t{static_cast<int>(titles.size()) + 1, t.title_set, 1,
                                      t.chapters, 0, 1, 0, 0, 0});
        const int t = static_cast<int>(titles.size());
        const int n = static_cast<int>(c.title_sets.size());
        const sort_arrays_t rankings = DVDRankTitleSets(titles.data(), t, c.title_sets.data(), n);
        // Capturing starts after the ranking, so only what the choice prints is compared.
        testing::internal::CaptureStderr();
        const int chosen = DVDChooseMainTitleSet(rankings, titles.data(), t, c.title_sets.data(), n,
                                                 c.preferred_aspect);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.expected) << c.name;
        EXPECT_EQ(err, c.special ? SPECIAL_DVD : "") << c.name;
    }
}

} // namespace
