// The rescue map: its text both ways, the marks that split and merge ranges,
// the atomic save, and the disc identity it is keyed by.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "disc/disc_id.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "rescue/map.h"
#include "run.h"
#include "suite_discs.h"

namespace {

const std::string HEAD = "# discvault rescue map\n"
                         "# disc: SAMPLE 0123456789abcdef0123456789abcdef\n"
                         "# run: -t 2 -s 1 -e 3\n";

// Writes each range as position, a plus sign, size and the state's own character, then a space. In
// a 100-byte file whose first 20 bytes are read, that gives "0+20+ 20+80? ". The cast works
// because each range_state value is the character that stands for it in the map text. The trailing
// space belongs to every expected string.
std::string ranges_text(const map_file_t &file) {
    std::string text;
    for (const map_range_t &r : file.ranges)
        text += std::to_string(r.pos_bytes) + "+" + std::to_string(r.size_bytes) +
                static_cast<char>(r.state) + " ";
    return text;
}

// Marks in every order a pass makes them (forward, backward, jumps), on a
// file of many ranges, against the state of each byte: the ranges cover the
// file, neighbours differ, and each byte has the state last marked.
TEST(RescueMap, MarksAgreeWithAByteByByteModel) {
    constexpr int64_t BYTES = 4000;
    // A fixed seed makes each run use the same marks, so a failure can be repeated. The seed is
    // not reset between the three orders, so each order continues the sequence.
    unsigned seed = 12345;
    // Returns a number from 0 to below - 1, so below must be at least 1. The unsigned
    // multiplication wraps by definition, and the shift drops the low bits, which repeat soonest
    // in a generator of this kind.
    const auto next = [&seed](int64_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int64_t>((seed >> 8) % static_cast<unsigned>(below));
    };
    const range_state states[] = {range_state::read, range_state::unreadable, range_state::untried};
    for (const char *order : {"forward", "backward", "anywhere"}) {
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "A.VOB", BYTES);
        // The model starts untried throughout, because that is the state of a file just added to
        // the map.
        std::vector<range_state> model(BYTES, range_state::untried);
        for (int k = 0; k < 3000; ++k) {
            const std::string how = order;
            // The step of 7 or 5 is shorter than many of the marks, which run up to 40 bytes, so
            // later marks often overlap earlier ones. 3000 steps also wrap around the file:
            // forward covers 21000 bytes, a little over five passes of 4000.
            const int64_t pos = how == "forward"    ? (k * 7) % BYTES
                                : how == "backward" ? BYTES - 1 - (k * 5) % BYTES
                                                    : next(BYTES);
            // The size is at least 1 and never runs past the end: at position 3999 the limit is 1,
            // so next gives 0 and the size is 1. This matters because map_mark ignores a mark that
            // passes the end, while the model would be written out of bounds.
            const int64_t size = 1 + next(std::min<int64_t>(40, BYTES - pos));
            const range_state state = states[next(3)];
            map_mark(file, pos, size, state);
            for (int64_t b = pos; b < pos + size; ++b)
                model[static_cast<std::size_t>(b)] = state;
        }
        SCOPED_TRACE(order);
        ASSERT_EQ(file.size_bytes(), BYTES);
        // Holds the end of the previous range. Each range must start exactly there, which rules
        // out both gaps and overlaps.
        int64_t at = 0;
        for (std::size_t i = 0; i < file.ranges.size(); ++i) {
            const map_range_t &r = file.ranges[i];
            ASSERT_EQ(r.pos_bytes, at);
            ASSERT_GT(r.size_bytes, 0);
            if (i > 0) {
                // Two neighbours of the same state would mean that a mark failed to merge them.
                ASSERT_NE(r.state, file.ranges[i - 1].state) << "at " << at;
            }
            for (int64_t b = r.pos_bytes; b < r.end_bytes(); ++b)
                ASSERT_EQ(static_cast<char>(model[static_cast<std::size_t>(b)]),
                          static_cast<char>(r.state))
                    << "byte " << b;
            at = r.end_bytes();
        }
        // Guards the test itself: a few long ranges would pass the checks above while hardly
        // exercising the splits and merges.
        EXPECT_GT(file.ranges.size(), 100u) << "the marks leave many ranges";
    }
}

