/*
 * Checks two readers of a title set's tables: one turns a range of chapters into the sectors of
 * its cells, the other gives the playing time and cells of each chapter. Both follow the same
 * path, from chapter to program chain and program, from program to its first cell, and from there
 * to the cell before the next chapter. The tests add titles and chains to a fixture, link it, and
 * then alter single entries to play a damaged disc. Damage must give an error or an unknown result
 * with no cells or chapters, instead of an index past a table.
 */
#include <cstddef>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include <dvdread/ifo_types.h>

#include "inventory/chapter_cells.h"
#include "inventory/playback_times.h"

namespace {

using cell_list = std::vector<std::pair<int, int>>; // first and last sector of each cell

// A title set's chapter table and program chains, built in memory the way
// libdvdread lays them out after ifoOpen.
struct vts_fixture_t {
    // One program chain: pgc is what the code under test sees, and its pointers lead into the two
    // vectors once link() has run.
    struct chain_t {
        std::vector<uint8_t> program_map;
        std::vector<cell_playback_t> cells;
        pgc_t pgc{};
    };
    // Deques here and for the chains, since growing one at its end doesn't move the elements
    // already in it.
    std::deque<std::vector<ptt_info_t>> chapter_tables; // per title of the set
    std::vector<ttu_t> titles;
    vts_ptt_srpt_t ptt_srpt{};
    std::deque<chain_t> chains;
    std::vector<pgci_srp_t> srps;
    pgcit_t pgcit{};
    ifo_handle_t ifo{};

    vts_fixture_t() = default;
    vts_fixture_t(const vts_fixture_t &) = delete; // the tables point into each other

