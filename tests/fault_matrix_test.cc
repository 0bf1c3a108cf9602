// Faults of every kind a backup meets, end to end, in one table: failed
// block and byte reads (the fault build), failed writes (a file size limit),
// target levels in the way, paths at the 259-character limit and hostile
// volume labels. Each row gives the exact standard error and exit status, and
// every entry left under the test's directory is checked: each file in
// VIDEO_TS is its source whole, or, for the one being written when the fault
// struck, exactly the stated prefix of it.
//
// Cases covered exactly elsewhere are left out here:
// - a failed block in the middle chunk of a title VOB, the first menu block
//   under -T, short IFO and BUP reads of the video manager and under -T,
//   write failures of an IFO and of a title VOB under -M, a directory in the
//   way of each kind of target, an unwritable VIDEO_TS, and a VIDEO_TS path
//   far over the limit: CopyFailure (copy_failure_test.cc);
// - a failed block of a later cell under -t: TitlesE2E.FailedRunsKeepTheEarlierCells;
// - all three levels there already as directories: the rerun of
//   CopyMirrorDisc (mirror_e2e_test.cc);
// - a missing parent of the target and a title path over the limit:
//   CliRun.TreeStepFailuresEndWith255; a title level that is a file:
//   CliRun.DirectoryTreeNeedsATitleName and CliRun.VolumeLabels;
// - labels holding '/', '\', ".", "..", "DVD_VIDEO" (refused, nothing made)
//   and a label cut at a trailing zero byte: CliRun.VolumeLabels.
//
// The suite runs as root, which ignores permission bits: an unwritable
// level is made with the immutable flag, or is a file in the way.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "copy_discs.h"
#include "disc_builder.h"
#include "immutable.h"
#include "lines.h"
#include "run.h"
#include "run_limits.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t WHOLE = -1;
constexpr std::int64_t CHUNK_BLOCKS = 512;
constexpr std::int64_t BLOCK = 2048;
const std::string IN_THE_WAY = "a file in the way\n";

std::int64_t blocks(std::int64_t n) { return n * BLOCK; }

// What stands in the way before the run.
enum class obstacle_t {
    none,
    target_is_a_file,   // -o names a regular file
    video_ts_is_a_file, // <target>/<title>/VIDEO_TS is a regular file
    target_immutable,   // -o is an existing directory nobody may write into
};

struct expect_t {
    std::string name;  // in the target VIDEO_TS
    std::int64_t size; // WHOLE: the source; else exactly its first size bytes
};

using env_fn = std::function<std::vector<std::string>(const std::string &root)>;
using title_fn = std::function<title_blocks::file_map(const std::string &root)>;

struct matrix_row_t {
    const char *name = "";
    std::function<const discs::disc_t &()> disc;
    std::vector<std::string> mode;
    int status = 255;
    std::string err; // after libdvdread's tree line; @ is the target VIDEO_TS, % the target,
                     // & the disc's VIDEO_TS (inside an image: <image>/VIDEO_TS)
    bool image = true;
    std::function<void(const std::string &root)> alter; // of a tree copy, run as a tree
    std::string label; // 32 bytes patched into the image; no -n then
    std::string title = "NAME";
    env_fn fault; // environment of the fault build
    std::uint64_t file_limit = 0;
    obstacle_t obstacle = obstacle_t::none;
    std::size_t file_path_chars = 0; // -o long enough for <VIDEO_TS>/VIDEO_TS.IFO to have these
    std::size_t target_chars = 0;    // -o of exactly these characters
    int levels = 3;                  // tree levels made: target, title, VIDEO_TS
    title_fn title_files;            // the sources of a -t/-s/-e backup; else the disc's files
    std::vector<expect_t> files;
    bool all_mirror_files = false; // files: every file of the disc, whole
};

void PrintTo(const matrix_row_t &row, std::ostream *os) { *os << row.name; }

std::uint64_t file_blocks(const std::string &root, const std::string &name) {
    return fs::file_size(root + "/VIDEO_TS/" + name) / BLOCK;
}

// A block read that covers block fails, in the domain of domain_blocks blocks.
env_fn failed_block(std::int64_t block, std::function<std::uint64_t(const std::string &)> domain) {
    return [=](const std::string &root) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BLOCK=" + std::to_string(block),
                                        "DISCVAULT_FAIL_DOMAIN_BLOCKS=" +
                                            std::to_string(domain(root))};
    };
}

