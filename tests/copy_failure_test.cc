// How whole-file backups fail: each failure's exact lines (copier, driver,
// main), status 255, and what stays in the target. Trees are altered copies
// of authored discs; read faults come from the fault build's seam, write
// faults from a file size limit.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "copy/ifo_copy.h"
#include "copy/vob_copy.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "handles.h"
#include "immutable.h"
#include "inventory/file_set.h"
#include "lines.h"
#include "run.h"
#include "run_limits.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t BLOCK = 2048;
// Negative, because 0 is a real expectation: a file that was created but got no data.
constexpr std::int64_t WHOLE = -1;

// Whole blocks only; a partial block at the end is dropped by the division. file_size throws if
// the file is missing.
std::uint64_t blocks_of(const std::string &video_ts, const std::string &name) {
    return fs::file_size(video_ts + "/" + name) / BLOCK;
}

struct expect_t {
    std::string name;
    std::int64_t bytes; // WHOLE: the disc's file; else exactly its first bytes
};

// One failing (or, with status 0, unusual but good) backup. The test applies the fields in a fixed
// order: copy the disc, alter the copy, make the target, then dirs, old and immutable, and only
// then run. Fields a row leaves alone keep defaults that do nothing.
struct failure_case_t {
    const char *name = "";
    // A function and not a reference: the table is built while googletest registers its tests, and
    // the disc is asked for only when the case runs.
    std::function<const discs::disc_t &()> disc;
    std::vector<std::string> mode;
    std::string err; // the program's lines; @ stands for the target VIDEO_TS
    int status = 255;
    std::function<void(const std::string &root)> alter = [](const std::string &) {};
    std::vector<std::string> dirs;                          // made in the target first
    std::vector<std::pair<std::string, std::uint64_t>> old; // earlier partial copies
    std::vector<std::string> immutable;                     // in the target; "" is VIDEO_TS
    // Returns the environment for the fault build; left empty, the normal program runs. It is
    // called after alter, so it can count blocks in the disc as the run will see it.
    std::function<std::vector<std::string>(const std::string &video_ts)> fault;
    // 0 means no limit. A limit takes precedence over fault, so a row can use one or the other.
    std::uint64_t file_limit = 0;
    bool long_target = false;    // a target whose VIDEO_TS path has 250 characters
    std::vector<expect_t> files; // the target's regular files afterwards
    // When set, the test returns before it looks at files.
    bool all_files = false;      // ... or every file of the (altered) disc, whole
};

const discs::disc_t &sample() { return discs::sample_disc(); }

// Fills in what each row has to state; everything else is set on the returned value afterwards.
failure_case_t row(const char *name, std::function<const discs::disc_t &()> disc,
                   std::vector<std::string> mode, std::string err, int status = 255) {
    failure_case_t c;
    c.name = name;
    c.disc = std::move(disc);
    c.mode = std::move(mode);
    c.err = std::move(err);
    c.status = status;
    return c;
}

