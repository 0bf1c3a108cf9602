// Title and chapter backups (-t X, -s/-e) of authored discs, against the
// blocks that title_blocks works out from the IFO bytes and the disc's VOBs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "files.h"
#include "handles.h"
#include "lines.h"
#include "run.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace {

using discs::mixed_disc;
using title_blocks::BLOCK;
using title_blocks::cell_list;
using title_blocks::expect_backup;
using title_blocks::expected_files;
using title_blocks::range_cells;
using title_blocks::sorted_and_trimmed;
using title_blocks::tables_of;
using title_blocks::title_vob_blocks;
using title_blocks::vmg_title_at;
using title_blocks::vts_tables_t;

// What one run of the program said, and where its files would lie. The path is worked out from the
// options and not looked up, so after a failed run video_ts may name a directory that was never
// made.
struct backup_t {
    run_result_t run;
    std::string video_ts;
};

// Runs discvault with args on a tree into a fresh target, title name NAME.
backup_t back_up(const std::string &root, std::vector<std::string> args,
                 const std::string &binary = "", const std::vector<std::string> &env = {}) {
    // Each call gets a target of its own, so the files of one table row can't pass for those of
    // the next. It is removed when the test ends, or kept when the test failed.
    const std::string target = make_temp_dir("titles");
    // args is a copy, so adding to it leaves the caller's case table as it was. The pointers from
    // c_str() need to live only through this loop, as push_back makes a std::string of each.
    for (const char *more : {"-i", root.c_str(), "-n", "NAME", "-o", target.c_str()}) {
        args.push_back(more);
    }
    // The -n value names the directory between the target and VIDEO_TS, so the path is the same
    // for every disc, whatever its volume label.
    return {run_discvault(args, binary, env), target + "/NAME/VIDEO_TS"};
}

// The same damage in an IFO and its backup, so libdvdread finds it whichever
// of the two it reads. base names the pair: "VTS_01_0", "VIDEO_TS".
void patch_ifo(const std::string &root, const std::string &base, std::size_t at, int width,
               std::uint32_t value) {
    for (const char *suffix : {".IFO", ".BUP"}) {
        const std::string name = base + suffix;
        // Widths 1 and 2 are written as such, and any other width as four bytes. The casts keep
        // the low bits only, so value has to fit: 1025 fits width 2 (bytes 04 01), but in width 1
        // would become 1.
        if (width == 1) {
            discs::patch_bytes(root, name, at, {static_cast<std::uint8_t>(value)});
        } else if (width == 2) {
            discs::patch_be16(root, name, at, static_cast<std::uint16_t>(value));
        } else {
            discs::patch_be32(root, name, at, value);
        }
    }
}

// Overwrites the first and last sector of one cell of title set 1; pgcn and cell count from 1, and
// both sectors belong to the cell. The offsets come from tables: for cell 3 they are 24 * 2 + 8 =
// 56 and 56 + 12 = 68 bytes after cells_at. Fields are replaced in place and nothing moves, so
// tables read from the unpatched disc serve for a copy of it and for any number of patches in a
// row.
void patch_cell(const std::string &root, const vts_tables_t &tables, int pgcn, int cell,
                std::pair<int, int> sectors) {
    patch_ifo(root, "VTS_01_0", tables.first_sector_at(pgcn, cell), 4,
              static_cast<std::uint32_t>(sectors.first));
    patch_ifo(root, "VTS_01_0", tables.last_sector_at(pgcn, cell), 4,
              static_cast<std::uint32_t>(sectors.second));
}

// libdvdread's parse of a chain's cells and of a title's chapters, to show
// that a patched table reads as the test means it.
struct library_view_t {
    cell_list cells;
    std::vector<std::pair<int, int>> chapters; // pgcn, pgn
};

