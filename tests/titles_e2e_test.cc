// Title and chapter backups (-t X, -s/-e) of authored discs. The blocks that a
// backup must hold are worked out here from the IFO bytes and the disc's VOB
// files, without the program's code: the cells of the chapter range, sorted
// by first sector and trimmed, each written to the target VOB named after the
// disc VOB that holds its first sector, the rest of a cell that runs past
// that VOB to the next target VOB.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "run.h"

namespace {

// libdvdread's own error line for every directory tree that is not a mount point.
const std::string TREE_DEVICE_LINE = "libdvdread: Couldn't find device name.\n";
constexpr std::size_t BLOCK = 2048;

using cell_list = std::vector<std::pair<int, int>>; // first and last sector, both included

std::uint32_t be(const std::string &bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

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

vts_tables_t read_vts_tables(const std::string &ifo_path) {
    const std::string ifo = read_file(ifo_path);
    vts_tables_t tables;
    const std::size_t ptt = be(ifo, 0xC8, 4) * BLOCK; // VTS_PTT_SRPT
    const std::uint32_t nr_of_titles = be(ifo, ptt, 2);
    for (std::uint32_t t = 0; t < nr_of_titles; ++t) {
        const std::size_t from = be(ifo, ptt + 8 + 4 * t, 4);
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

// Chapters start to end of a title whose chapters lie in one chain: from the
// first cell of the start chapter's program to the cell before the next
// chapter's program, or to the chain's last cell.
cell_list range_cells(const vts_tables_t &tables, int vts_title, int start, int end) {
    const auto &chapters = tables.titles.at(static_cast<std::size_t>(vts_title - 1));
    const auto &first = chapters.at(static_cast<std::size_t>(start - 1));
    const auto &chain = tables.chains.at(static_cast<std::size_t>(first.pgcn - 1));
    const int first_cell = chain.program_map.at(static_cast<std::size_t>(first.pgn - 1));
    const int last_cell =
        end < static_cast<int>(chapters.size())
            ? chain.program_map.at(static_cast<std::size_t>(chapters.at(end).pgn - 1)) - 1
            : static_cast<int>(chain.cells.size());
    return cell_list(chain.cells.begin() + first_cell - 1, chain.cells.begin() + last_cell);
}

cell_list sorted_and_trimmed(cell_list cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        cells[i].second = std::min(cells[i].second, cells[i + 1].first - 1);
    }
    return cells;
}

using file_map = std::map<std::string, std::string>;

// What the target VIDEO_TS must hold for these cells of title_set.
file_map expected_files(const std::string &root, int title_set, const cell_list &cells) {
    std::string domain; // the title VOBs as one run of blocks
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
        std::string &target = files[vts_name(title_set, v + 1, "VOB")];
        if (last < first) {
            continue;
        }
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
        EXPECT_EQ(written.size() / BLOCK, bytes.size() / BLOCK) << what << ": blocks of " << name;
        EXPECT_TRUE(written == bytes) << what << ": contents of " << name;
    }
}

struct backup_t {
    run_result_t run;
    std::string video_ts;
};

// Runs discvault with args on a tree into a fresh target, title name NAME.
backup_t back_up(const std::string &root, std::vector<std::string> args,
                 const std::string &binary = "", const std::vector<std::string> &env = {}) {
    const std::string target = make_temp_dir("titles");
    for (const char *more : {"-i", root.c_str(), "-n", "NAME", "-o", target.c_str()}) {
        args.push_back(more);
    }
    return {run_discvault(args, binary, env), target + "/NAME/VIDEO_TS"};
}

// Title set 1: two titles of the same 2 s clip, the first of two chapters;
// title set 2: one title of two chapters of a 3 s clip. Disc titles 1 and 2
// lie in title set 1, title 3 in title set 2.
const discs::disc_t &mixed_disc() {
    discs::disc_spec_t spec;
    spec.name = "titles-mixed";
    spec.label = "MIXED";
    discs::title_set_spec_t first;
    first.titles = {discs::title_spec_t{{0.0, 1.0}}, discs::title_spec_t{{0.0}}};
    discs::title_set_spec_t second;
    second.clip.seconds = 3.0;
    second.titles = {discs::title_spec_t{{0.0, 1.0}}};
    spec.title_sets = {first, second};
    return discs::build_disc(spec);
}

TEST(TitlesE2E, WholeTitleIsTheDiscVob) {
    const discs::disc_t &sample = discs::sample_disc();
    for (const bool image : {true, false}) {
        const std::string target = make_temp_dir("titles");
        const run_result_t r =
            image ? run_discvault({"-t", "1", "-i", sample.image, "-o", target})
                  : run_discvault({"-t", "1", "-i", sample.root, "-n", "SAMPLE", "-o", target});
        const std::string video_ts = target + "/SAMPLE/VIDEO_TS";
        EXPECT_EQ(r.status, 0) << image;
        EXPECT_EQ(r.err, image ? "" : TREE_DEVICE_LINE) << image;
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

TEST(TitlesE2E, ChapterRangesHoldExactlyTheirBlocks) {
    const discs::disc_t &sample = discs::sample_disc();
    const discs::disc_t &mixed = mixed_disc();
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
    for (const range_case_t &c : cases) {
        const backup_t b = back_up(c.disc->root, c.args);
        EXPECT_EQ(b.run.status, 0) << c.name;
        EXPECT_EQ(b.run.err, TREE_DEVICE_LINE + c.err) << c.name;
        const cell_list cells =
            range_cells(tables_of(c.disc->root, c.title_set), c.vts_title, c.start, c.end);
        expect_backup(b.video_ts,
                      expected_files(c.disc->root, c.title_set, sorted_and_trimmed(cells)), c.name);
    }
}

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
            const int vob_start = i == 0 ? 0 : c.splits[i - 1];
            discs::split_vob(root, 1, static_cast<int>(i) + 1,
                             static_cast<std::uint64_t>(c.splits[i] - vob_start));
        }
        for (const auto &[start, end] : {std::pair{1, 3}, std::pair{3, 3}, std::pair{2, 2}}) {
            const std::string what = std::string(c.name) + ", chapters " + std::to_string(start) +
                                     " to " + std::to_string(end);
            const backup_t b =
                back_up(root, {"-t", "1", "-s", std::to_string(start), "-e", std::to_string(end)});
            EXPECT_EQ(b.run.status, 0) << what;
            EXPECT_EQ(b.run.err, TREE_DEVICE_LINE) << what;
            expect_backup(
                b.video_ts,
                expected_files(root, 1, cell_list(cells.begin() + start - 1, cells.begin() + end)),
                what);
        }
    }
}

} // namespace
