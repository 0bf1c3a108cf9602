/*
 * Runs discvault with -I -i on authored discs, given as an image or as a directory tree, and
 * checks exit status, standard output and standard error. The expected report is fixed text with
 * file sizes filled in from the built tree, so only the sizes may vary between builds. Tests that
 * need damaged or odd discs change a copy from copy_tree and leave the built disc alone. Byte
 * positions for such changes are worked out through libdvdread on the unchanged tree, before the
 * copy is patched.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "inventory_discs.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

// The size in bytes, as decimal text. fs::file_size throws when the file is missing, so an absent
// file ends the test with an exception instead of yielding a wrong row.
std::string size_of(const std::string &root, const std::string &name) {
    return std::to_string(fs::file_size(root + "/VIDEO_TS/" + name));
}

// One line of the file list: tab, name, tab, size, newline.
std::string row(const std::string &root, const std::string &name) {
    return "\t" + name + "\t" + size_of(root, name) + "\n";
}

// Blocks of the title VOBs of title set n, from the files of the tree.
std::uintmax_t title_vob_blocks(const std::string &root, int n) {
    // Counting starts at 1 because VTS_nn_0.VOB holds the menu, not title content. The parts of a
    // title set are numbered without gaps, so the first missing one ends the sum; with no parts
    // the result is 0.
    std::uintmax_t bytes = 0;
    for (int k = 1; k <= 9; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_%d.VOB", n, k);
        if (!fs::exists(root + name))
            break;
        bytes += fs::file_size(root + name);
    }
    return bytes / 2048;
}

// The two trailing spaces are part of the program's text, and the number follows them directly.
const std::string MAIN_LINE = "\tTitle set containing the main feature is  ";

// Parses the digits right after MAIN_LINE; atoi stops at the newline. The result -1 means the line
// is absent, which keeps it apart from 0, a value the report prints for a disc without title sets.
int main_title_set_of(const std::string &out) {
    const size_t at = out.find(MAIN_LINE);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + MAIN_LINE.size());
}

// The expected texts and offsets_of rely on the first case being the plan with three title sets,
// so reordering the cases breaks these tests.
const discs::disc_t &three() { return discs::build_disc(inventory_discs::cases()[0].plan); }

// The report of inventory-three: no video manager menu, title set 3 without a
// menu, title set 2 (the main feature) holding titles of 1 and 3 chapters.
std::string three_report(const std::string &root, const std::string &title_name) {
    // Compared as a whole, so spelling, tabs and blank lines must stay exactly as the program
    // prints them. Titles are numbered across the disc: title set 2 holds titles 2 and 3, and
    // title set 3 goes on with title 4. The maximum of 3 chapters is the larger of title 2's 1 and
    // title 3's 3.
    return "\n\n\nDVD-Video information of the DVD with tile " + title_name +
           "\n\n"
           "File Structure DVD\n"
           "VIDEO_TS/\n" +
           row(root, "VIDEO_TS.IFO") + row(root, "VIDEO_TS.BUP") + row(root, "VTS_01_0.IFO") +
           row(root, "VTS_01_0.VOB") + row(root, "VTS_01_1.VOB") + row(root, "VTS_01_0.BUP") +
           row(root, "VTS_02_0.IFO") + row(root, "VTS_02_0.VOB") + row(root, "VTS_02_1.VOB") +
           row(root, "VTS_02_0.BUP") + row(root, "VTS_03_0.IFO") + row(root, "VTS_03_1.VOB") +
           row(root, "VTS_03_0.BUP") +
           "\n\nMain feature:\n"
           "\tTitle set containing the main feature is  2\n"
           "\tThe aspect ratio of the main feature is 4:3\n"
           "\tThe main feature has 1 angle(s)\n"
           "\tThe main feature has 2 audio_track(s)\n"
           "\tThe main feature has 0 subpicture channel(s)\n"
           "\tThe main feature has a maximum of 3 chapter(s) in on of it's titles\n"
           "\tThe main feature has a maximum of 6 audio channel(s) in on of it's titles\n"
           "\n\nTitle Sets:"
           "\n\n\tTitle set 1\n"
           "\t\tThe aspect ratio of title set 1 is 16:9\n"
           "\t\tTitle set 1 has 1 angle(s)\n"
           "\t\tTitle set 1 has 1 audio_track(s)\n"
           "\t\tTitle set 1 has 1 subpicture channel(s)\n"
           "\n\t\tTitles included in title set 1 is/are\n"
           "\t\t\tTitle 1:\n"
           "\t\t\t\tTitle 1 has 2 chapter(s)\n"
           "\t\t\t\tTitle 1 has 2 audio channle(s)\n"
           "\n\n\tTitle set 2\n"
           "\t\tThe aspect ratio of title set 2 is 4:3\n"
           "\t\tTitle set 2 has 1 angle(s)\n"
           "\t\tTitle set 2 has 2 audio_track(s)\n"
           "\t\tTitle set 2 has 0 subpicture channel(s)\n"
           "\n\t\tTitles included in title set 2 is/are\n"
           "\t\t\tTitle 2:\n"
           "\t\t\t\tTitle 2 has 1 chapter(s)\n"
           "\t\t\t\tTitle 2 has 6 audio channle(s)\n"
           "\t\t\tTitle 3:\n"
           "\t\t\t\tTitle 3 has 3 chapter(s)\n"
           "\t\t\t\tTitle 3 has 6 audio channle(s)\n"
           "\n\n\tTitle set 3\n"
           "\t\tThe aspect ratio of title set 3 is 16:9\n"
           "\t\tTitle set 3 has 1 angle(s)\n"
           "\t\tTitle set 3 has 1 audio_track(s)\n"
           "\t\tTitle set 3 has 2 subpicture channel(s)\n"
           "\n\t\tTitles included in title set 3 is/are\n"
           "\t\t\tTitle 4:\n"
           "\t\t\t\tTitle 4 has 1 chapter(s)\n"
           "\t\t\t\tTitle 4 has 1 audio channle(s)\n";
}

// Byte offset in VIDEO_TS.IFO of a field of title set n's attributes, and of
// title i's entry in the title table.
struct vmg_offsets_t {
    // Index 0 belongs to title set 1.
    std::uint64_t attributes_bytes[3];
    // Start of the first entry; title i follows at 12 * (i - 1) bytes from here.
    std::uint64_t titles_bytes;
};

// Uses EXPECT and a plain return because ASSERT macros need a void function. On failure the
// offsets stay zero and the test is already marked as failed. The reader is declared before vmg,
// so it is destroyed after it.
vmg_offsets_t offsets_of(const std::string &path) {
    vmg_offsets_t offsets{};
    auto dvd = discs::open_disc(path);
    ifo_ptr vmg(dvd ? ifoOpen(dvd->reader.get(), 0) : nullptr);
    EXPECT_TRUE(vmg && vmg->vts_atrt && vmg->vts_atrt->nr_of_vtss == 3);
    if (!vmg || !vmg->vts_atrt || vmg->vts_atrt->nr_of_vtss != 3)
        return offsets;
    // The table's position is given in sectors, while the offsets inside it are bytes counted from
    // the table's start. With the table at sector 2 and an offset of 20, the attributes begin at 2
    // * 2048 + 20 = 4116.
    const std::uint64_t atrt = std::uint64_t{vmg->vmgi_mat->vts_atrt} * DVD_VIDEO_LB_LEN;
    for (int n = 0; n < 3; n++)
        offsets.attributes_bytes[n] = atrt + vmg->vts_atrt->vts_atrt_offsets[n];
    // The title table opens with an 8-byte header, and the entries follow it.
    offsets.titles_bytes = std::uint64_t{vmg->vmgi_mat->tt_srpt} * DVD_VIDEO_LB_LEN + 8;
    return offsets;
}

} // namespace

TEST(InventoryReport, ExactText) {
    const discs::disc_t &disc = three();
    const run_result_t image = run_discvault({"-I", "-i", disc.image});
    EXPECT_EQ(image.status, 0);
    EXPECT_EQ(image.err, "");
    // The sizes come from the tree, so this also requires the image to hold files of the same
    // sizes.
    EXPECT_EQ(image.out, three_report(disc.root, "INVENTORY"));

    // A tree has no raw volume to read the label from: the title stays empty.
    const run_result_t tree = run_discvault({"-I", "-i", disc.root});
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out, three_report(disc.root, ""));
}

// The heuristic end to end, on discs whose title VOB sizes are asserted so
// that a change of the authoring tools shows.
TEST(InventoryReport, MainFeatureOfAuthoredDiscs) {
    const run_result_t sample = run_discvault({"-I", "-i", discs::sample_disc().image});
    EXPECT_EQ(sample.status, 0);
    EXPECT_EQ(main_title_set_of(sample.out), 1) << "one title set";

    for (const inventory_discs::case_t &c : inventory_discs::cases()) {
        SCOPED_TRACE(c.plan.name);
        const discs::disc_t &disc = discs::build_disc(c.plan);
        std::uintmax_t a = 0, b = 0; // the largest and the second largest
        int largest = 0;
        for (int n = 1; n <= static_cast<int>(c.plan.title_sets.size()); n++) {
            const std::uintmax_t blocks = title_vob_blocks(disc.root, n);
            // Keeps the two largest sizes in one pass. For 100, 40, 70 blocks, a stays 100 while b
            // goes from 40 to 70. On a tie the earlier title set remains the largest and the equal
            // size becomes b.
            if (blocks > a) {
                b = a;
                a = blocks;
                largest = n;
            } else if (blocks > b) {
                b = blocks;
            }
        }
        EXPECT_EQ(largest, c.largest);
        // Similar means that the largest is less than one and a half times the second, in whole
        // numbers: 100 and 70 give 200 < 210 and are similar, 100 and 60 give 200 < 180 and are
        // not. With a single title set b is 0, so it is not similar.
        EXPECT_EQ(b <= a && 2 * a < 3 * b, c.similar) << a << " and " << b << " blocks";

        const run_result_t wide = run_discvault({"-I", "-i", disc.image});
        EXPECT_EQ(wide.status, 0);
        EXPECT_EQ(main_title_set_of(wide.out), c.main_title_set);
        // The option -a 0 can change the choice on the same image, so it has its own expected
        // title set.
        const run_result_t four_three = run_discvault({"-a", "0", "-I", "-i", disc.image});
        EXPECT_EQ(four_three.status, 0);
        EXPECT_EQ(main_title_set_of(four_three.out), c.main_title_set_43);
    }
}

// Codes 1 and 2 print as unknown; a title set that no title belongs to prints
// its heading and the empty list of titles.
TEST(InventoryReport, UnknownAspectAndTitleSetWithoutTitles) {
    const discs::disc_t &disc = three();
    // Read from the built disc and applied to the copy, which works because both hold the same
    // VIDEO_TS.IFO at this point.
    const vmg_offsets_t offsets = offsets_of(disc.root);
    const std::string root = discs::copy_tree(disc);
    const std::uint64_t aspect_byte =
        offsets.attributes_bytes[1] + offsetof(vts_attributes_t, vtstt_vobs_video_attr);
    // The current byte is read first so that the bits outside the aspect field survive the patch:
    // 0x40, for example, becomes 0x48, which is code 2.
    const auto video = static_cast<std::uint8_t>(
        read_file(root + "/VIDEO_TS/VIDEO_TS.IFO").at(static_cast<size_t>(aspect_byte)));
    // display_aspect_ratio is bits 3 and 2 of the video attributes' first byte.
    discs::patch_bytes(root, "VIDEO_TS.IFO", aspect_byte,
                       {static_cast<std::uint8_t>((video & ~0x0c) | (2 << 2))});
    // Skips three 12-byte entries to reach title 4 and moves it from title set 3 to title set 1,
    // leaving title set 3 without titles.
    discs::patch_bytes(root, "VIDEO_TS.IFO",
                       offsets.titles_bytes + 12 * 3 + offsetof(title_info_t, title_set_nr), {1});

    const run_result_t r = run_discvault({"-I", "-i", root});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\tTitle set containing the main feature is  2\n"
                         "\tThe aspect ratio of the main feature is unknown\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\t\tThe aspect ratio of title set 2 is unknown\n"), std::string::npos);
    // Title 4 now reports 2 audio channels instead of 1, since it takes them from title set 1. The
    // heading of title set 2 in the pattern proves that title 4 is the last one listed there.
    EXPECT_NE(r.out.find("\t\t\tTitle 4:\n\t\t\t\tTitle 4 has 1 chapter(s)\n"
                         "\t\t\t\tTitle 4 has 2 audio channle(s)\n\n\n\tTitle set 2\n"),
              std::string::npos);
    const std::string ending = "\n\n\tTitle set 3\n\n\t\tTitles included in title set 3 is/are\n";
    // Guards the subtraction below: with shorter output it would wrap around and substr would
    // throw.
    ASSERT_GE(r.out.size(), ending.size());
    EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending);
}

// Without title sets the report still prints, with main title set 0 and
// nothing after the title-set heading.
TEST(InventoryReport, NoTitleSets) {
    const std::string root = discs::copy_tree(three());
    // The VTS files remain in the tree, yet they must get no rows: the expected tail goes from
    // VIDEO_TS.BUP straight to the main feature.
    discs::patch_be16(root, "VIDEO_TS.IFO", 0x3e, 0);
    const run_result_t r = run_discvault({"-I", "-i", root});
    EXPECT_EQ(r.status, 0);
    const std::string tail = "\tVIDEO_TS.BUP\t" + size_of(root, "VIDEO_TS.BUP") +
                             "\n\n\nMain feature:\n"
                             "\tTitle set containing the main feature is  0\n"
                             "\n\nTitle Sets:";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// Nothing on standard output and status 255 when a report can't be made.
TEST(InventoryReport, NoReport) {
    const std::string empty_dir = make_temp_dir("empty");
    const std::string empty_file = make_temp_dir("file") + "/empty.iso";
    std::fclose(std::fopen(empty_file.c_str(), "wb"));
    const std::string no_video = make_temp_dir("data") + "/root";
    fs::create_directories(no_video + "/DATA");
    std::fclose(std::fopen((no_video + "/DATA/README.TXT").c_str(), "wb"));
    const std::string no_video_image = discs::make_image(no_video, "DATA");

    // An empty directory, a file of zero bytes, and an image with files but no VIDEO_TS directory
    // must all fail alike.
    for (const std::string &path : {empty_dir, empty_file, no_video_image}) {
        SCOPED_TRACE(path);
        const run_result_t r = run_discvault({"-I", "-i", path});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        const std::string last = "Can't open VMG info.\nGuess work of main feature film faild\n";
        ASSERT_GE(r.err.size(), last.size());
        // Only the end of standard error is compared, so other messages may come before it.
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
    }

    // The title inventory is made, the file inventory is not: no line of its own.
    const std::string root = discs::copy_tree(three());
    // Removes one backup file that the file list needs, while the IFO files that describe the
    // titles stay.
    discs::remove_file(root, "VTS_02_0.BUP");
    const run_result_t r = run_discvault({"-I", "-i", root});
    EXPECT_EQ(r.status, 255);
    // The title inventory succeeded, yet nothing may be printed, so output must wait until both
    // inventories are complete.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Guess work"), std::string::npos);
}