// Opens the IFO of title_set with libdvdread and copies out the cells of chain pgcn and the
// chapters of title vts_title, both counted from 1. When the IFO doesn't parse or a number is
// above what it lists, a failure is recorded and an empty view returned, so the caller's
// comparison with a filled list fails too.
library_view_t library_view(const std::string &root, int title_set, int pgcn, int vts_title) {
    library_view_t view;
    disc_ptr dvd = discs::open_disc(root);
    // Declared after dvd, so it is destroyed before the reader it was opened from. Without a disc
    // it stays null, which the next check catches.
    ifo_ptr ifo(dvd ? ifoOpen(dvd->reader.get(), title_set) : nullptr);
    // The order matters: each pointer is tested before the count behind it is read, and both
    // counts are checked before they bound an index below.
    if (!ifo || !ifo->vts_pgcit || pgcn > ifo->vts_pgcit->nr_of_pgci_srp || !ifo->vts_ptt_srpt ||
        vts_title > ifo->vts_ptt_srpt->nr_of_srpts) {
        ADD_FAILURE() << "libdvdread does not parse " << root;
        return view;
    }
    const pgc_t *pgc = ifo->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    // A chain entry without a pgc gives no cells rather than a crash; the caller sees the empty
    // list.
    for (int k = 0; pgc != nullptr && k < pgc->nr_of_cells; ++k) {
        view.cells.emplace_back(static_cast<int>(pgc->cell_playback[k].first_sector),
                                static_cast<int>(pgc->cell_playback[k].last_sector));
    }
    const ttu_t &title = ifo->vts_ptt_srpt->title[vts_title - 1];
    for (int c = 0; c < title.nr_of_ptts; ++c) {
        // The braces make an int of each field first, since emplace_back takes references and
        // libdvdread's table structs are packed.
        view.chapters.emplace_back(int{title.ptt[c].pgcn}, int{title.ptt[c].pgn});
    }
    return view;
}

// The same pairs as library_view_t::chapters, but from the tests' own reading of the IFO, so one
// expected list can be held against both parsers. at() throws for a title the table lacks, which
// fails the test.
std::vector<std::pair<int, int>> chapters_of(const vts_tables_t &tables, int vts_title) {
    std::vector<std::pair<int, int>> chapters;
    for (const auto &chapter : tables.titles.at(static_cast<std::size_t>(vts_title - 1))) {
        chapters.emplace_back(chapter.pgcn, chapter.pgn);
    }
    return chapters;
}

// Title 1 of the sample covers its title set's only VOB, and title 3 of the mixed disc does so in
// title set 2, so the backup must equal the disc's file byte for byte. This needs no help from
// expected_files, which the later tests lean on.
TEST(TitlesE2E, WholeTitleIsTheDiscVob) {
    const discs::disc_t &sample = discs::sample_disc();
    // The image run gives no -n and still has to land in SAMPLE; the run on the directory tree is
    // given that name, so both are checked at the same path.
    for (const bool image : {true, false}) {
        const std::string target = make_temp_dir("titles");
        const run_result_t r =
            image ? run_discvault({"-t", "1", "-i", sample.image, "-o", target})
                  : run_discvault({"-t", "1", "-i", sample.root, "-n", "SAMPLE", "-o", target});
        const std::string video_ts = target + "/SAMPLE/VIDEO_TS";
        EXPECT_EQ(r.status, 0) << image;
        EXPECT_EQ(r.err, "") << image;
        EXPECT_EQ(r.out, "") << image;
        EXPECT_EQ(list_files(video_ts), std::vector<std::string>{"VTS_01_1.VOB"}) << image;
        EXPECT_TRUE(same_file(video_ts + "/VTS_01_1.VOB", sample.video_ts() + "/VTS_01_1.VOB"))
            << image;
    }

    const discs::disc_t &mixed = mixed_disc();
    const backup_t third = back_up(mixed.root, {"-t", "3"});
    EXPECT_EQ(third.run.status, 0);
    EXPECT_EQ(list_files(third.video_ts), std::vector<std::string>{"VTS_02_1.VOB"});
    EXPECT_TRUE(same_file(third.video_ts + "/VTS_02_1.VOB", mixed.video_ts() + "/VTS_02_1.VOB"));
}