TEST(RescueMap, ParsesWhatItFormats) {
    const std::string text = HEAD + "# phase: retrying 2\n"
                                    "VIDEO_TS.IFO 0x00000000 0x00004000 +\n"
                                    "VTS_01_1.VOB 0x00000000 0x00A00000 +\n"
                                    "VTS_01_1.VOB 0x00A00000 0x00001000 -\n"
                                    "VTS_01_1.VOB 0x00A01000 0x00000800 *\n"
                                    "VTS_01_1.VOB 0x00A01800 0x00000800 /\n"
                                    "VTS_01_1.VOB 0x00A02000 0x3FDFF000 ?\n";
    rescue_map_t map;
    const char *why = "";
    // The result is 0 on success and otherwise the number of the line refused, with why set to the
    // reason, which is printed here if the parse fails.
    ASSERT_EQ(parse_rescue_map(text, &map, &why), 0) << why;
    EXPECT_EQ(map.phase, rescue_phase_t::retrying);
    EXPECT_EQ(map.retry_pass, 2);
    EXPECT_EQ(map.disc_name, "SAMPLE");
    EXPECT_EQ(map.disc_id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(map.run, "-t 2 -s 1 -e 3");
    ASSERT_EQ(map.files.size(), 2u);
    EXPECT_EQ(map.files[1].name, "VTS_01_1.VOB");
    // The size follows from the last range: 0x00A02000 + 0x3FDFF000 is 0x40801000, the same as the
    // sum written here.
    EXPECT_EQ(map.files[1].size_bytes(), 0x00A01000 + 0x3FE00000);
    EXPECT_EQ(ranges_text(map.files[1]),
              "0+10485760+ 10485760+4096- 10489856+2048* 10491904+2048/ 10493952+1071640576? ");
    // The text must come back byte for byte, which holds because the input already uses the
    // written form: eight upper-case hex digits and no mergeable neighbours.
    EXPECT_EQ(format_rescue_map(map), text);

    // The map of an earlier version has no phase line: its run finished.
    ASSERT_EQ(parse_rescue_map(HEAD + "A.VOB 0x0 0x800 -\n", &map, &why), 0) << why;
    // The same map object held phase retrying 2 and two files from the parse before, so this and
    // the next check also show that a parse replaces the old contents.
    EXPECT_EQ(map.phase, rescue_phase_t::finished);
    // The short forms 0x0 and 0x800 are accepted on reading but written padded to eight digits,
    // and the phase line is now written out.
    EXPECT_EQ(format_rescue_map(map), HEAD + "# phase: finished\nA.VOB 0x00000000 0x00000800 -\n");

    // A label with spaces stays whole; lines of the same state are joined.
    ASSERT_EQ(parse_rescue_map("# discvault rescue map\n# disc: MY DISC 2 "
                               "0123456789abcdef0123456789abcdef\n# run: -M\n"
                               "# a comment\n\nA.VOB 0x0 0x800 +\nA.VOB 0x800 0x800 +\n",
                               &map, &why),
              0)
        << why;
    // The id is the last field of the disc line, so everything before it, including the lone 2,
    // belongs to the name.
    EXPECT_EQ(map.disc_name, "MY DISC 2");
    // Two ranges of 0x800 bytes, 2048 each, meet at 2048 and become one of 4096. The comment and
    // the blank line between header and ranges are skipped.
    EXPECT_EQ(ranges_text(map.files[0]), "0+4096+ ");
}

TEST(RescueMap, RefusesABrokenMapNamingTheLine) {
    struct row_t {
        const char *name;
        std::string text;
        int line;
    };
    const row_t rows[] = {
        {"empty file", "", 1},
        {"another first line", "# some map\n", 1},
        {"no disc line", "# discvault rescue map\n# run: -M\n", 2},
        {"no run line", "# discvault rescue map\n# disc: X 0123456789abcdef0123456789abcdef\n", 2},
        {"short disc id", "# discvault rescue map\n# disc: X 0123456789abcdef\n", 2},
        {"upper-case disc id",
         "# discvault rescue map\n# disc: X 0123456789ABCDEF0123456789abcdef\n", 2},
        {"first range not at 0", HEAD + "A.VOB 0x800 0x800 +\n", 4},
        {"a gap", HEAD + "A.VOB 0x0 0x800 +\nA.VOB 0x1000 0x800 -\n", 5},
        {"an overlap", HEAD + "A.VOB 0x0 0x1000 +\nA.VOB 0x800 0x800 -\n", 5},
        {"a file's ranges apart",
         HEAD + "A.VOB 0x0 0x800 +\nB.VOB 0x0 0x800 +\nA.VOB 0x800 0x800 +\n", 6},
        {"an empty range", HEAD + "A.VOB 0x0 0x0 +\n", 4},
        {"unknown state", HEAD + "A.VOB 0x0 0x800 x\n", 4},
        {"no such phase", HEAD + "# phase: resting\n", 4},
        {"a retry pass without its number", HEAD + "# phase: retrying\n", 4},
        {"a number for another phase", HEAD + "# phase: scraping 1\n", 4},
        {"a second phase line", HEAD + "# phase: copying\n# phase: copying\n", 5},
        {"decimal number", HEAD + "A.VOB 0 2048 +\n", 4},
        {"hex digits past 0x", HEAD + "A.VOB 0x0 0x80g +\n", 4},
        {"a huge size", HEAD + "A.VOB 0x0 0xFFFFFFFFFFFFFFFF +\n", 4},
        {"a path for a name", HEAD + "../A.VOB 0x0 0x800 +\n", 4},
        {"a hidden name", HEAD + ".A 0x0 0x800 +\n", 4},
        {"two spaces", HEAD + "A.VOB  0x0 0x800 +\n", 4},
        {"a fifth field", HEAD + "A.VOB 0x0 0x800 + x\n", 4},
        {"a second disc line",
         HEAD + "# disc: X 0123456789abcdef0123456789abcdef\nA.VOB 0x0 0x800 +\n", 4},
    };
    for (const row_t &row : rows) {
        rescue_map_t map;
        const char *why = "";
        // An EXPECT lets the remaining rows run after one fails, and the row's name tells which it
        // was.
        EXPECT_EQ(parse_rescue_map(row.text, &map, &why), row.line) << row.name << ": " << why;
    }
}

// Each row marks a fresh 100-byte file in order and compares the whole list of ranges, so a missed
// merge shows as clearly as a wrong state.
TEST(RescueMap, MarksSplitAndMergeRanges) {
    struct mark_t {
        int64_t pos, size;
        range_state state;
    };
    constexpr auto R = range_state::read;
    constexpr auto U = range_state::unreadable;
    constexpr auto Q = range_state::untried;
    struct row_t {
        const char *name;
        std::vector<mark_t> marks;
        std::string ranges;
    };
    // In the row across three ranges, the first two marks leave 0-30 read, 30-60 unreadable and
    // 60-100 untried. Marking 20-70 untried cuts the first, swallows the second and joins the
    // third, leaving 0+20 read and 20+80 untried. The mark at 90 of size 20 would end at 110, so
    // it is dropped whole, not clipped to the last 10 bytes.
    const row_t rows[] = {
        {"nothing marked", {}, "0+100? "},
        {"growing from the start", {{0, 10, R}, {10, 10, R}}, "0+20+ 20+80? "},
        {"a hole in the middle", {{0, 100, R}, {40, 10, U}}, "0+40+ 40+10- 50+50+ "},
        {"the hole read later", {{0, 100, R}, {40, 10, U}, {40, 10, R}}, "0+100+ "},
        {"the end of the file", {{90, 10, U}}, "0+90? 90+10- "},
        {"across three ranges", {{0, 30, R}, {30, 30, U}, {20, 50, Q}}, "0+20+ 20+80? "},
        {"the whole file", {{10, 10, U}, {0, 100, R}}, "0+100+ "},
        {"the same state again", {{10, 10, U}, {12, 3, U}}, "0+10? 10+10- 20+80? "},
        {"past the end is ignored", {{90, 20, R}}, "0+100? "},
        {"joins both neighbours", {{0, 10, U}, {20, 80, U}, {10, 10, U}}, "0+100- "},
    };
    for (const row_t &row : rows) {
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "A.VOB", 100);
        for (const mark_t &m : row.marks)
            map_mark(file, m.pos, m.size, m.state);
        EXPECT_EQ(ranges_text(file), row.ranges) << row.name;
    }

    rescue_map_t map;
    map_mark(map_add_file(map, "A.VOB", 100), 10, 20, U);
    map_mark(map_add_file(map, "B.VOB", 50), 0, 5, U);
    map_add_file(map, "C.VOB", 0);
    // Counts run over all files: 20 bytes in A.VOB and 5 in B.VOB, in two ranges. Untried is the
    // rest, 80 + 45 = 125, and the empty C.VOB adds nothing.
    EXPECT_EQ(map_count(map, U).bytes, 25);
    EXPECT_EQ(map_count(map, U).ranges, 2);
    EXPECT_EQ(map_count(map, Q).bytes, 125);
    EXPECT_EQ(map.files[2].size_bytes(), 0);
}

