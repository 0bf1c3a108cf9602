// What a title or chapter backup (-t X, -s/-e) must hold, worked out from the
// IFO bytes and the disc's VOB files without the program's code: the cells of
// the chapter range, sorted by first sector and trimmed, each written to the
// target VOB named after the disc VOB that holds its first sector, the rest of
// a cell that runs past that VOB to the next target VOB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace title_blocks {

constexpr std::size_t BLOCK = 2048;

using cell_list = std::vector<std::pair<int, int>>; // first and last sector, both included

// The big-endian number of width bytes at at.
std::uint32_t be(const std::string &bytes, std::size_t at, int width);

// The chapter table and program chains of a title-set IFO, with the byte
// offsets of the fields the tests patch.
struct vts_tables_t {
    struct chapter_t {
        int pgcn;
        int pgn;
        std::size_t at; // of pgcn; pgn follows
    };
    struct chain_t {
        std::vector<int> program_map;
        std::size_t program_map_at;
        cell_list cells;
        std::size_t cells_at; // of the first cell_playback entry, 24 bytes each
    };
    std::vector<std::vector<chapter_t>> titles;
    std::vector<chain_t> chains;

    std::size_t first_sector_at(int pgcn, int cell) const {
        return chains.at(static_cast<std::size_t>(pgcn - 1)).cells_at +
               24 * static_cast<std::size_t>(cell - 1) + 8;
    }
    std::size_t last_sector_at(int pgcn, int cell) const {
        return first_sector_at(pgcn, cell) + 12;
    }
};

vts_tables_t read_vts_tables(const std::string &ifo_path);

// "VTS_01_1.VOB" for (1, 1, "VOB").
std::string vts_name(int title_set, int number, const char *suffix);

// The tables of title set title_set of the tree at root (holding VIDEO_TS/).
vts_tables_t tables_of(const std::string &root, int title_set);

// A title of the video manager's title table.
struct vmg_title_t {
    int title_set;
    int vts_title; // its number among the titles of its title set, from 1
    int chapters;
};

// The video manager's title table entry of title (from 1): nr_of_ptts at +2,
// title_set_nr at +6, vts_ttn at +7.
std::size_t vmg_title_at(const std::string &root, int title);

// Every title of the video manager's title table, in table order.
std::vector<vmg_title_t> vmg_titles(const std::string &root);

// Chapters start to end of a title whose chapters lie in one chain: from the
// first cell of the start chapter's program to the cell before the next
// chapter's program, or to the chain's last cell.
cell_list range_cells(const vts_tables_t &tables, int vts_title, int start, int end);

cell_list sorted_and_trimmed(cell_list cells);

using file_map = std::map<std::string, std::string>;

// What the target VIDEO_TS must hold for these cells of title_set.
file_map expected_files(const std::string &root, int title_set, const cell_list &cells);

std::vector<std::string> names_of(const file_map &files);

// Adds failures unless video_ts holds exactly the files of expected.
void expect_backup(const std::string &video_ts, const file_map &expected, const std::string &what);

// The blocks of all title VOBs of title_set.
int title_vob_blocks(const std::string &root, int title_set);

} // namespace title_blocks