// Each row gives the options as typed and, apart from them, the title set, the title's number
// within it and the range they should come to. Disc title 3 of the mixed disc, for instance, is
// title 1 of title set 2. The expected blocks are then worked out from the disc's own tables.
TEST(TitlesE2E, ChapterRangesHoldExactlyTheirBlocks) {
    const discs::disc_t &sample = discs::sample_disc();
    const discs::disc_t &mixed = mixed_disc();
    // Printed once for each chapter number that is cut down, with the same words for start and
    // end. So -s 20 -e 40 on three chapters becomes 3 to 3 and gives the line twice, and -s 2
    // without -e gives it once, as the end left open is cut down too.
    const std::string clamp = "Turncated the end_chapter only 3 chapters in 1 title\n";
    const std::string choice =
        "No title specified for chapter extraction, will try to figure out main feature title\n";
    struct range_case_t {
        const char *name;
        const discs::disc_t *disc;
        std::vector<std::string> args;
        int title_set;
        int vts_title;
        int start, end; // the range backed up, after clamping
        std::string err;
    };
    const range_case_t cases[] = {
        {"middle chapter", &sample, {"-t", "1", "-s", "2", "-e", "2"}, 1, 1, 2, 2, ""},
        {"first two", &sample, {"-t", "1", "-e", "2"}, 1, 1, 1, 2, ""},
        {"end clamped", &sample, {"-t", "1", "-s", "2", "-e", "40"}, 1, 1, 2, 3, clamp},
        {"both clamped", &sample, {"-t", "1", "-s", "20", "-e", "40"}, 1, 1, 3, 3, clamp + clamp},
        {"title chosen from the main feature", &sample, {"-s", "2"}, 1, 1, 2, 3, choice + clamp},
        {"second title of a title set", &mixed, {"-t", "2"}, 1, 2, 1, 1, ""},
        {"first chapter of a title set's first title",
         &mixed,
         {"-t", "1", "-e", "1"},
         1,
         1,
         1,
         1,
         ""},
        {"second title set", &mixed, {"-t", "3", "-s", "2", "-e", "2"}, 2, 1, 2, 2, ""},
    };
    // The checks are EXPECTs named by row, so one bad row doesn't hide the others.
    for (const range_case_t &c : cases) {
        const backup_t b = back_up(c.disc->root, c.args);
        EXPECT_EQ(b.run.status, 0) << c.name;
        EXPECT_EQ(b.run.err, c.err) << c.name;
        const cell_list cells =
            range_cells(tables_of(c.disc->root, c.title_set), c.vts_title, c.start, c.end);
        expect_backup(b.video_ts,
                      expected_files(c.disc->root, c.title_set, sorted_and_trimmed(cells)), c.name);
    }
}

// Cell sectors count through the title VOBs as one run of blocks, so cutting a VOB in two changes
// neither the IFO nor the sector numbers. The cells read from the uncut sample therefore hold for
// each split copy, and only the files the blocks belong to differ.
TEST(TitlesE2E, CellsAcrossVobBoundaries) {
    const discs::disc_t &sample = discs::sample_disc();
    const cell_list cells = tables_of(sample.root, 1).chains.at(0).cells;
    ASSERT_EQ(cells.size(), 3u);
    const int second = cells[1].first; // cell 2's first sector
    const int third = cells[2].first;
    struct split_case_t {
        const char *name;
        std::vector<int> splits; // block numbers of the title-VOB run where a new VOB begins
    };
    // A split at block n makes n - 1 the last block of the earlier VOB. With {third} cell 3 opens
    // the second VOB; with {third + 1} its first block is still in the first VOB and the rest in
    // the second.
    const split_case_t cases[] = {
        {"cell 2 runs past its VOB, cell 3 starts in the second", {second + 10}},
        {"cell 2 ends on its VOB's last block", {third}},
        {"cell 3 runs one block on", {third + 1}},
        {"cell 2 starts a VOB", {second}},
        {"the rest of cell 2 spans two VOBs", {second + 10, second + 20}},
    };
    for (const split_case_t &c : cases) {
        const std::string root = discs::copy_tree(sample);
        for (std::size_t i = 0; i < c.splits.size(); ++i) {
            // split_vob wants a count within the VOB being cut, while splits holds positions in
            // the whole run. For {second + 10, second + 20} VOB 1 is cut after second + 10 blocks,
            // then VOB 2 after 10, and VOB 3 takes the rest. The splits must therefore be in
            // rising order.
            const int vob_start = i == 0 ? 0 : c.splits[i - 1];
            discs::split_vob(root, 1, static_cast<int>(i) + 1,
                             static_cast<std::uint64_t>(c.splits[i] - vob_start));
        }
        // The sample has one cell to a chapter, so chapters start to end are the cells at indexes
        // start - 1 up to, but without, end: 2 to 2 takes index 1 alone. They are in disc order
        // already and go to expected_files unsorted.
        for (const auto &[start, end] : {std::pair{1, 3}, std::pair{3, 3}, std::pair{2, 2}}) {
            const std::string what = std::string(c.name) + ", chapters " + std::to_string(start) +
                                     " to " + std::to_string(end);
            const backup_t b =
                back_up(root, {"-t", "1", "-s", std::to_string(start), "-e", std::to_string(end)});
            EXPECT_EQ(b.run.status, 0) << what;
            EXPECT_EQ(b.run.err, "") << what;
            expect_backup(
                b.video_ts,
                expected_files(root, 1, cell_list(cells.begin() + start - 1, cells.begin() + end)),
                what);
        }
    }
}