TEST(RescueMap, SavesBesideThenRenamesAndLoads) {
    const std::string dir = make_temp_dir("map");
    const std::string path = dir + "/discvault.map";
    rescue_map_t map;
    // A raw line break in the name would split the disc line in two and make the saved map
    // unreadable, so it must be written as a question mark.
    map.disc_name = "LINE\nBREAK";
    map.disc_id = "0123456789abcdef0123456789abcdef";
    map.run = "-M";
    map_mark(map_add_file(map, "VTS_01_1.VOB", 0x10000), 0x800, 0x800, range_state::unreadable);

    rescue_map_t loaded;
    // Loading tells three cases apart: 0 for a map loaded, 1 for no file there, and 2 for a
    // damaged one.
    EXPECT_EQ(load_rescue_map(path.c_str(), &loaded), 1) << "no map yet";
    ASSERT_EQ(save_rescue_map(map, path.c_str()), 0);
    // The map is written under the .new name first and then renamed, so that name must be free
    // again after a good save.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    ASSERT_EQ(load_rescue_map(path.c_str(), &loaded), 0);
    EXPECT_EQ(loaded.disc_name, "LINE?BREAK");
    // The name starts at offset 31: 23 bytes of first line with its newline, then the 8 of "#
    // disc: ". It is 10 characters long whether or not the break has been replaced, so the replace
    // fits both forms.
    EXPECT_EQ(format_rescue_map(loaded), format_rescue_map(map).replace(31, 10, "LINE?BREAK"));

    // Cuts the file inside the disc line: 23 bytes are the first line, and the 17 left hold "#
    // disc: " and nine characters of the name, with no id.
    std::filesystem::resize_file(path, 40);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_rescue_map(path.c_str(), &loaded), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The map " + path +
                  " is damaged at line 2: the disc line is not a name and 32 hex "
                  "digits\n");

    // The directory does not exist, so the save fails on creating the .new file, and the message
    // names that file and not the map.
    const std::string nowhere = dir + "/missing/discvault.map";
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_rescue_map(map, nowhere.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error writing the map " + nowhere + ".new\nNo such file or directory\n");
    std::filesystem::remove_all(dir);
}