    // Adds a title whose chapters are pairs of program chain number and program number, both
    // counted from 1.
    void title(const std::vector<std::pair<int, int>> &pgcn_pgn) {
        std::vector<ptt_info_t> &table = chapter_tables.emplace_back();
        for (const auto &[pgcn, pgn] : pgcn_pgn) {
            table.push_back(ptt_info_t{static_cast<uint16_t>(pgcn), static_cast<uint16_t>(pgn)});
        }
    }
    // Adds a chain. program_map gives the first cell of each program, counted from 1, so a program
    // runs up to the cell before the next entry.
    void chain(const std::vector<int> &program_map, const cell_list &cells) {
        chain_t &c = chains.emplace_back();
        for (int cell : program_map) {
            c.program_map.push_back(static_cast<uint8_t>(cell));
        }
        for (const auto &[first, last] : cells) {
            // Fields that aren't set stay zero, the playback time among them.
            cell_playback_t playback{};
            playback.first_sector = static_cast<uint32_t>(first);
            playback.last_sector = static_cast<uint32_t>(last);
            c.cells.push_back(playback);
        }
    }
    // Points every table at its entries; alterations come after.
    void link() {
        // Cleared first, so that a second call doesn't list the tables twice.
        titles.clear();
        for (std::vector<ptt_info_t> &table : chapter_tables) {
            ttu_t ttu{};
            ttu.nr_of_ptts = static_cast<uint16_t>(table.size());
            ttu.ptt = table.data();
            titles.push_back(ttu);
        }
        ptt_srpt.nr_of_srpts = static_cast<uint16_t>(titles.size());
        ptt_srpt.title = titles.data();
        srps.clear();
        // By reference: srp.pgc must point at the chain in the deque, where tests alter it later,
        // not at a copy that ends with the loop.
        for (chain_t &c : chains) {
            // The counts are written apart from the vectors' own sizes, so a test can make a table
            // claim fewer entries than it has. One byte holds at most 255 programs or cells.
            c.pgc.nr_of_programs = static_cast<uint8_t>(c.program_map.size());
            c.pgc.nr_of_cells = static_cast<uint8_t>(c.cells.size());
            c.pgc.program_map = c.program_map.data();
            c.pgc.cell_playback = c.cells.data();
            pgci_srp_t srp{};
            srp.pgc = &c.pgc;
            srps.push_back(srp);
        }
        pgcit.nr_of_pgci_srp = static_cast<uint16_t>(srps.size());
        pgcit.pgci_srp = srps.data();
        // Only these two tables are set; the other pointers of the handle stay null.
        ifo.vts_ptt_srpt = &ptt_srpt;
        ifo.vts_pgcit = &pgcit;
    }
};

cell_list blocks_of_cells(int count) {
    cell_list cells;
    for (int k = 1; k <= count; ++k) {
        cells.emplace_back(100 * k, 100 * k + 99);
    }
    return cells;
}

// Cell k gets sectors 100k to 100k + 99, so a sector in a failed comparison tells which cell it
// came from: 1100 is the first block of cell 11.
cell_list cells_from(int first_cell, int last_cell) {
    cell_list cells;
    for (int k = first_cell; k <= last_cell; ++k) {
        cells.emplace_back(100 * k, 100 * k + 99);
    }
    return cells;
}

// Title 1: 12 chapters, one per program of chain 1, whose 12 programs begin
// at cells 1 2 3 4 6 8 10 11 13 15 17 19 of its 20 cells; cell k holds blocks
// 100k to 100k + 99.
void twelve_chapters(vts_fixture_t &vts) {
    std::vector<std::pair<int, int>> chapters;
    for (int pgn = 1; pgn <= 12; ++pgn) {
        chapters.emplace_back(1, pgn);
    }
    vts.title(chapters);
    // Programs and cells part at program 5, which starts at cell 6. From there on, code that
    // mistook a program number for a cell number would give wrong sectors.
    vts.chain({1, 2, 3, 4, 6, 8, 10, 11, 13, 15, 17, 19}, blocks_of_cells(20));
    vts.link();
}

// Pairs the two parallel vectors. at() throws when there are fewer ends than starts, where an
// index would read past the vector.
cell_list as_list(const chapter_cells_t &cells) {
    cell_list list;
    for (std::size_t i = 0; i < cells.cell_start_sector.size(); ++i) {
        list.emplace_back(cells.cell_start_sector[i], cells.cell_end_sector.at(i));
    }
    return list;
}

struct range_case_t {
    const char *name;
    int start_chapter;
    int end_chapter;
    cell_list expected;
};

// Each case's range of title 1 (of title_chapters chapters) maps to its cells.
template <std::size_t N>
void expect_ranges(vts_fixture_t &vts, int title_chapters, const range_case_t (&cases)[N]) {
    for (const range_case_t &c : cases) {
        const chapter_cells_t cells =
            DVDGetChapterCells(&vts.ifo, 1, title_chapters, c.start_chapter, c.end_chapter);
        EXPECT_EQ(cells.error, "") << c.name;
        EXPECT_EQ(as_list(cells), c.expected) << c.name;
    }
}

// A range ends at the cell before the first cell of the chapter after it. Chapter 5 is program 5,
// at cell 6, and chapter 6 starts at cell 8, so chapter 5 alone is cells 6 and 7. For chapters 4
// to 6 it is chapter 7, at cell 10, that sets the end at cell 9. The last chapter has none after
// it and runs to the chain's last cell.
TEST(ChapterCells, OneChainRunsFromTheProgramToBeforeTheNextChapter) {
    vts_fixture_t vts;
    twelve_chapters(vts);
    const range_case_t cases[] = {
        {"whole title ends at the chain's last cell", 1, 12, cells_from(1, 20)},
        {"chapter 5 alone stops before chapter 6's first cell", 5, 5, cells_from(6, 7)},
        {"chapters 4 to 6 hand over cells 4 to 9", 4, 6, cells_from(4, 9)},
        {"last chapter alone", 12, 12, cells_from(19, 20)},
        {"first chapter alone", 1, 1, cells_from(1, 1)},
    };
    expect_ranges(vts, 12, cases);

    // Sectors in no order come out in chain order, each cell with its own end.
    vts.chains[0].cells[0].first_sector = 5000;
    vts.chains[0].cells[0].last_sector = 5099;
    vts.chains[0].cells[1].first_sector = 10;
    vts.chains[0].cells[1].last_sector = 10;
    // No new link() is needed, since the chain points at the altered vector itself. The sectors
    // jump back from 5099 to 10, and neither sorting nor trimming may touch them.
    EXPECT_EQ(as_list(DVDGetChapterCells(&vts.ifo, 1, 12, 1, 3)),
              (cell_list{{5000, 5099}, {10, 10}, {300, 399}}));
}

TEST(ChapterCells, ChaptersInSeveralChainsKeepEveryChain) {
    // Chapters 1 and 2 in chain 1 (programs 1 and 2), 3 and 4 in chain 2,
    // chapter 5 back in chain 1 (program 3).
    vts_fixture_t vts;
    vts.title({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}});
    // Chain 1 has programs at cells 1, 3 and 5 of its six; chain 2 has programs at cells 1 and 2
    // of its three, which hold sectors 1100 to 1399.
    vts.chain({1, 3, 5}, cells_from(1, 6));
    vts.chain({1, 2}, cells_from(11, 13));
    vts.link();
    // Where the next chapter lies in another chain, the chain is taken to its last cell. So
    // chapter 2 runs through cells 3 to 6, not 3 to 4, and the whole title lists cells 5 and 6 of
    // chain 1 twice: once at the end of chapter 2 and again for chapter 5. Chapters 2 to 3 stop
    // after the first cell of chain 2, because chapter 4 starts at its second.
    const range_case_t cases[] = {
        {"whole title", 1, 5,
         [] {
             cell_list all = cells_from(1, 6);
             for (const auto &cell : cells_from(11, 13)) {
                 all.push_back(cell);
             }
             for (const auto &cell : cells_from(5, 6)) {
                 all.push_back(cell);
             }
             return all;
         }()},
        {"group ending where the next chapter changes chain", 2, 2, cells_from(3, 6)},
        {"group ending before the next chapter of its chain", 2, 3,
         [] {
             cell_list cells = cells_from(3, 6);
             cells.emplace_back(1100, 1199);
             return cells;
         }()},
        {"next chapter in another chain", 4, 4, cells_from(12, 13)},
    };
    expect_ranges(vts, 5, cases);
}

