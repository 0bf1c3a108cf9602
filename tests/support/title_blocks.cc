/*
 * Reads IFO tables and VOB files as raw bytes and derives from them the files a backup should
 * contain. The functions feed one another: read_vts_tables gives chapters and cells, range_cells
 * picks a chapter range, sorted_and_trimmed removes overlaps, expected_files cuts the VOB bytes
 * and expect_backup compares them with a directory. Sector numbers start at 0 in the title set's
 * first title VOB and run on through the later ones; title, chapter, chain, program and cell
 * numbers start at 1.
 */
#include "title_blocks.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "run.h"

namespace title_blocks {

// at() throws std::out_of_range on a truncated or empty file, so no made-up number comes back. The
// cast stops bytes from 0x80 up from being sign-extended. Bytes 01 02 give 258; a width above 4
// would lose the high bytes.
std::uint32_t be(const std::string &bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

vts_tables_t read_vts_tables(const std::string &ifo_path) {
    const std::string ifo = read_file(ifo_path);
    vts_tables_t tables;
    const std::size_t ptt = be(ifo, 0xC8, 4) * BLOCK; // VTS_PTT_SRPT
    const std::uint32_t nr_of_titles = be(ifo, ptt, 2);
    for (std::uint32_t t = 0; t < nr_of_titles; ++t) {
        const std::size_t from = be(ifo, ptt + 8 + 4 * t, 4);
        // A title's chapters end where the next title's begin. The last title uses the table's end
        // address instead, which names the last byte itself, hence the + 1.
        const std::size_t to =
            t + 1 < nr_of_titles ? be(ifo, ptt + 12 + 4 * t, 4) : be(ifo, ptt + 4, 4) + 1;
        auto &chapters = tables.titles.emplace_back();
        for (std::size_t at = ptt + from; at < ptt + to; at += 4) {
            chapters.push_back(
                {static_cast<int>(be(ifo, at, 2)), static_cast<int>(be(ifo, at + 2, 2)), at});
        }
    }
    const std::size_t pgcit = be(ifo, 0xCC, 4) * BLOCK; // VTS_PGCIT
    const std::uint32_t nr_of_chains = be(ifo, pgcit, 2);
    for (std::uint32_t c = 0; c < nr_of_chains; ++c) {
        // Each 8-byte entry keeps its chain's offset in the last four bytes, counted from the
        // start of the table, not of the file.
        const std::size_t pgc = pgcit + be(ifo, pgcit + 8 + 8 * c + 4, 4);
        auto &chain = tables.chains.emplace_back();
        chain.program_map_at = pgc + be(ifo, pgc + 0xE6, 2);
        chain.cells_at = pgc + be(ifo, pgc + 0xE8, 2);
        for (std::uint32_t p = 0; p < be(ifo, pgc + 2, 1); ++p) {
            chain.program_map.push_back(static_cast<int>(be(ifo, chain.program_map_at + p, 1)));
        }
        for (std::uint32_t k = 0; k < be(ifo, pgc + 3, 1); ++k) {
            const std::size_t cell = chain.cells_at + 24 * k;
            chain.cells.emplace_back(static_cast<int>(be(ifo, cell + 8, 4)),
                                     static_cast<int>(be(ifo, cell + 20, 4)));
        }
    }
    return tables;
}

std::string vts_name(int title_set, int number, const char *suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", title_set, number, suffix);
    return name;
}

vts_tables_t tables_of(const std::string &root, int title_set) {
    return read_vts_tables(root + "/VIDEO_TS/" + vts_name(title_set, 0, "IFO"));
}

std::size_t vmg_title_at(const std::string &root, int title) {
    const std::string vmg = read_file(root + "/VIDEO_TS/VIDEO_TS.IFO");
    // Title 3 lies 8 + 12 * 2 = 32 bytes into the table.
    return be(vmg, 0xC4, 4) * BLOCK + 8 + 12 * static_cast<std::size_t>(title - 1);
}

std::vector<vmg_title_t> vmg_titles(const std::string &root) {
    const std::string vmg = read_file(root + "/VIDEO_TS/VIDEO_TS.IFO");
    const std::size_t tt_srpt = be(vmg, 0xC4, 4) * BLOCK; // TT_SRPT
    std::vector<vmg_title_t> titles;
    for (std::uint32_t t = 1; t <= be(vmg, tt_srpt, 2); ++t) {
        const std::size_t at = vmg_title_at(root, static_cast<int>(t));
        titles.push_back({static_cast<int>(be(vmg, at + 6, 1)),
                          static_cast<int>(be(vmg, at + 7, 1)),
                          static_cast<int>(be(vmg, at + 2, 2))});
    }
    return titles;
}

cell_list range_cells(const vts_tables_t &tables, int vts_title, int start, int end) {
    const auto &chapters = tables.titles.at(static_cast<std::size_t>(vts_title - 1));
    const auto &first = chapters.at(static_cast<std::size_t>(start - 1));
    const auto &chain = tables.chains.at(static_cast<std::size_t>(first.pgcn - 1));
    const int first_cell = chain.program_map.at(static_cast<std::size_t>(first.pgn - 1));
    // Index end is the chapter after the range, since the vector counts from 0. With program map
    // {1, 3, 4}, one chapter per program and 5 cells, chapters 1 to 2 end at cell 4 - 1 = 3, and
    // chapter 3 alone gives cells 4 to 5.
    const int last_cell =
        end < static_cast<int>(chapters.size())
            ? chain.program_map.at(static_cast<std::size_t>(chapters.at(end).pgn - 1)) - 1
            : static_cast<int>(chain.cells.size());
    return cell_list(chain.cells.begin() + first_cell - 1, chain.cells.begin() + last_cell);
}

// Cells (10,20) and (15,30) become (10,14) and (15,30). Two equal cells (10,20) become (10,9) and
// (10,20): the first is now empty, its last sector below its first.
cell_list sorted_and_trimmed(cell_list cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        cells[i].second = std::min(cells[i].second, cells[i + 1].first - 1);
    }
    return cells;
}

file_map expected_files(const std::string &root, int title_set, const cell_list &cells) {
    std::string domain; // the title VOBs as one run of blocks
    // Each entry is the block just past that VOB: VOBs of 100 and 50 blocks give 100 and 150.
    std::vector<int> vob_end;
    for (int v = 1;; ++v) {
        const std::string vob = read_file(root + "/VIDEO_TS/" + vts_name(title_set, v, "VOB"));
        if (vob.empty()) {
            break;
        }
        domain += vob;
        vob_end.push_back(static_cast<int>(domain.size() / BLOCK));
    }
    file_map files;
    for (const auto &[first, last] : cells) {
        int v = 0;
        while (vob_end.at(static_cast<std::size_t>(v)) <= first) {
            ++v;
        }
        // Looking up the target creates its entry, so even a cell trimmed to nothing leaves an
        // empty file in the expected list.
        std::string &target = files[vts_name(title_set, v + 1, "VOB")];
        if (last < first) {
            continue;
        }
        // With VOBs of 100 and 50 blocks, cell (90,110) puts blocks 90 to 99 in the first target
        // and the other 11 in the second.
        const int first_run_end = std::min(last, vob_end[static_cast<std::size_t>(v)] - 1);
        target += domain.substr(static_cast<std::size_t>(first) * BLOCK,
                                static_cast<std::size_t>(first_run_end - first + 1) * BLOCK);
        if (last > first_run_end) {
            files[vts_name(title_set, v + 2, "VOB")] +=
                domain.substr(static_cast<std::size_t>(first_run_end + 1) * BLOCK,
                              static_cast<std::size_t>(last - first_run_end) * BLOCK);
        }
    }
    return files;
}

std::vector<std::string> names_of(const file_map &files) {
    std::vector<std::string> names;
    for (const auto &entry : files) {
        names.push_back(entry.first);
    }
    return names;
}

void expect_backup(const std::string &video_ts, const file_map &expected, const std::string &what) {
    EXPECT_EQ(list_files(video_ts), names_of(expected)) << what;
    for (const auto &[name, bytes] : expected) {
        const std::string written = read_file(video_ts + "/" + name);
        // The block count rounds down, so a stray part block shows only in the next check, which
        // compares every byte but prints none of them on failure.
        EXPECT_EQ(written.size() / BLOCK, bytes.size() / BLOCK) << what << ": blocks of " << name;
        EXPECT_TRUE(written == bytes) << what << ": contents of " << name;
    }
}

int title_vob_blocks(const std::string &root, int title_set) {
    int blocks = 0;
    for (int v = 1;; ++v) {
        const std::string vob = read_file(root + "/VIDEO_TS/" + vts_name(title_set, v, "VOB"));
        if (vob.empty()) {
            return blocks;
        }
        blocks += static_cast<int>(vob.size() / BLOCK);
    }
}

} // namespace title_blocks