// The VOBs stay as they are and only the cell table changes, so the backup shows what the program
// makes of cells that are out of order, repeated or overlapping.
TEST(TitlesE2E, PatchedCellTablesReachTheWriterSortedAndTrimmed) {
    const discs::disc_t &sample = discs::sample_disc();
    const vts_tables_t tables = tables_of(sample.root, 1);
    const cell_list cells = tables.chains.at(0).cells; // A, B, C in disc order
    ASSERT_EQ(cells.size(), 3u);
    const auto [a, b, c] = std::tuple{cells[0], cells[1], cells[2]};
    struct patched_case_t {
        const char *name;
        cell_list table; // the chain's three cells after the patch
    };
    // The first row lists C before A, with a cell between them that starts inside A and runs past
    // C's first sector. In the second row no cell names B's blocks, so the backup must lack them.
    const patched_case_t cases[] = {
        {"out of order and overlapping", {c, {a.first + 10, c.first + 10}, a}},
        {"a duplicate", {a, a, c}},
        {"a cell inside another keeps only its head",
         {{a.first, b.second}, {b.first, b.first + 5}, c}},
    };
    for (const patched_case_t &p : cases) {
        const std::string root = discs::copy_tree(sample);
        for (int k = 1; k <= 3; ++k) {
            patch_cell(root, tables, 1, k, p.table[static_cast<std::size_t>(k - 1)]);
        }
        // Both parsers must read the patched table as meant before the program is run; otherwise a
        // patch at a wrong offset would look like a wrong backup. An ASSERT here ends the whole
        // test, not just the row.
        ASSERT_EQ(tables_of(root, 1).chains.at(0).cells, p.table) << p.name;
        ASSERT_EQ(library_view(root, 1, 1, 1).cells, p.table) << p.name;
        const backup_t backup = back_up(root, {"-t", "1"});
        EXPECT_EQ(backup.run.status, 0) << p.name;
        EXPECT_EQ(backup.run.err, "") << p.name;
        expect_backup(backup.video_ts, expected_files(root, 1, sorted_and_trimmed(p.table)),
                      p.name);
    }
}