// chapters is the count the caller passes in, which may disagree with the one in the title set's
// own table. A null damage leaves the tables whole, so the arguments alone are at fault.
struct damage_case_t {
    const char *name;
    void (*damage)(vts_fixture_t &);
    int vts_title;
    int chapters;
    int start_chapter;
    int end_chapter;
    const char *expected;
};

// Each number from the tables has to be checked before it is used as an index, and the message
// names the first link of the path that breaks: chapter, chain, program, cell or sector.
TEST(ChapterCells, DamagedTablesAreRefusedBeforeTheyIndex) {
    // Chapter 5 alone also needs chapter 6 to find its end, so damage there is refused too. With
    // chapter 5 moved to program 8, it starts at cell 11 while chapter 6 still starts at cell 8:
    // the end would be cell 7, before the start. Cell 7 ending at 699, below its first sector 700,
    // is refused, though an overlap trimmed elsewhere may leave such a run. The sector 0x80000000
    // is 2147483648, one more than an int holds.
    const damage_case_t cases[] = {
        {"start chapter 0", nullptr, 1, 12, 0, 3,
         "Chapters 0 to 3 are not a range of the title's 12 chapters\n"},
        {"end below start", nullptr, 1, 12, 5, 4,
         "Chapters 5 to 4 are not a range of the title's 12 chapters\n"},
        {"end past the count", nullptr, 1, 12, 5, 13,
         "Chapters 5 to 13 are not a range of the title's 12 chapters\n"},
        {"no chapter at all", nullptr, 1, 0, 0, 0,
         "Chapters 0 to 0 are not a range of the title's 0 chapters\n"},
        {"more chapters than a title can have", nullptr, 1, 100, 1, 100,
         "The title claims 100 chapters, more than a DVD-Video title can have\n"},
        {"no chapter table", [](vts_fixture_t &v) { v.ifo.vts_ptt_srpt = nullptr; }, 1, 12, 1, 1,
         "The title set's IFO has no chapter table\n"},
        {"no title array", [](vts_fixture_t &v) { v.ptt_srpt.title = nullptr; }, 1, 12, 1, 1,
         "The title set's IFO has no chapter table\n"},
        {"title 0 of the set", nullptr, 0, 12, 1, 1,
         "Title 0 of the title set is missing from its chapter table, which lists 1\n"},
        {"title past the chapter table", nullptr, 2, 12, 1, 1,
         "Title 2 of the title set is missing from its chapter table, which lists 1\n"},
        {"chapter past nr_of_ptts", [](vts_fixture_t &v) { v.titles[0].nr_of_ptts = 4; }, 1, 12, 5,
         5, "Chapter 5 is missing from the title set's chapter table, which lists 4\n"},
        {"next chapter past nr_of_ptts", [](vts_fixture_t &v) { v.titles[0].nr_of_ptts = 5; }, 1,
         12, 5, 5, "Chapter 6 is missing from the title set's chapter table, which lists 5\n"},
        {"no chapter array", [](vts_fixture_t &v) { v.titles[0].ptt = nullptr; }, 1, 12, 1, 1,
         "Chapter 1 is missing from the title set's chapter table, which lists 0\n"},
        {"no program chain table", [](vts_fixture_t &v) { v.ifo.vts_pgcit = nullptr; }, 1, 12, 1, 1,
         "The title set's IFO has no program chain table\n"},
        {"no chain array", [](vts_fixture_t &v) { v.pgcit.pgci_srp = nullptr; }, 1, 12, 1, 1,
         "The title set's IFO has no program chain table\n"},
        {"chain 0", [](vts_fixture_t &v) { v.chapter_tables[0][2].pgcn = 0; }, 1, 12, 3, 3,
         "Chapter 3 points to program chain 0, but the title set has 1 chains\n"},
        {"chain past nr_of_pgci_srp", [](vts_fixture_t &v) { v.chapter_tables[0][2].pgcn = 1025; },
         1, 12, 3, 3, "Chapter 3 points to program chain 1025, but the title set has 1 chains\n"},
        {"chain left unread", [](vts_fixture_t &v) { v.srps[0].pgc = nullptr; }, 1, 12, 1, 1,
         "Program chain 1 of the title set could not be read\n"},
        {"no program map", [](vts_fixture_t &v) { v.chains[0].pgc.program_map = nullptr; }, 1, 12,
         1, 1, "Program chain 1 has no program map\n"},
        {"program 0", [](vts_fixture_t &v) { v.chapter_tables[0][0].pgn = 0; }, 1, 12, 1, 1,
         "Chapter 1 points to program 0 of program chain 1, which has 12 programs\n"},
        {"program past nr_of_programs", [](vts_fixture_t &v) { v.chapter_tables[0][0].pgn = 13; },
         1, 12, 1, 1, "Chapter 1 points to program 13 of program chain 1, which has 12 programs\n"},
        {"next chapter's program past nr_of_programs",
         [](vts_fixture_t &v) { v.chapter_tables[0][5].pgn = 99; }, 1, 12, 5, 5,
         "Chapter 6 points to program 99 of program chain 1, which has 12 programs\n"},
        {"program at cell 0", [](vts_fixture_t &v) { v.chains[0].program_map[4] = 0; }, 1, 12, 5, 5,
         "Program 5 of program chain 1 starts at cell 0, but the chain has 20 cells\n"},
        {"program past nr_of_cells", [](vts_fixture_t &v) { v.chains[0].program_map[4] = 21; }, 1,
         12, 5, 5, "Program 5 of program chain 1 starts at cell 21, but the chain has 20 cells\n"},
        {"fewer programs than the chapters use",
         [](vts_fixture_t &v) { v.chains[0].pgc.nr_of_programs = 4; }, 1, 12, 5, 5,
         "Chapter 5 points to program 5 of program chain 1, which has 4 programs\n"},
        {"end cell below the start cell", [](vts_fixture_t &v) { v.chapter_tables[0][4].pgn = 8; },
         1, 12, 5, 5,
         "Chapters 5 to 5 end at cell 7 of program chain 1, before their first cell 11\n"},
        {"next chapter at the same program",
         [](vts_fixture_t &v) { v.chapter_tables[0][5].pgn = 5; }, 1, 12, 5, 5,
         "Chapters 5 to 5 end at cell 5 of program chain 1, before their first cell 6\n"},
        {"no cell table", [](vts_fixture_t &v) { v.chains[0].pgc.cell_playback = nullptr; }, 1, 12,
         1, 1, "Program chain 1 has no cell table\n"},
        {"cell ending before it starts",
         [](vts_fixture_t &v) { v.chains[0].cells[6].last_sector = 699; }, 1, 12, 5, 5,
         "Cell 7 of program chain 1 has sectors 700 to 699, no run of blocks\n"},
        {"sector past the int range",
         [](vts_fixture_t &v) { v.chains[0].cells[5].last_sector = 0x80000000u; }, 1, 12, 5, 5,
         "Cell 6 of program chain 1 has sectors 600 to 2147483648, no run of blocks\n"},
    };
    for (const damage_case_t &c : cases) {
        // The tables are rebuilt for each case, so damage doesn't add up.
        vts_fixture_t vts;
        twelve_chapters(vts);
        if (c.damage != nullptr) {
            c.damage(vts);
        }
        const chapter_cells_t cells =
            DVDGetChapterCells(&vts.ifo, c.vts_title, c.chapters, c.start_chapter, c.end_chapter);
        EXPECT_EQ(cells.error, c.expected) << c.name;
        // Some damage is found only after the start cell is known. Even then no cells may come
        // back with the error.
        EXPECT_TRUE(cells.cell_start_sector.empty()) << c.name;
        EXPECT_TRUE(cells.cell_end_sector.empty()) << c.name;
    }
    // A null handle, as from an IFO that could not be opened, is answered like one without the
    // table.
    EXPECT_EQ(DVDGetChapterCells(nullptr, 1, 12, 1, 1).error,
              "The title set's IFO has no chapter table\n");
}