// The room held for the map's saves: each save goes into it and holds room
// again, its going leaves nothing behind, and a link put at its name during
// the run is refused, never written through nor renamed into the map's place.
TEST(RescueMap, SavesIntoTheRoomSetAsideAndNeverThroughWhatReplacedIt) {
    const std::string dir = make_temp_dir("map-room");
    const std::string path = dir + "/discvault.map";
    rescue_map_t map;
    map.disc_name = "ROOM";
    map.disc_id = "0123456789abcdef0123456789abcdef";
    map.run = "-M";
    map_add_file(map, "VTS_01_1.VOB", 0x10000);
    // A leftover under the .new name must not stop the reservation: the size of 0 below shows that
    // its text is gone.
    write_file(path + ".new", "left by a run that was cut off");
    {
        // The inner block ends the room's life, so that the check after it sees what its
        // destructor leaves behind.
        own_room_t room;
        ASSERT_EQ(reserve_own_room(room, path.c_str(), own_room_bytes(path.c_str())), 0);
        EXPECT_EQ(std::filesystem::file_size(path + ".new"), 0u);
        // A save moves the .new file into the map's place, so room has to be taken again each
        // time. The second save shows that the one renewed by the first is usable.
        for (int save = 0; save < 2; ++save) {
            ASSERT_EQ(save_rescue_map(map, path.c_str(), &room), 0);
            EXPECT_EQ(read_file(path), format_rescue_map(map));
            EXPECT_EQ(std::filesystem::file_size(path + ".new"), 0u) << "room held again";
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".new")) << "the room went with its holder";

    write_file(dir + "/outside", "a file of the user's\n");
    own_room_t room;
    ASSERT_EQ(reserve_own_room(room, path.c_str(), own_room_bytes(path.c_str())), 0);
    // Swaps the reserved file for a link while room still counts it as held, so the save has to
    // look at what is now under the name.
    std::filesystem::remove(path + ".new");
    std::filesystem::create_symlink(dir + "/outside", path + ".new");
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_rescue_map(map, path.c_str(), &room), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ".new is not a regular file\n");
    EXPECT_EQ(read_file(dir + "/outside"), "a file of the user's\n");
    // The map still has the text of the earlier saves. Had the link been renamed here, reading
    // path would give the text of the outside file.
    EXPECT_EQ(read_file(path), format_rescue_map(map));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".new"));
    // Released by hand and not left to the destructor, so that the link can be checked afterwards.
    release_own_room(room);
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".new")) << "only its own file is removed";
}

TEST(RescueMap, DiscIdBelongsToTheDiscNotToTheSource) {
    const discs::disc_t &disc = discs::sample_disc();
    const disc_ptr image = discs::open_disc(disc.image);
    const std::string from_image = disc_identity(image.get());
    // 32 characters is the length the map's disc line demands of an id.
    EXPECT_EQ(from_image.size(), 32u);
    // The temporary disc lives until the end of the full expression, so the pointer from get()
    // stays valid during the call.
    EXPECT_EQ(disc_identity(discs::open_disc(disc.root).get()), from_image);
    const std::string other = disc_identity(discs::open_disc(discs::mixed_disc().image).get());
    EXPECT_EQ(other.size(), 32u);
    // Without a second disc, an identity that was the same for every disc would pass the checks
    // above.
    EXPECT_NE(from_image, other);
}

} // namespace