TEST(TitlesE2E, TitleOverSeveralProgramChainsKeepsEveryChain) {
    // Title 1 of title set 1 gets its chapter 2 moved to chain 2 (the chain of
    // title 2), and the two chains are given cells of their own: chain 1 the
    // blocks up to m, chain 2 the blocks after m, split once more at n.
    const discs::disc_t &mixed = mixed_disc();
    const vts_tables_t tables = tables_of(mixed.root, 1);
    // The patches below overwrite existing entries and can't add any, so the disc must bring two
    // chains of two cells each.
    ASSERT_EQ(tables.chains.size(), 2u);
    ASSERT_EQ(tables.chains[0].cells.size(), 2u);
    ASSERT_EQ(tables.chains[1].cells.size(), 2u);
    // Sectors count from 0, so the last one is the block count less one.
    const int end = title_vob_blocks(mixed.root, 1) - 1;
    // If chain 1's second cell started at sector 100 of 300 blocks, m would be 110 and n 130:
    // chain 1 ends with 100 to 110, and chain 2 holds 111 to 130 and 131 to 299. No block is in
    // two cells.
    const int m = tables.chains[0].cells[1].first + 10;
    const int n = m + 20;
    const std::string root = discs::copy_tree(mixed);
    // Chapter 2 of title 1 now points to chain 2, and the line after sets its program to 1; the
    // program number lies two bytes after the chain number.
    patch_ifo(root, "VTS_01_0", tables.titles.at(0).at(1).at, 2, 2);
    patch_ifo(root, "VTS_01_0", tables.titles.at(0).at(1).at + 2, 2, 1);
    patch_cell(root, tables, 1, 2, {tables.chains[0].cells[1].first, m});
    patch_cell(root, tables, 2, 1, {m + 1, n});
    patch_cell(root, tables, 2, 2, {n + 1, end});
    const cell_list chain_1 = {tables.chains[0].cells[0], {tables.chains[0].cells[1].first, m}};
    const cell_list chain_2 = {{m + 1, n}, {n + 1, end}};
    // The chapters must lead to both chains, and each chain must hold its new cells, for the
    // libdvdread parse and for the tests' own. Without this, a title still lying in one chain
    // could pass for a kept second chain.
    ASSERT_EQ(library_view(root, 1, 1, 1).chapters,
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    ASSERT_EQ(library_view(root, 1, 1, 1).cells, chain_1);
    ASSERT_EQ(library_view(root, 1, 2, 1).cells, chain_2);
    ASSERT_EQ(chapters_of(tables_of(root, 1), 1),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));

    struct chain_case_t {
        const char *name;
        std::vector<std::string> args;
        cell_list cells;
    };
    // The cells of chain 1 followed by those of chain 2 are in disc order and don't overlap, so
    // the rows need no sorting or trimming.
    cell_list both = chain_1;
    both.insert(both.end(), chain_2.begin(), chain_2.end());
    // Chapter 1 has no next chapter in its own chain to stop at, so it takes the chain to its last
    // cell, m included.
    const chain_case_t cases[] = {
        {"whole title", {"-t", "1"}, both},
        {"chapter 1 runs to its chain's last cell", {"-t", "1", "-s", "1", "-e", "1"}, chain_1},
        {"chapter 2 alone", {"-t", "1", "-s", "2", "-e", "2"}, chain_2},
    };
    for (const chain_case_t &c : cases) {
        const backup_t backup = back_up(root, c.args);
        EXPECT_EQ(backup.run.status, 0) << c.name;
        EXPECT_EQ(backup.run.err, "") << c.name;
        expect_backup(backup.video_ts, expected_files(root, 1, c.cells), c.name);
    }
    // Together the four cells cover the title set's whole VOB, so the title must come out
    // identical to the disc's file, a check that doesn't depend on expected_files.
    const backup_t whole = back_up(root, {"-t", "1"});
    EXPECT_TRUE(same_file(whole.video_ts + "/VTS_01_1.VOB", root + "/VIDEO_TS/VTS_01_1.VOB"));
}