// Packs a time as the disc stores it, two decimal digits to a byte: 21 seconds become 0x21. The
// top two bits of the last byte are the frame rate code, here 3 for 29.97, and the frame count
// below them is 0. Hours must stay under 100.
dvd_time_t seconds_at_30(int seconds) {
    const auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
    return dvd_time_t{bcd(seconds / 3600), bcd(seconds / 60 % 60), bcd(seconds % 60), 0xc0};
}

TEST(ChapterPlayback, TimesAreBcdWithTheFrameRateInTheFrameByte) {
    // 24 frames of 40 ms and one second make 1960. At 29.97 a frame lasts 1001/30 ms, so 29 frames
    // are 967.6, cut to 967. With all bits set, each pair of nibbles counts 15 * 10 + 15 = 165,
    // which gives 604065 seconds. The frame byte has only two bits left for its tens, so it counts
    // 3 * 10 + 15 = 45 frames, or 1501 ms.
    const struct {
        const char *name;
        dvd_time_t time;
        int64_t expected_ms;
    } cases[] = {
        {"hours, minutes and seconds", {0x01, 0x59, 0x58, 0xc0}, 7198000},
        {"25 frames a second: 40 ms each", {0, 0, 0x01, 0x40 | 0x24}, 1960},
        {"29.97 frames a second, cut to the millisecond", {0, 0, 0, 0xc0 | 0x29}, 967},
        {"the two other rate codes count no frames", {0, 0, 0x02, 0x80 | 0x15}, 2000},
        {"no rate", {0, 0, 0x02, 0x15}, 2000},
        {"nibbles above 9 stay bounded", {0xff, 0xff, 0xff, 0xff}, 604065000 + 1501},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DVDTimeMilliseconds(c.time), c.expected_ms) << c.name;
}

