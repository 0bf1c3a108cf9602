/*
 * Checks the record DVDGetFileSet makes of a disc's file sizes against sizes read straight from
 * the file system. tree_record works out the expected record from a VIDEO_TS directory, build
 * opens a path and captures the record together with what was written to stderr, and expect_record
 * compares the two. The tests that damage or resize files first take a copy of a built disc, then
 * alter it, and only then compute expectations and build, so the shared discs stay as they were.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "dvd_open.h"
#include "inventory/file_set.h"
#include "inventory_discs.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

// Size of a file of the tree as the record holds it: 0 when absent.
int32_t tree_size(const std::string &root, const std::string &name) {
    // The error_code overload reports a missing file through ec instead of throwing, which is what
    // lets an absent menu become 0.
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(root + "/VIDEO_TS/" + name, ec);
    // The narrowing holds only below 2 GiB, so the test with larger files compares against
    // literals instead of calling this.
    return ec ? 0 : static_cast<int32_t>(bytes);
}

// n is padded to two digits and k is not: (1, 0, "IFO") gives VTS_01_0.IFO, and (1, 10) gives
// VTS_01_10.VOB.
std::string vts_name(int n, int k, const char *suffix = "VOB") {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", n, k, suffix);
    return name;
}

// The record the tree's files make, title VOBs counted up to the first gap.
std::vector<title_set_t> tree_record(const std::string &root, int title_sets) {
    // Index 0 is the video manager and index n is title set n, hence one entry more than there are
    // title sets.
    std::vector<title_set_t> expected(static_cast<size_t>(title_sets) + 1);
    expected[0] = {tree_size(root, "VIDEO_TS.IFO"),
                   tree_size(root, "VIDEO_TS.VOB"),
                   tree_size(root, "VIDEO_TS.BUP"),
                   0,
                   {}};
    for (int n = 1; n <= title_sets; n++) {
        title_set_t &entry = expected[static_cast<size_t>(n)];
        // The initializer is positional: IFO, menu VOB, BUP, count of title VOBs, their sizes.
        // Part 0 is the menu, so title VOBs start at part 1.
        entry = {tree_size(root, vts_name(n, 0, "IFO")),
                 tree_size(root, vts_name(n, 0)),
                 tree_size(root, vts_name(n, 0, "BUP")),
                 0,
                 {}};
        // The count doubles as the next free slot, and the part looked for is the count plus 1.
        // With parts 1, 2 and 4 the search for part 3 fails and the count stays 2; the bound of 9
        // ends the search before a part 10 is looked for.
        while (entry.number_of_vob_files < 9 &&
               fs::exists(root + "/VIDEO_TS/" + vts_name(n, entry.number_of_vob_files + 1))) {
            entry.size_vob[entry.number_of_vob_files] =
                tree_size(root, vts_name(n, entry.number_of_vob_files + 1));
            entry.number_of_vob_files++;
        }
    }
    return expected;
}

// A failed ASSERT here returns from this helper only; the calling test is marked failed but
// carries on.
void expect_record(const title_set_info_t &info, const std::vector<title_set_t> &expected) {
    // Checked before the loop, since the loop indexes info.title_set by the expected size.
    ASSERT_EQ(info.number_of_title_sets + 1, static_cast<int>(expected.size()));
    for (size_t n = 0; n < expected.size(); n++) {
        SCOPED_TRACE("title set " + std::to_string(n));
        const title_set_t &got = info.title_set[n];
        const title_set_t &want = expected[n];
        EXPECT_EQ(got.size_ifo, want.size_ifo);
        EXPECT_EQ(got.size_menu, want.size_menu);
        EXPECT_EQ(got.size_bup, want.size_bup);
        // Must hold before the sizes are compared, because the loop below runs to the expected
        // count.
        ASSERT_EQ(got.number_of_vob_files, want.number_of_vob_files);
        for (int k = 0; k < want.number_of_vob_files; k++)
            EXPECT_EQ(got.size_vob[k], want.size_vob[k]) << "VOB " << k + 1;
        // The video manager has no title VOBs, so the loop above compares nothing for it; its
        // first slot must still read 0.
        if (n == 0) {
            EXPECT_EQ(got.size_vob[0], 0);
        }
    }
}

struct built_t {
    title_set_info_ptr info;
    std::string err;
};

built_t build(const std::string &path, int level = 0) {
    auto dvd = discs::open_disc(path);
    // ASSERT can't be used in a function that returns a value. The EXPECT records the failure, so
    // a test that wants a null info can't pass merely because the disc didn't open.
    EXPECT_TRUE(dvd) << path;
    if (!dvd)
        return {};
    dvd->settings.verbose = level;
    // Capture starts after the disc is open, so err holds only what is written while the record is
    // made.
    testing::internal::CaptureStderr();
    title_set_info_ptr info(DVDGetFileSet(dvd.get()));
    // The record is already complete here, so the captured text includes all its messages.
    return {std::move(info), testing::internal::GetCapturedStderr()};
}

} // namespace

// The sizes are those of the files, whether the disc is an image or a tree,
// with absent menus as 0.
TEST(InventoryFileSet, SizesAreThoseOfTheFiles) {
    std::vector<std::pair<const discs::disc_t *, int>> discs_and_sets{{&discs::sample_disc(), 1}};
    const inventory_discs::case_t &three = inventory_discs::cases()[0];
    discs_and_sets.emplace_back(&discs::build_disc(three.plan),
                                static_cast<int>(three.plan.title_sets.size()));
    for (const auto &[disc, title_sets] : discs_and_sets) {
        const std::vector<title_set_t> expected = tree_record(disc->root, title_sets);
        for (const std::string &path : {disc->root, disc->image}) {
            SCOPED_TRACE(path);
            built_t built = build(path);
            ASSERT_TRUE(built.info);
            expect_record(*built.info, expected);
            EXPECT_EQ(built.err, "");
        }
    }
    // Guards the test data: the plan must really have both absent and present menus, or the
    // comparisons above would not exercise the 0 case.
    const std::vector<title_set_t> three_sets = tree_record(discs::build_disc(three.plan).root, 3);
    EXPECT_EQ(three_sets[0].size_menu, 0); // authored without these menus
    EXPECT_EQ(three_sets[3].size_menu, 0);
    EXPECT_GT(three_sets[1].size_menu, 0);
}

// Title VOB parts count up to the first gap and at most 9; the image of the
// altered tree gives the same record as the tree.
TEST(InventoryFileSet, TitleVobParts) {
    struct row_t {
        const char *name;
        std::function<void(const std::string &root)> alter;
        int parts;
    };
    const std::vector<row_t> rows{
        {"parts 1, 2 and 4",
         [](const std::string &root) {
             // Each pass cuts part 1 again, so the cut points descend to stay inside what is left
             // of it. Three cuts make four parts, and removing part 3 leaves the gap.
             for (std::uint64_t at_block : {60, 40, 20})
                 discs::split_vob(root, 1, 1, at_block);
             discs::remove_file(root, "VTS_01_3.VOB");
         },
         2},
        {"parts 1 to 10",
         [](const std::string &root) {
             // Eight cuts, at 80 down to 10, make nine parts; the copy below adds the tenth. The
             // counter is unsigned, so the step must land exactly on 0 to end the loop.
             for (std::uint64_t at_block = 80; at_block > 0; at_block -= 10)
                 discs::split_vob(root, 1, 1, at_block);
             fs::copy_file(root + "/VIDEO_TS/VTS_01_1.VOB", root + "/VIDEO_TS/VTS_01_10.VOB");
         },
         9},
        {"no part 1",
         [](const std::string &root) {
             discs::split_vob(root, 1, 1, 20);
             discs::remove_file(root, "VTS_01_1.VOB");
         },
         0},
        {"no menus",
         [](const std::string &root) {
             discs::remove_file(root, "VIDEO_TS.VOB");
             discs::remove_file(root, "VTS_01_0.VOB");
         },
         1},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string root = discs::copy_tree(discs::sample_disc());
        row.alter(root);
        const std::vector<title_set_t> expected = tree_record(root, 1);
        // Confirms that the alteration produced the intended tree before the record is judged
        // against it.
        ASSERT_EQ(expected[1].number_of_vob_files, row.parts);
        for (const std::string &path : {root, discs::make_image(root, "PARTS")}) {
            SCOPED_TRACE(path);
            built_t built = build(path);
            ASSERT_TRUE(built.info);
            expect_record(*built.info, expected);
        }
    }
}

// A missing IFO or BUP, of the video manager or of a title set, fails
// without a message.
TEST(InventoryFileSet, MissingIfoOrBup) {
    for (const char *name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        SCOPED_TRACE(name);
        const std::string root = discs::copy_tree(discs::sample_disc());
        discs::remove_file(root, name);
        built_t built = build(root);
        EXPECT_FALSE(built.info);
        EXPECT_EQ(built.err, "");
    }
}

// A BUP whose size differs from its IFO's is reported but doesn't fail the call: the record still
// comes back, with each file's real size. The two BUPs grow by different amounts, so a mix-up
// between the entries would show.
TEST(InventoryFileSet, SizeWarnings) {
    const std::string root = discs::copy_tree(discs::sample_disc());
    const int32_t vmg_ifo = tree_size(root, "VIDEO_TS.IFO");
    const int32_t vts_ifo = tree_size(root, "VTS_01_0.IFO");
    discs::resize_file(root, "VIDEO_TS.BUP", static_cast<std::uint64_t>(vmg_ifo) + 2048);
    discs::resize_file(root, "VTS_01_0.BUP", static_cast<std::uint64_t>(vts_ifo) + 4096);
    built_t built = build(root);
    ASSERT_TRUE(built.info);
    EXPECT_EQ(built.err, "BUP and IFO size not the same be warened!\n"
                         "BUP and IFO size for fileset 1 is not the same be warened!\n");
    EXPECT_EQ(built.info->title_set[0].size_ifo, vmg_ifo);
    EXPECT_EQ(built.info->title_set[0].size_bup, vmg_ifo + 2048);
    EXPECT_EQ(built.info->title_set[1].size_ifo, vts_ifo);
    EXPECT_EQ(built.info->title_set[1].size_bup, vts_ifo + 4096);
}

// 2 GiB and more do not fit the record: -1, which no copier takes for a size;
// the full sizes beside them keep every byte.
TEST(InventoryFileSet, FilesOfTwoGibAndMore) {
    const std::string root = discs::copy_tree(discs::sample_disc());
    const std::uint64_t two_gib = std::uint64_t{1} << 31;
    // 2^31 - 2048 = 2147481600 still fits a signed 32-bit field, while 2^31 is one more than its
    // maximum.
    discs::resize_file(root, "VIDEO_TS.VOB", two_gib - 2048);
    discs::resize_file(root, "VTS_01_0.VOB", two_gib);
    // 5 * 2^31 = 10737418240. Cut to 32 bits it would read -2147483648, so the expected -1 also
    // tells a deliberate marker from plain truncation.
    discs::resize_file(root, "VTS_01_1.VOB", 5 * two_gib);
    built_t built = build(root);
    ASSERT_TRUE(built.info);
    EXPECT_EQ(built.info->title_set[0].size_menu, 2147481600);
    EXPECT_EQ(built.info->title_set[1].size_menu, -1);
    EXPECT_EQ(built.info->title_set[1].size_vob[0], -1);
    EXPECT_EQ(built.info->title_set[0].menu_bytes, 2147481600);
    EXPECT_EQ(built.info->title_set[1].menu_bytes, 2147483648);
    EXPECT_EQ(built.info->title_set[1].vob_bytes[0], 10737418240);
    // For files that fit, the full size and the 32-bit size must agree.
    EXPECT_EQ(built.info->title_set[1].ifo_bytes, built.info->title_set[1].size_ifo);
    EXPECT_EQ(built.info->title_set[1].bup_bytes, built.info->title_set[1].size_bup);
}

// The listings from level 1, the traces from level 2; at level 2 a title set
// without its BUP shows its traces up to the title VOBs before the failure.
TEST(InventoryFileSet, Verbosity) {
    const discs::disc_t &disc = discs::build_disc(inventory_discs::cases()[0].plan);
    const std::vector<title_set_t> sizes = tree_record(disc.root, 3);
    char line[200];
    std::snprintf(line, sizeof line,
                  "\n\n\nFile sizes for Title set 0 VIDEO_TS.XXX\n"
                  "IFO = %d, MENU_VOB = %d, BUP = %d\n",
                  sizes[0].size_ifo, sizes[0].size_menu, sizes[0].size_bup);
    // Both levels begin with the video manager's listing; level 2 then adds traces around those of
    // the title sets.
    std::string level_1 = line, level_2 = line;
    for (int n = 1; n <= 3; n++) {
        const title_set_t &s = sizes[static_cast<size_t>(n)];
        std::snprintf(line, sizeof line,
                      "\n\n\nFile sizes for Title set %d i.e.VTS_%02d_X.XXX\nIFO: %d, MENU: %d\n"
                      "VOB 1 is %d\nBUP: %d\n",
                      n, n, s.size_ifo, s.size_menu, s.size_vob[0], s.size_bup);
        // The format above prints one VOB line, so the expected text is right only for sets with a
        // single title VOB.
        ASSERT_EQ(s.number_of_vob_files, 1);
        level_1 += line;
        // Only sets 1 and 2 get through the whole loop at level 2. Set 3 loses its BUP below, so
        // its traces stop after the title VOB check and its listing never appears.
        if (n < 3)
            level_2 += std::string("At top of loop\nAfter opening files\nAfter Menu VOB check\n"
                                   "After Menu Title VOB check\nAfter Menu Title BUP check\n") +
                       line + "Bottom of loop \n";
    }
    level_2 += "At top of loop\nAfter opening files\nAfter Menu VOB check\n"
               "After Menu Title VOB check\n";

    EXPECT_EQ(build(disc.root, 0).err, "");
    EXPECT_EQ(build(disc.root, -1).err, "");
    built_t one = build(disc.root, 1);
    EXPECT_TRUE(one.info);
    EXPECT_EQ(one.err, level_1);

    // The sizes taken from the untouched disc still serve for this copy, as the only file removed
    // belongs to set 3, whose sizes level_2 doesn't print.
    const std::string root = discs::copy_tree(disc);
    discs::remove_file(root, "VTS_03_0.BUP");
    built_t two = build(root, 2);
    EXPECT_FALSE(two.info);
    EXPECT_EQ(two.err, level_2);
}

// Nothing to inventory: the video manager can't be parsed.
TEST(InventoryFileSet, NoVideoManager) {
    const std::string empty_dir = make_temp_dir("empty");
    const std::string empty_file = make_temp_dir("file") + "/empty.iso";
    // Opening for writing and closing at once leaves a file of zero bytes.
    std::fclose(std::fopen(empty_file.c_str(), "wb"));
    // build expects both paths to open, so the failure has to come from DVDGetFileSet, with its
    // message.
    for (const std::string &path : {empty_dir, empty_file}) {
        SCOPED_TRACE(path);
        built_t built = build(path);
        EXPECT_FALSE(built.info);
        EXPECT_EQ(built.err, "Can't open VMG info.\n");
    }
}