TEST(TitlesE2E, OpenCasesFailTheMode) {
    const discs::disc_t &sample = discs::sample_disc();
    const vts_tables_t t = tables_of(sample.root, 1);
    // Offset of the title's entry in VIDEO_TS.IFO: the rows patch its chapter count at +2 and its
    // number within the title set at +7.
    const std::size_t title_1 = vmg_title_at(sample.root, 1);
    const int blocks = title_vob_blocks(sample.root, 1);
    // Cell 3, the last of the chain; the rows on bad sectors patch this one.
    const std::pair<int, int> c = t.chains.at(0).cells.at(2);
    const std::string choice =
        "No title specified for chapter extraction, will try to figure out main feature title\n";
    const std::string title_failed = "Mirror of title  1 faild\n";
    using patch_fn = std::function<void(const std::string &)>;
    struct open_case_t {
        const char *name;
        patch_fn patch;
        std::vector<std::string> args;
        std::string err; // after libdvdread's tree line
    };
    // Each patch breaks one link on the way from title to chapter, chain, program, cell and
    // sector, and the message must name that link. In "end cell below the start cell" chapter 1 is
    // moved to program 3, so it starts at cell 3, while chapter 2 still starts at cell 2, which
    // puts the end at cell 1. Where no title could be chosen, the last line says title 0.
    const open_case_t cases[] = {
        {"title above the disc's titles",
         nullptr,
         {"-t", "2"},
         "Title 2 is not on the DVD, which has 1 title\nMirror of title  2 faild\n"},
        {"chapters of a title above the disc's titles",
         nullptr,
         {"-t", "2", "-s", "1", "-e", "2"},
         "Title 2 is not on the DVD, which has 1 title\n"
         "Mirror of chapters 1 to 2 in title 2 faild\n"},
        {"title with 0 chapters",
         [&](const std::string &root) { patch_ifo(root, "VIDEO_TS", title_1 + 2, 2, 0); },
         {"-t", "1"},
         "Title 1 has no chapters\n" + title_failed},
        {"no title in the main title set",
         [&](const std::string &root) { patch_ifo(root, "VIDEO_TS", title_1 + 2, 2, 0); },
         {"-e", "2"},
         choice + "No title of the main title set 1 has chapters\n"
                  "Mirror of chapters 1 to 2 in title 0 faild\n"},
        {"video manager that can't be opened, said once",
         [&](const std::string &root) {
             // Both files are overwritten, since libdvdread turns to the .BUP when the .IFO can't
             // be used.
             for (const char *name : {"/VIDEO_TS/VIDEO_TS.IFO", "/VIDEO_TS/VIDEO_TS.BUP"})
                 write_file(root + name, std::string(4096, '\0'));
         },
         {"-s", "1", "-e", "2"},
         "Can't open VMG info.\nFaild to obtain titles information\n"
         "Mirror of chapters 1 to 2 in title 0 faild\n"},
        {"title past the title set's chapter table",
         [&](const std::string &root) { patch_ifo(root, "VIDEO_TS", title_1 + 7, 1, 2); },
         {"-t", "1"},
         "Title 2 of the title set is missing from its chapter table, which lists 1\n" +
             title_failed},
        {"chapter past nr_of_ptts",
         [&](const std::string &root) { patch_ifo(root, "VIDEO_TS", title_1 + 2, 2, 4); },
         {"-t", "1"},
         "Chapter 4 is missing from the title set's chapter table, which lists 3\n" + title_failed},
        {"chain past nr_of_pgci_srp",
         [&](const std::string &root) { patch_ifo(root, "VTS_01_0", t.titles[0][0].at, 2, 1025); },
         {"-t", "1"},
         "Chapter 1 points to program chain 1025, but the title set has 1 chains\n" + title_failed},
        {"program past nr_of_programs",
         [&](const std::string &root) { patch_ifo(root, "VTS_01_0", t.titles[0][1].at + 2, 2, 9); },
         {"-t", "1", "-s", "2", "-e", "3"},
         "Chapter 2 points to program 9 of program chain 1, which has 3 programs\n"
         "Mirror of chapters 2 to 3 in title 1 faild\n"},
        {"cell past nr_of_cells",
         [&](const std::string &root) {
             // The program map has one byte for each program, its first cell, so +2 is the entry
             // of program 3.
             patch_ifo(root, "VTS_01_0", t.chains[0].program_map_at + 2, 1, 9);
         },
         {"-t", "1", "-s", "3", "-e", "3"},
         "Program 3 of program chain 1 starts at cell 9, but the chain has 3 cells\n"
         "Mirror of chapters 3 to 3 in title 1 faild\n"},
        {"end cell below the start cell",
         [&](const std::string &root) { patch_ifo(root, "VTS_01_0", t.titles[0][0].at + 2, 2, 3); },
         {"-t", "1", "-s", "1", "-e", "1"},
         "Chapters 1 to 1 end at cell 1 of program chain 1, before their first cell 3\n"
         "Mirror of chapters 1 to 1 in title 1 faild\n"},
        {"cell ending before it starts",
         [&](const std::string &root) {
             // A last sector one below the first makes a length of last - first + 1 = 0 blocks,
             // the nearest case to a valid one-block cell.
             patch_cell(root, t, 1, 3, {c.first, c.first - 1});
         },
         {"-t", "1"},
         "Cell 3 of program chain 1 has sectors " + std::to_string(c.first) + " to " +
             std::to_string(c.first - 1) + ", no run of blocks\n" + title_failed},
        {"first sector in no title VOB",
         [&](const std::string &root) {
             // blocks is a count, so blocks - 1 is the last sector there is and this cell starts
             // on the first one outside.
             patch_cell(root, t, 1, 3, {blocks, blocks + 5});
         },
         {"-t", "1"},
         "The cell starting at sector " + std::to_string(blocks) +
             " lies outside the title VOBs of title set 1\n" + title_failed},
        {"last sector past the title VOBs",
         [&](const std::string &root) {
             // Here the start is good and the end is a single block too far.
             patch_cell(root, t, 1, 3, {c.first, blocks});
         },
         {"-t", "1"},
         "The cell ending at sector " + std::to_string(blocks) +
             " runs past the title VOBs of title set 1\n" + title_failed},
    };
    for (const open_case_t &o : cases) {
        // Only a patched row pays for a copy. The sample tree is shared with other tests and must
        // not be changed.
        std::string root = sample.root;
        if (o.patch) {
            root = discs::copy_tree(sample);
            o.patch(root);
        }
        const backup_t backup = back_up(root, o.args);
        // 255 is what a shell shows for exit(-1).
        EXPECT_EQ(backup.run.status, 255) << o.name;
        EXPECT_EQ(backup.run.err, o.err) << o.name;
    }
}