// Chapters 1 and 2 in chain 1 (programs 1 and 2), 3 and 4 in chain 2, chapter
// 5 back in chain 1; cell k of chain 1 plays k seconds, each of chain 2 ten.
void two_chains(vts_fixture_t &vts) {
    vts.title({{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}});
    vts.chain({1, 3, 5}, cells_from(1, 6));
    vts.chain({1, 2}, cells_from(11, 13));
    vts.link();
    // Set after link(), which is fine because the chains point at these same cells.
    for (int k = 0; k < 6; k++)
        vts.chains[0].cells[static_cast<size_t>(k)].playback_time = seconds_at_30(k + 1);
    for (cell_playback_t &cell : vts.chains[1].cells)
        cell.playback_time = seconds_at_30(10);
    // A chain carries a time of its own beside those of its cells. Here the two agree: 1 + 2 + ...
    // + 6 = 21 and 3 * 10 = 30.
    vts.chains[0].pgc.playback_time = seconds_at_30(21);
    vts.chains[1].pgc.playback_time = seconds_at_30(30);
}

TEST(ChapterPlayback, ChaptersHoldTheCellsTheirBackupCopies) {
    vts_fixture_t vts;
    two_chains(vts);
    const title_playback_t playback = DVDGetTitlePlayback(&vts.ifo, 1, 5);
    ASSERT_TRUE(playback.known);
    // The chains' times, 21 and 30 seconds, make 51. The chapters add up to 62, because chapter 5
    // repeats cells 5 and 6, 11 seconds that chapter 2 already holds.
    EXPECT_EQ(playback.duration_ms, 51000) << "each chain's time once";
    // Cells are numbered from 1 within their chain. Chapter 2 runs to the end of chain 1, since
    // chapter 3 is in chain 2, so it lasts 3 + 4 + 5 + 6 = 18 seconds.
    const struct {
        int chain, first_cell, last_cell;
        int64_t duration_ms;
    } expected[] = {
        {1, 1, 2, 3000}, {1, 3, 6, 18000}, {2, 1, 1, 10000}, {2, 2, 3, 20000}, {1, 5, 6, 11000}};
    // An ASSERT, since the loop below indexes five entries and must not run on fewer.
    ASSERT_EQ(playback.chapters.size(), 5u);
    for (size_t c = 0; c < 5; c++) {
        SCOPED_TRACE("chapter " + std::to_string(c + 1));
        EXPECT_EQ(playback.chapters[c].program_chain, expected[c].chain);
        EXPECT_EQ(playback.chapters[c].first_cell, expected[c].first_cell);
        EXPECT_EQ(playback.chapters[c].last_cell, expected[c].last_cell);
        EXPECT_EQ(playback.chapters[c].duration_ms, expected[c].duration_ms);
    }
    // The video manager's count rules: fewer chapters read fewer.
    EXPECT_EQ(DVDGetTitlePlayback(&vts.ifo, 1, 2).duration_ms, 21000);
}