std::vector<failure_case_t> failure_cases() {
    // These strings hold the closing lines from the inner driver out to the mode. The same failure
    // in title set 1 thus ends in "Mirror of title set 1" under -T 1 and in "Mirror of DVD" under
    // -M.
    const std::string vmg = "Mirror of VMG faild\nMirror of DVD faild\n";
    const std::string set0 = "Mirror of Title set 0 (VMG) faild\nMirror of title set 0 faild\n";
    const std::string set1 = "Mirror of Title set 1 faild\nMirror of title set 1 faild\n";
    const std::string dvd1 = "Mirror of Title set 1 faild\nMirror of DVD faild\n";
    const std::string feature1 = "Mirror of main featur file which is title set 1 faild\n"
                                 "Mirror of main feature film of DVD faild\n";
    // The lists follow the order of copying: IFO, BUP, menu, then title VOBs, with the video
    // manager before the title sets under -M. A row expects the files that were finished before
    // its failure.
    const std::vector<expect_t> vmg_files = {
        {"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}, {"VIDEO_TS.VOB", WHOLE}};
    const std::vector<expect_t> vmg_vts1 = {{"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE},
                                            {"VIDEO_TS.VOB", WHOLE}, {"VTS_01_0.IFO", WHOLE},
                                            {"VTS_01_0.BUP", WHOLE}, {"VTS_01_0.VOB", WHOLE}};
    const std::vector<expect_t> vts1_up_to_menu = {
        {"VTS_01_0.IFO", WHOLE}, {"VTS_01_0.BUP", WHOLE}, {"VTS_01_0.VOB", WHOLE}};
    // The detail lines after a failed read of the disc's name (& its VIDEO_TS)
    // at byte at, and after a failed write of the target's name.
    const auto read_at = [](const std::string &name, long long at) {
        return "&/" + name + ": read error at byte " + std::to_string(at) + ": " +
               std::strerror(EIO) + "\nrun again with --rescue to read past unreadable blocks\n";
    };
    const auto write_at = [](const std::string &name, long long at, int error) {
        return "@/" + name + ": write error at byte " + std::to_string(at) + ": " +
               std::strerror(error) + "\n";
    };
    // The lambda keeps the pointer name, not the text. That works because the rows pass string
    // literals, which last as long as the program.
    auto resize = [](const char *name, std::uint64_t bytes) {
        return [=](const std::string &root) { discs::resize_file(root, name, bytes); };
    };
    // Ties the fault to the title VOB through its number of blocks. The number is taken from the
    // file, so a rebuilt disc of another length needs no change here.
    auto title_blocks = [](const std::string &v) {
        return "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(blocks_of(v, "VTS_01_1.VOB"));
    };

    std::vector<failure_case_t> cases;
    auto add = [&](failure_case_t c) { cases.push_back(std::move(c)); };

    // One variable serves all rows. Each call of row() replaces the whole value and add stores a
    // copy, so nothing set for one case leaks into the next.
    failure_case_t c;
    c = row("ifo_target_is_a_directory", sample, {"-M"},
            "The IFO file @/VIDEO_TS.IFO exists will try to over write it.\n"
            "The IFO @/VIDEO_TS.IFO file is not valid, it may be a directory\n" +
                vmg);
    c.dirs = {"VIDEO_TS.IFO"};
    add(c);

    c = row("bup_target_is_a_directory", sample, {"-T", "1"},
            "The BUP file @/VTS_01_0.BUP exists will try to over write it.\n"
            "The BUP @/VTS_01_0.BUP file is not valid, it may be a directory\n" +
                set1);
    c.dirs = {"VTS_01_0.BUP"};
    // The IFO is copied before the BUP is tried, so it stays although the title set failed.
    c.files = {{"VTS_01_0.IFO", WHOLE}};
    add(c);

    c = row("menu_target_is_a_directory", sample, {"-M"},
            "The Menu file @/VIDEO_TS.VOB exists will try to over write it.\n"
            "The Menu @/VIDEO_TS.VOB file is not valid, it may be a directory\n" +
                vmg);
    c.dirs = {"VIDEO_TS.VOB"};
    c.files = {{"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}};
    add(c);

    c = row("title_target_is_a_directory", sample, {"-F"},
            "The Title file @/VTS_01_1.VOB exists will try to over write it.\n"
            "The Title @/VTS_01_1.VOB file is not valid, it may be a directory\n" +
                feature1);
    c.dirs = {"VTS_01_1.VOB"};
    // -F copies the main feature's title set alone, so no VIDEO_TS files are expected.
    c.files = vts1_up_to_menu;
    add(c);

    c = row("video_ts_unwritable", sample, {"-T", "0"},
            "Error creating @/VIDEO_TS.IFO\nOperation not permitted\n" + set0 +
                write_at("VIDEO_TS.IFO", 0, EPERM));
    // An immutable directory takes no new entries, not even from root, so creating the first file
    // fails with EPERM at byte 0.
    c.immutable = {""};
    add(c);

    c = row("existing_target_cannot_be_opened", sample, {"-M"},
            "The IFO file @/VIDEO_TS.IFO exists will try to over write it.\n"
            "Error opening @/VIDEO_TS.IFO\nOperation not permitted\n" +
                vmg + write_at("VIDEO_TS.IFO", 0, EPERM));
    // One block of the IFO is already there. The open for writing is refused, so this earlier copy
    // must survive with its 2048 bytes.
    c.old = {{"VIDEO_TS.IFO", 2048}};
    c.immutable = {"VIDEO_TS.IFO"};
    c.files = {{"VIDEO_TS.IFO", 2048}};
    add(c);

    c = row("target_path_too_long", sample, {"-M"},
            "The path @/VIDEO_TS.IFO is longer than 259 characters\n" + vmg);
    // The VIDEO_TS path has 250 characters and "/VIDEO_TS.IFO" adds 13, which makes 263 and passes
    // the limit of 259.
    c.long_target = true;
    add(c);

    c = row("ifo_size_not_a_block_multiple", sample, {"-M"},
            "BUP and IFO size for fileset 1 is not the same be warened!\n"
            "The IFO of title set 1 doesn't have a valid DVD size\n" +
                dvd1);
    // 18433 is 9 * 2048 + 1, the smallest step off a block boundary. The IFO now differs from its
    // BUP in size, which brings the warning first.
    c.alter = resize("VTS_01_0.IFO", 18433);
    c.files = vmg_files;
    add(c);

    c = row("bup_size_not_a_block_multiple", sample, {"-T", "1"},
            "BUP and IFO size for fileset 1 is not the same be warened!\n"
            "The BUP of title set 1 doesn't have a valid DVD size\n" +
                set1);
    c.alter = resize("VTS_01_0.BUP", 18433);
    // The IFO is already copied when the BUP is refused: a size is judged when its file's turn
    // comes, not for the whole set in advance.
    c.files = {{"VTS_01_0.IFO", WHOLE}};
    add(c);

    c = row("menu_size_not_a_block_multiple", sample, {"-T", "0"},
            "The Menu VOB of title set 0 doesn't have a valid DVD size\n" + set0);
    // 92161 is 45 * 2048 + 1. The menu follows the IFO and BUP, so both of those are kept.
    c.alter = resize("VIDEO_TS.VOB", 92161);
    c.files = {{"VIDEO_TS.IFO", WHOLE}, {"VIDEO_TS.BUP", WHOLE}};
    add(c);

    c = row("title_vob_size_not_a_block_multiple", sample, {"-F"},
            "The Title VOB number 1 of title set 1 doesn't have a valid DVD size\n" + feature1);
    // 679937 is 332 * 2048 + 1, again a single byte too many.
    c.alter = resize("VTS_01_1.VOB", 679937);
    c.files = vts1_up_to_menu;
    add(c);

    c = row("title_vob_of_2_gib", sample, {"-M"},
            "The Title VOB number 1 of title set 1 doesn't have a valid DVD size\n" + dvd1);
    // 2^31 is a multiple of 2048, so the remainder is not what gets it refused. It is one more
    // than the largest signed 32-bit number.
    c.alter = resize("VTS_01_1.VOB", std::uint64_t{1} << 31);
    c.files = vmg_vts1;
    add(c);

    // 2^32 + 2048 bytes would wrap to one block in 32 bits.
    c = row("second_title_vob_of_4_gib_and_a_block", discs::split_disc, {"-M"},
            "The Title VOB number 2 of title set 1 doesn't have a valid DVD size\n" + dvd1);
    c.alter = resize("VTS_01_2.VOB", (std::uint64_t{1} << 32) + BLOCK);
    c.files = vmg_vts1;
    // The first title VOB is complete because the second is refused only when the copy reaches it.
    c.files.push_back({"VTS_01_1.VOB", WHOLE});
    add(c);

    c = row("title_set_one_past_the_last", sample, {"-T", "2"},
            "Can't copy title_set 2 there is only 1 title_sets present on this DVD\n"
            "Mirror of title set 2 faild\n");
    add(c);

    c = row("failed_block_in_the_middle_of_a_chunk", discs::long_disc, {"-M"},
            "Error reading TITLE VOB\n" + dvd1 + read_at("VTS_01_1.VOB", 700 * BLOCK));
    c.fault = [=](const std::string &v) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BLOCK=700", title_blocks(v)};
    };
    c.files = vmg_vts1;
    // Block 700 lies in the second chunk, blocks 512 to 1023. Only the first chunk was written, so
    // 512 blocks are kept, although the error names byte 700 * 2048 = 1433600 and blocks 512 to
    // 699 could be read.
    c.files.push_back({"VTS_01_1.VOB", 512 * BLOCK});
    add(c);

    c = row("failed_first_menu_block", sample, {"-T", "1"},
            "Error reading MENU VOB\n" + set1 + read_at("VTS_01_0.VOB", 0));
    c.fault = [](const std::string &v) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BLOCK=0",
                                        "DISCVAULT_FAIL_DOMAIN_BLOCKS=" +
                                            std::to_string(blocks_of(v, "VTS_01_0.VOB"))};
    };
    // The menu file is created before its first read, so a failure at block 0 leaves it there with
    // no bytes. An IFO or BUP whose read fails leaves no file.
    c.files = {{"VTS_01_0.IFO", WHOLE}, {"VTS_01_0.BUP", WHOLE}, {"VTS_01_0.VOB", 0}};
    add(c);

    c = row("short_ifo_read", sample, {"-M"},
            "Error reading IFO for title set 0\n" + vmg + read_at("VIDEO_TS.IFO", 12287));
    c.fault = [](const std::string &) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BYTES=1"};
    };
    c.files = {}; // no empty IFO left
    add(c);

    c = row("short_bup_read", sample, {"-T", "1"},
            "Error reading BUP for title set 1\n" + set1 + read_at("VTS_01_0.BUP", 18431));
    // With the value 2 the IFO gets through and the BUP fails; with 1, in the row before, the IFO
    // failed. Byte 18431 is 9 * 2048 - 1, the last one of the file.
    c.fault = [](const std::string &) {
        return std::vector<std::string>{"DISCVAULT_FAIL_BYTES=2"};
    };
    c.files = {{"VTS_01_0.IFO", WHOLE}}; // no empty BUP left
    add(c);

    c = row("ifo_write_fails", sample, {"-M"},
            "Error writing @/VIDEO_TS.IFO\n" + vmg + write_at("VIDEO_TS.IFO", 8192, EFBIG));
    // The IFO needs 12288 bytes, so the write breaks off after four blocks.
    c.file_limit = 8192; // the failed IFO is removed
    add(c);

    c = row("title_vob_write_fails", discs::long_disc, {"-M"},
            "Error writing TITLE VOB\n" + dvd1 + write_at("VTS_01_1.VOB", 1536 * 1024, EFBIG));
    // The limit is 768 blocks, one and a half chunks of 512. The second chunk is written halfway,
    // and unlike a broken IFO the partial VOB stays. The smaller files before it fit under the
    // limit.
    c.file_limit = 1536 * 1024;
    c.files = vmg_vts1;
    c.files.push_back({"VTS_01_1.VOB", 1536 * 1024});
    add(c);

    // The video manager declares no title sets: only its own files are there to copy, and
    // no title set to be the main feature.
    auto no_title_sets = [](const std::string &root) {
        discs::patch_be16(root, "VIDEO_TS.IFO", 0x3e, 0);
    };
    c = row("no_title_sets_mirror", discs::three_set_disc, {"-M"}, "", 0);
    c.alter = no_title_sets;
    c.files = vmg_files;
    add(c);

    c = row("no_title_sets_main_feature", discs::three_set_disc, {"-F"},
            "Guess work of main feature film faild\nMirror of main feature film of DVD faild\n");
    // The same disc that -M copies without complaint fails here, since -F has nothing to choose
    // from.
    c.alter = no_title_sets;
    add(c);

    c = row("menu_vob_missing", sample, {"-M"}, "", 0);
    c.alter = [](const std::string &root) { discs::remove_file(root, "VIDEO_TS.VOB"); };
    // The expected list is read from the altered disc, so the removed menu must be missing from
    // the copy too and no empty file may take its place.
    c.all_files = true;
    add(c);

    // Its IFO says so; one that says it has title-VOB blocks is a gap.
    c = row("title_set_without_title_vobs", discs::three_set_disc, {"-M"}, "", 0);
    c.alter = [](const std::string &root) { discs::remove_title_vobs(root, 2); };
    c.all_files = true;
    add(c);
    return cases;
}

class CopyFailure : public testing::TestWithParam<failure_case_t> {};

TEST_P(CopyFailure, EndsWithTheModesLinesAndKeepsWhatWasWritten) {
    const failure_case_t &c = GetParam();
    // Each case works on its own copy, because alter changes files and the authored disc is shared
    // with other tests.
    const std::string root = discs::copy_tree(c.disc());
    c.alter(root);
    const std::string disc_video_ts = root + "/VIDEO_TS";

    std::string target = make_temp_dir("failure");
    const std::string tail = "/NAME/VIDEO_TS";
    // Fills the path up to exactly 250 characters. With a target of 30 characters and the tail's
    // 14, 205 are added: 30 + 1 + 205 + 14 = 250.
    if (c.long_target)
        target += "/" + std::string(250 - target.size() - tail.size() - 1, 'd');
    const std::string video_ts = target + tail;
    // Checks the sum above, and also that no ordinary case happens to land on the same length.
    ASSERT_EQ(c.long_target, video_ts.size() == 250);
    fs::create_directories(video_ts);
    for (const auto &dir : c.dirs)
        fs::create_directory(video_ts + "/" + dir);
    for (const auto &[name, bytes] : c.old) {
        // The earlier copy is a true beginning of the disc's file, as a broken-off backup would
        // leave it.
        const std::string whole = read_file(disc_video_ts + "/" + name);
        std::ofstream(video_ts + "/" + name, std::ios::binary) << whole.substr(0, bytes);
    }
    // Declared outside the loop so that it lives until the test ends, also when GTEST_SKIP returns
    // early. A path is added only after its flag was set.
    immutable_guard_t guard;
    // This has to come after dirs and old: nothing could be put into VIDEO_TS once it is
    // immutable.
    for (const auto &name : c.immutable) {
        const std::string path = name.empty() ? video_ts : video_ts + "/" + name;
        // Setting the flag takes a privilege and a file system that supports it, so a refusal
        // skips the case instead of failing it.
        if (!set_immutable(path, true))
            GTEST_SKIP() << "cannot set the immutable flag on " << path << ": "
                         << std::strerror(errno);
        guard.paths.push_back(path);
    }

    const std::vector<std::string> args = [&] {
        std::vector<std::string> a = c.mode;
        // -n is required because the disc is given as a directory tree.
        a.insert(a.end(), {"-i", root, "-n", "NAME", "-o", target});
        return a;
    }();
    const run_result_t r = c.file_limit != 0 ? run_discvault_with_file_limit(args, c.file_limit)
                           : c.fault
                               ? run_discvault(args, DISCVAULT_FAULT_BIN, c.fault(disc_video_ts))
                               : run_discvault(args);

    EXPECT_EQ(r.status, c.status) << r.err;
    // The rows use @ and & because the temporary paths differ from run to run; here @ becomes the
    // target's VIDEO_TS and & the disc's.
    EXPECT_EQ(backup::program_lines(r.err),
              replace_all(replace_all(c.err, "@", video_ts), "&", disc_video_ts));
    EXPECT_EQ(r.out, "");
    for (const auto &dir : c.dirs)
        EXPECT_TRUE(fs::is_directory(video_ts + "/" + dir) && fs::is_empty(video_ts + "/" + dir))
            << dir << " was touched";

    if (c.all_files) {
        backup::expect_exact_copy(disc_video_ts, video_ts, list_files(disc_video_ts));
        return;
    }
    std::vector<std::string> names;
    for (const auto &e : c.files) {
        names.push_back(e.name);
        const std::string source = disc_video_ts + "/" + e.name;
        const std::string copy = video_ts + "/" + e.name;
        if (e.bytes == WHOLE) {
            EXPECT_TRUE(same_file(source, copy)) << e.name << " differs from the disc's";
        } else {
            const std::string kept = read_file(copy);
            // The size is checked apart from the content, because a shorter file, even an empty
            // one, would also be a prefix.
            EXPECT_EQ(kept.size(), static_cast<std::size_t>(e.bytes)) << e.name;
            EXPECT_TRUE(read_file(source).starts_with(kept)) << e.name << " is no prefix";
        }
    }
    // Rows list files in the order of copying, so the names are sorted before the comparison.
    // Comparing the complete list also catches leftovers that no row mentions.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_files(video_ts), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyFailure, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<failure_case_t> &param_info) {
                             // googletest needs names that are unique within the suite and made of
                             // letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

// Refusals of the copiers that no disc leads the modes into, called directly
// with the sample disc's inventory altered.
struct refusal_case_t {
    // alter changes the inventory in memory while the disc stays as it is, and call then runs one
    // copier on the two. result is the copier's own return value, not a program status.
    const char *name;
    std::function<void(title_set_info_t &)> alter;
    std::function<int(disc_t *, const title_set_info_t *, const char *)> call;
    int result;
    std::string err;
    std::vector<std::string> files; // written into the target VIDEO_TS
};

std::vector<refusal_case_t> refusal_cases() {
    using info_t = title_set_info_t;
    auto title_vob = [](int title_set, int vob) {
        return [=](disc_t *dvd, const info_t *info, const char *dir) {
            // The seams object is local to the lambda and lives until the copier has returned.
            plain_seams_t plain;
            return DVDCopyTileVobX(dvd, plain.seams(), info, title_set, vob, dir, "NAME");
        };
    };
    auto ifo_bup = [](int title_set) {
        return [=](disc_t *dvd, const info_t *info, const char *dir) {
            plain_seams_t plain;
            return DVDCopyIfoBup(dvd, plain.seams(), info, title_set, dir, "NAME");
        };
    };
    auto menu = [](int title_set) {
        return [=](disc_t *dvd, const info_t *info, const char *dir) {
            plain_seams_t plain;
            return DVDCopyMenu(dvd, plain.seams(), info, title_set, dir, "NAME");
        };
    };
    // The sample's title set 1 has one title VOB. This declares a second of the same size, so a
    // row can then spoil one of them; size_vob[0] belongs to VOB 1.
    auto two_vobs = [](info_t &info) {
        info.title_set[1].number_of_vob_files = 2;
        info.title_set[1].size_vob[1] = info.title_set[1].size_vob[0];
    };
    auto none = [](info_t &) {};
    // Numbers out of range and invalid sizes return 1, while a part with size 0 returns 0, as
    // there is nothing to copy.
    return {
        {"vob_past_the_count", none, title_vob(1, 2), 1, "Faild vob test\n", {}},
        {"vob_zero", none, title_vob(1, 0), 1, "Faild vob test\n", {}},
        {"title_set_past_the_last", none, title_vob(2, 1), 1, "Faild num title test\n", {}},
        {"first_vob_empty",
         [=](info_t &info) {
             two_vobs(info);
             // Has to follow two_vobs, which copies this size to VOB 2. The other way round both
             // would be 0, and it would not be clear which one was reported.
             info.title_set[1].size_vob[0] = 0;
         },
         title_vob(1, 2),
         0,
         "Faild vob 1 size test\n",
         {}},
        {"asked_vob_empty",
         [=](info_t &info) {
             two_vobs(info);
             info.title_set[1].size_vob[1] = 0;
         },
         title_vob(1, 2),
         0,
         "Faild vob 2 test\n",
         {}},
        {"earlier_vob_size_invalid",
         [=](info_t &info) {
             two_vobs(info);
             // VOB 2 is asked for and has a good size, yet the message names VOB 1: the sizes of
             // earlier VOBs are checked too.
             info.title_set[1].size_vob[0] = 2049;
         },
         title_vob(1, 2),
         1,
         "The Title VOB number 1 of title set 1 doesn't have a valid DVD size\n",
         {}},
        {"title_vob_of_the_video_manager",
         [](info_t &info) {
             // Gives the video manager a title VOB with a valid count and size, so the refusal can
             // only come from its being set 0.
             info.title_set[0].number_of_vob_files = 1;
             info.title_set[0].size_vob[0] = 2048;
         },
         title_vob(0, 1),
         1,
         "Don't try to copy a Title VOB from the VMG domain there aren't any\n",
         {}},
        {"ifo_of_title_set_past_the_last", none, ifo_bup(2), 1, "", {}},
        {"menu_of_title_set_past_the_last", none, menu(2), 1, "", {}},
        {"no_ifo_means_no_bup_either",
         [](info_t &info) {
             info.title_set[1].size_ifo = 0;
             // A BUP of 2049 bytes would be refused if it were looked at. The result 0 without a
             // message shows that the copier stops at the missing IFO.
             info.title_set[1].size_bup = 2049;
         },
         ifo_bup(1),
         0,
         "",
         {}},
        {"no_bup",
         [](info_t &info) { info.title_set[1].size_bup = 0; },
         ifo_bup(1),
         0,
         "",
         {"VTS_01_0.IFO"}},
        {"ifo_of_2049_bytes",
         [](info_t &info) { info.title_set[0].size_ifo = 2049; },
         ifo_bup(0),
         1,
         "The IFO of title set 0 doesn't have a valid DVD size\n",
         {}},
        {"no_menu", [](info_t &info) { info.title_set[1].size_menu = 0; }, menu(1), 0, "", {}},
    };
}

class CopyCopierRefusal : public testing::TestWithParam<refusal_case_t> {};

TEST_P(CopyCopierRefusal, RefusesBeforeTouchingTheTarget) {
    const refusal_case_t &c = GetParam();
    const discs::disc_t &disc = discs::sample_disc();
    const disc_ptr dvd = discs::open_disc(disc.root);
    ASSERT_TRUE(dvd);
    const title_set_info_ptr info(DVDGetFileSet(dvd.get()));
    ASSERT_TRUE(info);
    c.alter(*info);
    const std::string target = make_temp_dir("refusal");
    const std::string video_ts = target + "/NAME/VIDEO_TS";
    fs::create_directories(video_ts);

    // The copiers run inside the test process, so their messages are caught here. The disc is
    // opened and listed before this, which keeps lines from those steps out of the comparison.
    testing::internal::CaptureStderr();
    const int result = c.call(dvd.get(), info.get(), target.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.err);
    // Empty for all rows but no_bup, where the IFO is still copied.
    EXPECT_EQ(list_files(video_ts), c.files);
    for (const auto &name : c.files)
        EXPECT_TRUE(same_file(disc.video_ts() + "/" + name, video_ts + "/" + name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyCopierRefusal, testing::ValuesIn(refusal_cases()),
                         [](const testing::TestParamInfo<refusal_case_t> &param_info) {
                             return std::string(param_info.param.name);
                         });

// A run of blocks goes to the library in one call; a short answer makes the
// reader ask again for each block of the run, the failed one included.
TEST(CopyReadBlock, AShortRunIsReadAgainBlockByBlock) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string video_ts = disc.video_ts();
    const std::string target = make_temp_dir("blocks");
    const std::string log = target + "/requests";
    const run_result_t r = run_discvault(
        {"-T", "1", "-i", disc.root, "-n", "NAME", "-o", target}, DISCVAULT_FAULT_BIN,
        {"DISCVAULT_FAIL_BLOCK=700",
         "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(blocks_of(video_ts, "VTS_01_1.VOB")),
         "DISCVAULT_FAIL_LOG=" + log});
    EXPECT_EQ(r.status, 255);
    // The second chunk has to be a full run of 512 blocks for the expected log to hold; on a
    // shorter VOB the run would be cut.
    ASSERT_GT(blocks_of(video_ts, "VTS_01_1.VOB"), 1024u);

    // The menu VOB in one call, then the title VOB's chunks up to the failed one.
    std::string expected = "0 " + std::to_string(blocks_of(video_ts, "VTS_01_0.VOB")) + "\n";
    expected += "0 512\n512 512\n";
    // The run from 512 is short because of block 700, so its 512 blocks are asked for singly. The
    // requests go on past 700 up to 1023, and no third chunk follows. The log has 3 + 512 = 515
    // lines in all.
    for (int block = 512; block < 1024; ++block)
        expected += std::to_string(block) + " 1\n";
    EXPECT_EQ(read_file(log), expected);
}

} // namespace