TEST(TitlesE2E, FailedRunsKeepTheEarlierCells) {
    const discs::disc_t &sample = discs::sample_disc();
    const cell_list cells = tables_of(sample.root, 1).chains.at(0).cells;
    const int blocks = title_vob_blocks(sample.root, 1);

    // A block of cell 2 that can't be read: cell 1 stays written.
    const backup_t unread =
        back_up(sample.root, {"-t", "1"}, DISCVAULT_FAULT_BIN,
                {"DISCVAULT_FAIL_BLOCK=" + std::to_string(cells.at(1).first + 20),
                 "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(blocks)});
    EXPECT_EQ(unread.run.status, 255);
    // The message counts bytes within the VOB file. That equals sector * 2048 here because the
    // sample's title blocks start at byte 0 of VTS_01_1.VOB: sector 120, for example, would be
    // byte 245760.
    EXPECT_EQ(unread.run.err, "Error reading TITLE VOB\nMirror of title  1 faild\n" +
                                  sample.video_ts() + "/VTS_01_1.VOB: read error at byte " +
                                  std::to_string((cells.at(1).first + 20) * 2048) + ": " +
                                  std::strerror(EIO) +
                                  "\nrun again with --rescue to read past unreadable blocks\n");
    // Cell 1 alone is expected: the 20 blocks of cell 2 ahead of the unreadable one must not be in
    // the target either.
    expect_backup(unread.video_ts, expected_files(sample.root, 1, {cells.at(0)}), "unread block");

    // A target VOB that can't be created.
    const std::string target = make_temp_dir("titles");
    // back_up makes its target itself, so this run is put together by hand to have something in
    // the way beforehand.
    const std::string video_ts = target + "/NAME/VIDEO_TS";
    // A directory under the VOB's name makes opening it for writing fail even for root, whom
    // permission bits wouldn't stop. The call makes the NAME and VIDEO_TS levels on the way.
    std::filesystem::create_directories(video_ts + "/VTS_01_1.VOB");
    const run_result_t blocked =
        run_discvault({"-t", "1", "-i", sample.root, "-n", "NAME", "-o", target});
    EXPECT_EQ(blocked.status, 255);
    // The failure comes before any block is written, hence byte 0.
    EXPECT_EQ(blocked.err, "Error creating " + video_ts +
                               "/VTS_01_1.VOB\nIs a directory\nMirror of title  1 faild\n" +
                               video_ts + "/VTS_01_1.VOB: write error at byte 0: Is a directory\n");
}

} // namespace