TEST(ChapterPlayback, DamagedTablesGiveAnUnknownPlayback) {
    // One bad entry makes the whole title unknown, even if the other chapters could be read. With
    // nr_of_ptts raised to 100 the table agrees with the caller's count but still has only five
    // entries, so the limit must be checked before they are read. In the last case chapter 2
    // starts at cell 1, which would end chapter 1 at cell 0.
    const struct {
        const char *name;
        void (*damage)(vts_fixture_t &);
        int vts_title;
        int chapters;
    } cases[] = {
        {"no chapter", nullptr, 1, 0},
        {"more chapters than the title set lists", nullptr, 1, 6},
        {"more than a title can have", [](vts_fixture_t &v) { v.titles[0].nr_of_ptts = 100; }, 1,
         100},
        {"title past the chapter table", nullptr, 2, 5},
        {"no chapter table", [](vts_fixture_t &v) { v.ifo.vts_ptt_srpt = nullptr; }, 1, 5},
        {"no chapter array", [](vts_fixture_t &v) { v.titles[0].ptt = nullptr; }, 1, 5},
        {"chain past the table", [](vts_fixture_t &v) { v.chapter_tables[0][4].pgcn = 3; }, 1, 5},
        {"chain left unread", [](vts_fixture_t &v) { v.srps[1].pgc = nullptr; }, 1, 5},
        {"no cell table", [](vts_fixture_t &v) { v.chains[1].pgc.cell_playback = nullptr; }, 1, 5},
        {"program past the map", [](vts_fixture_t &v) { v.chapter_tables[0][1].pgn = 4; }, 1, 5},
        {"program past the cells", [](vts_fixture_t &v) { v.chains[0].program_map[2] = 7; }, 1, 5},
        {"next chapter's program before this one's",
         [](vts_fixture_t &v) { v.chapter_tables[0][1].pgn = 1; }, 1, 5},
    };
    for (const auto &c : cases) {
        vts_fixture_t vts;
        two_chains(vts);
        if (c.damage != nullptr)
            c.damage(vts);
        const title_playback_t playback = DVDGetTitlePlayback(&vts.ifo, c.vts_title, c.chapters);
        EXPECT_FALSE(playback.known) << c.name;
        // No half-filled list: chapters read before the damage was met are dropped too.
        EXPECT_TRUE(playback.chapters.empty()) << c.name;
    }
    EXPECT_FALSE(DVDGetTitlePlayback(nullptr, 1, 1).known);
}

} // namespace