std::uint64_t title_domain(const std::string &root) {
    return static_cast<std::uint64_t>(title_blocks::title_vob_blocks(root, 1));
}

std::uint64_t menu_domain(const std::string &root) { return file_blocks(root, "VIDEO_TS.VOB"); }

// Chapters start to end (0: the last) of title set 1's first title.
title_fn chapters_of_title_1(int start, int end = 0) {
    return [=](const std::string &root) {
        const title_blocks::vts_tables_t tables = title_blocks::tables_of(root, 1);
        const int last = end != 0 ? end : static_cast<int>(tables.titles.at(0).size());
        return title_blocks::expected_files(
            root, 1,
            title_blocks::sorted_and_trimmed(title_blocks::range_cells(tables, 1, start, last)));
    };
}

std::string blanks(const std::string &label) { return label + std::string(32 - label.size(), ' '); }

std::vector<matrix_row_t> matrix_rows() {
    const std::string dvd_vmg = "Mirror of VMG faild\nMirror of DVD faild\n";
    const std::string set1 = "Mirror of Title set 1 faild\nMirror of title set 1 faild\n";
    const std::string feature1 = "Mirror of main featur file which is title set 1 faild\n"
                                 "Mirror of main feature film of DVD faild\n";
    const std::string title1 = "Mirror of title  1 faild\n";
    // The detail lines after a failed read of the disc's name at byte at, and
    // after a failed write of the target's name.
    const auto read_at = [](const std::string &name, long long at) {
        return "&/" + name + ": read error at byte " + std::to_string(at) + ": " +
               std::strerror(EIO) + "\nrun again with --rescue to read past unreadable blocks\n";
    };
    const auto write_at = [](const std::string &name, long long at, int error) {
        return "@/" + name + ": write error at byte " + std::to_string(at) + ": " +
               std::strerror(error) + "\n";
    };
    const std::vector<expect_t> vmg = {
        {"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}, {"VIDEO_TS.VOB", WHOLE}};
    const std::vector<expect_t> vts1_files = {
        {"VTS_01_0.IFO", WHOLE}, {"VTS_01_0.BUP", WHOLE}, {"VTS_01_0.VOB", WHOLE}};
    auto plus = [](std::vector<expect_t> a, const std::vector<expect_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    std::vector<matrix_row_t> rows;
    rows.reserve(32);
    auto row = [&](const char *name, std::function<const discs::disc_t &()> disc,
                   std::vector<std::string> mode, std::string err) -> matrix_row_t & {
        matrix_row_t &r = rows.emplace_back();
        r.name = name;
        r.disc = std::move(disc);
        r.mode = std::move(mode);
        r.err = std::move(err);
        return r;
    };

    // Failed reads. IFO and BUP files are read with one byte read each, in copy
    // order: the video manager's IFO and BUP are reads 1 and 2, title set 1's 3 and 4.
    matrix_row_t *r = &row("ifo_of_the_second_of_three_title_sets", discs::three_set_disc, {"-M"},
                           "Error reading IFO for title set 2\n"
                           "Mirror of Title set 2 faild\nMirror of DVD faild\n" +
                               read_at("VTS_02_0.IFO", 12287));
    r->fault = [](const std::string &) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BYTES=5"};
    };
    r->files = plus(plus(vmg, vts1_files), {{"VTS_01_1.VOB", WHOLE}}); // no empty IFO

    r = &row("last_block_of_the_video_manager_menu", discs::sample_disc, {"-M"},
             "Error reading MENU VOB\n" + dvd_vmg + read_at("VIDEO_TS.VOB", blocks(44)));
    r->fault = failed_block(44, menu_domain);
    r->files = {{"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}, {"VIDEO_TS.VOB", 0}};

    // The title-set menu is as long as the video manager's, which -F never reads.
    r = &row("title_set_menu_of_the_main_feature", discs::sample_disc, {"-F"},
             "Error reading MENU VOB\n" + feature1 + read_at("VTS_01_0.VOB", 0));
    r->fault = failed_block(0, menu_domain);
    r->files = {{"VTS_01_0.IFO", WHOLE}, {"VTS_01_0.BUP", WHOLE}, {"VTS_01_0.VOB", 0}};

    // The long disc's title VOB has 1114 blocks: chunks from 0, 512 and 1024.
    r = &row("first_chunk_of_a_title_vob", discs::long_disc, {"-T", "1"},
             "Error reading TITLE VOB\n" + set1 + read_at("VTS_01_1.VOB", 0));
    r->fault = failed_block(0, title_domain);
    r->files = plus(vts1_files, {{"VTS_01_1.VOB", 0}});

    r = &row("last_chunk_of_a_title_vob", discs::long_disc, {"-F"},
             "Error reading TITLE VOB\n" + feature1 + read_at("VTS_01_1.VOB", blocks(1113)));
    r->fault = failed_block(1113, title_domain);
    r->files = plus(vts1_files, {{"VTS_01_1.VOB", blocks(2 * CHUNK_BLOCKS)}});

    // The split disc's VOB 1 has blocks 0 to 699, VOB 2 the rest.
    r = &row("first_chunk_of_the_second_title_vob", discs::split_disc, {"-M"},
             "Error reading TITLE VOB\nMirror of Title set 1 faild\nMirror of DVD faild\n" +
                 read_at("VTS_01_2.VOB", 0));
    r->fault = failed_block(700, title_domain);
    r->files = plus(plus(vmg, vts1_files), {{"VTS_01_1.VOB", WHOLE}, {"VTS_01_2.VOB", 0}});

    // Cells 0-411 and 412-1113: the second cell's second chunk starts at block 924.
    r = &row("second_chunk_of_a_cell", discs::long_disc, {"-t", "1"},
             "Error reading TITLE VOB\n" + title1 + read_at("VTS_01_1.VOB", blocks(1000)));
    r->fault = failed_block(1000, title_domain);
    r->title_files = chapters_of_title_1(1);
    r->files = {{"VTS_01_1.VOB", blocks(412 + CHUNK_BLOCKS)}};

    // With VOB 1 cut at block 450, the second cell's second run is blocks 450
    // to 1113 of VOB 2: chunks from 450 and 962.
    r = &row("second_run_of_a_cell_across_a_split_vob", discs::long_disc, {"-t", "1", "-s", "2"},
             "Turncated the end_chapter only 2 chapters in 1 title\n"
             "Error reading TITLE VOB\nMirror of chapters 2 to 99 in title 1 faild\n" +
                 read_at("VTS_01_2.VOB", blocks(972 - 450)));
    r->image = false;
    r->alter = [](const std::string &root) { discs::split_vob(root, 1, 1, 450); };
    r->fault = failed_block(972, title_domain);
    r->title_files = chapters_of_title_1(2);
    r->files = {{"VTS_01_1.VOB", WHOLE}, {"VTS_01_2.VOB", blocks(CHUNK_BLOCKS)}};

    // Failed writes: every file may grow to the limit, no further.
    r = &row("menu_vob_write", discs::sample_disc, {"-T", "0"},
             "Error writing MENU VOB\n"
             "Mirror of Title set 0 (VMG) faild\nMirror of title set 0 faild\n" +
                 write_at("VIDEO_TS.VOB", 65536, EFBIG));
    r->file_limit = 65536;
    r->files = {{"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}, {"VIDEO_TS.VOB", 65536}};

    // 18432 bytes: the C library writes 16384 at once and keeps the rest in its
    // buffer, so the failure shows only when the file is closed.
    r = &row("ifo_tail_written_at_close", discs::sample_disc, {"-T", "1"},
             "Error writing @/VTS_01_0.IFO\n" + set1 + write_at("VTS_01_0.IFO", 17000, EFBIG));
    r->file_limit = 17000; // the failed IFO is removed

    r = &row("cell_write", discs::long_disc, {"-t", "1"},
             "Error writing TITLE VOB\n" + title1 + write_at("VTS_01_1.VOB", 1 << 20, EFBIG));
    r->file_limit = 1 << 20;
    r->title_files = chapters_of_title_1(1);
    r->files = {{"VTS_01_1.VOB", 1 << 20}};

    // Target levels in the way.
    r = &row("target_is_a_file", discs::sample_disc, {"-M"},
             "The target directory is not valid, it may be a ordinary file\n"
             "Faild creating title directory\n" +
                 std::string(std::strerror(ENOTDIR)) +
                 "\n%/NAME: can't be created: " + std::strerror(ENOTDIR) + "\n");
    r->obstacle = obstacle_t::target_is_a_file;
    r->levels = 0;

    r = &row("video_ts_is_a_file_under_mirror", discs::sample_disc, {"-M"},
             "The VIDEO_TS directory is not valid, it may be a ordinary file\n"
             "Error creating @/VIDEO_TS.IFO\n" +
                 std::string(std::strerror(ENOTDIR)) + "\n" + dvd_vmg +
                 write_at("VIDEO_TS.IFO", 0, ENOTDIR));
    r->obstacle = obstacle_t::video_ts_is_a_file;
    r->levels = 2;

    r = &row("video_ts_is_a_file_under_title", discs::sample_disc, {"-t", "1"},
             "The VIDEO_TS directory is not valid, it may be a ordinary file\n"
             "Error creating @/VTS_01_1.VOB\n" +
                 std::string(std::strerror(ENOTDIR)) + "\n" + title1 +
                 write_at("VTS_01_1.VOB", 0, ENOTDIR));
    r->obstacle = obstacle_t::video_ts_is_a_file;
    r->levels = 2;

    r = &row("target_unwritable", discs::sample_disc, {"-M"},
             "Faild creating title directory\n" + std::string(std::strerror(EPERM)) +
                 "\n%/NAME: can't be created: " + std::strerror(EPERM) + "\n");
    r->obstacle = obstacle_t::target_immutable;
    r->levels = 1;

    // Paths at the limit of 259 characters. VIDEO_TS.IFO and VTS_01_1.VOB have
    // the same length; -t also removes VTS_01_10.VOB, one character longer.
    r = &row("file_paths_of_259_characters", discs::sample_disc, {"-M"}, "");
    r->status = 0;
    r->file_path_chars = 259;
    r->all_mirror_files = true;

    r = &row("file_paths_of_260_characters", discs::sample_disc, {"-M"},
             "The path @/VIDEO_TS.IFO is longer than 259 characters\n" + dvd_vmg);
    r->file_path_chars = 260;

    r = &row("title_vob_path_of_259_characters", discs::sample_disc, {"-t", "1"}, "");
    r->status = 0;
    r->file_path_chars = 259;
    r->title_files = chapters_of_title_1(1);
    r->files = {{"VTS_01_1.VOB", WHOLE}};

    r = &row("title_vob_path_of_260_characters", discs::sample_disc, {"-t", "1"},
             "The path @/VTS_01_1.VOB is longer than 259 characters\n" + title1);
    r->file_path_chars = 260;

    r = &row("target_of_260_characters", discs::sample_disc, {"-M"},
             "The path % is longer than 259 characters\n");
    r->target_chars = 260;
    r->levels = 0;

    // Labels read from the disc, used as they are.
    r = &row("label_of_blanks_only", discs::sample_disc, {"-M"}, "");
    r->status = 0;
    r->label = std::string(32, ' ');
    r->title = r->label;
    r->all_mirror_files = true;

    r = &row("label_of_bytes_that_are_not_printable", discs::sample_disc, {"-M"}, "");
    r->status = 0;
    r->label = blanks("\x01\x1b[7m\x7f\xfe\xff\t\n");
    r->title = "\x01\x1b[7m\x7f\xfe\xff\t\n";
    r->all_mirror_files = true;

    // The title level is then the target itself.
    r = &row("label_starting_with_a_zero_byte", discs::sample_disc, {"-M"}, "");
    r->status = 0;
    r->label = std::string(1, '\0') + blanks("AFTER");
    r->title = "";
    r->all_mirror_files = true;
    return rows;
}

// Every entry under dir, relative, directories with a trailing '/'; sorted.
// The run's record (discvault.log) is left out: its own tests look at it.
std::vector<std::string> entries_under(const std::string &dir) {
    std::vector<std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename() == "discvault.log")
            continue;
        const std::string path = fs::relative(entry.path(), dir).string();
        entries.push_back(entry.is_directory() ? path + "/" : path);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

class FaultMatrix : public testing::TestWithParam<matrix_row_t> {};

TEST_P(FaultMatrix, ExactLinesStatusAndWhatIsLeft) {
    const matrix_row_t &row = GetParam();
    const discs::disc_t &disc = row.disc();
    std::string root = disc.root;
    std::string input = row.image ? disc.image : disc.root;
    if (row.alter) {
        root = discs::copy_tree(disc);
        row.alter(root);
        input = root;
    }
    if (!row.label.empty())
        input = discs::image_with_label(disc, row.label);

    // base/<leaf> is the target; the levels made are level[0..levels).
    const std::string base = make_temp_dir("matrix");
    std::string leaf = "out";
    const std::string video_ts_tail = (row.title.empty() ? "" : "/" + row.title) + "/VIDEO_TS";
    if (row.file_path_chars != 0)
        leaf = std::string(row.file_path_chars - base.size() - 1 - video_ts_tail.size() -
                               std::string("/VIDEO_TS.IFO").size(),
                           'd');
    if (row.target_chars != 0)
        leaf = std::string(row.target_chars - base.size() - 1, 'd');
    const std::string target = base + "/" + leaf;
    // The program composes "%s/%s/VIDEO_TS", so an empty title gives "//".
    const std::string video_ts = target + "/" + row.title + "/VIDEO_TS";
    if (row.file_path_chars != 0) {
        ASSERT_EQ((video_ts + "/VIDEO_TS.IFO").size(), row.file_path_chars);
    }
    if (row.target_chars != 0) {
        ASSERT_EQ(target.size(), row.target_chars);
    }
    std::vector<std::string> levels = {leaf + "/"};
    if (!row.title.empty())
        levels.push_back(leaf + "/" + row.title + "/");
    levels.push_back(leaf + video_ts_tail + "/");

    std::vector<std::string> expected_entries;
    immutable_guard_t guard;
    switch (row.obstacle) {
    case obstacle_t::none:
        break;
    case obstacle_t::target_is_a_file:
        write_file(target, IN_THE_WAY);
        expected_entries.push_back(leaf);
        break;
    case obstacle_t::video_ts_is_a_file:
        fs::create_directories(target + "/" + row.title);
        write_file(video_ts, IN_THE_WAY);
        expected_entries.push_back(leaf + video_ts_tail);
        break;
    case obstacle_t::target_immutable:
        fs::create_directory(target);
        if (!set_immutable(target, true))
            GTEST_SKIP() << "cannot set the immutable flag on " << target << ": "
                         << std::strerror(errno);
        guard.paths.push_back(target);
        break;
    }

    std::vector<std::string> args = row.mode;
    args.insert(args.end(), {"-i", input, "-o", target});
    if (row.label.empty())
        args.insert(args.end(), {"-n", row.title});
    const run_result_t r = row.file_limit != 0 ? run_discvault_with_file_limit(args, row.file_limit)
                           : row.fault ? run_discvault(args, DISCVAULT_FAULT_BIN, row.fault(root))
                                       : run_discvault(args);

    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.err, replace_all(replace_all(replace_all(row.err, "@", video_ts), "%", target), "&",
                                 input + "/VIDEO_TS"));
    EXPECT_EQ(r.out, "");

    // The sources: the disc's files, or the blocks a title backup must hold.
    title_blocks::file_map sources;
    std::vector<expect_t> files = row.files;
    if (row.title_files) {
        sources = row.title_files(root);
    } else {
        for (const auto &name : list_files(root + "/VIDEO_TS"))
            sources[name] = read_file(root + "/VIDEO_TS/" + name);
    }
    if (row.all_mirror_files)
        for (const auto &[name, bytes] : sources)
            files.push_back({name, WHOLE});

    int partial = 0;
    for (const auto &e : files) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(sources.count(e.name)) << "no source";
        const std::string &source = sources.at(e.name);
        const std::string written = read_file(video_ts + "/" + e.name);
        expected_entries.push_back(leaf + video_ts_tail + "/" + e.name);
        if (e.size == WHOLE) {
            EXPECT_TRUE(written == source) << "differs from its source";
            continue;
        }
        ++partial;
        EXPECT_LT(static_cast<std::size_t>(e.size), source.size()) << "a row claiming a prefix";
        EXPECT_EQ(written.size(), static_cast<std::size_t>(e.size));
        EXPECT_TRUE(source.starts_with(written)) << "no prefix of its source";
    }
    EXPECT_LE(partial, 1) << "only the file being written may be partial";

    for (std::size_t level = 0; level < levels.size() && level < std::size_t(row.levels); ++level)
        expected_entries.push_back(levels[level]);
    std::sort(expected_entries.begin(), expected_entries.end());
    expected_entries.erase(std::unique(expected_entries.begin(), expected_entries.end()),
                           expected_entries.end());
    EXPECT_EQ(entries_under(base), expected_entries);
    if (row.obstacle == obstacle_t::target_is_a_file) {
        EXPECT_EQ(read_file(target), IN_THE_WAY);
    }
    if (row.obstacle == obstacle_t::video_ts_is_a_file) {
        EXPECT_EQ(read_file(video_ts), IN_THE_WAY);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(matrix_rows()),
                         [](const testing::TestParamInfo<matrix_row_t> &param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
