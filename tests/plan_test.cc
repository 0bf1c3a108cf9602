// The planners on hand-made inventories: the whole plan of a mode, step by
// step, with its texts, compared as one record.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "copy/cell_writer.h"
#include "copy/plan.h"
#include "modes/mirror.h"

namespace {

// Bytes in one DVD block. The helpers take sizes in blocks and multiply by this, so the tables
// below can be read in blocks.
constexpr int B = 2048;

// Builds one title set's inventory from block counts. VOB n of the title lies at size_vob[n - 1],
// so {700, 414} gives VOB 1 700 blocks and VOB 2 414. Every field not set here stays zero, and an
// empty list means no title VOBs.
title_set_t files_of(int ifo_blocks, int menu_blocks, std::vector<int> vob_blocks) {
    title_set_t files{};
    files.size_ifo = ifo_blocks * B;
    files.size_bup = ifo_blocks * B;
    files.size_menu = menu_blocks * B;
    files.number_of_vob_files = static_cast<int32_t>(vob_blocks.size());
    for (std::size_t i = 0; i < vob_blocks.size(); ++i)
        files.size_vob[i] = vob_blocks[i] * B;
    return files;
}

// Title set 0 stands for the VMG in these three helpers, and an IFO or BUP carries 0 as its file
// number.
video_ts_file_t ifo(int title_set) { return {video_ts_kind_t::ifo, title_set, 0}; }
video_ts_file_t bup(int title_set) { return {video_ts_kind_t::bup, title_set, 0}; }
// Number 0 is the menu VOB; the title VOBs count from 1.
video_ts_file_t vob(int title_set, int n) { return {video_ts_kind_t::vob, title_set, n}; }

// A write step with no block ranges, as the IFO and BUP steps expect. The count is widened to 64
// bits before the multiplication, so the size can't overflow an int.
plan_step_t write_bytes(video_ts_file_t file, dvd_read_domain_t domain, int blocks,
                        std::string text) {
    plan_step_t step;
    step.action = plan_action_t::write;
    step.file = file;
    step.domain = domain;
    step.size_bytes = int64_t{blocks} * B;
    step.text = std::move(text);
    return step;
}

// The size comes from the range itself, so the two can't disagree: {0, 45, 0} gives 45 * 2048 =
// 92160 bytes.
plan_step_t write_blocks(video_ts_file_t file, dvd_read_domain_t domain, block_range_t range,
                         std::string text) {
    plan_step_t step = write_bytes(file, domain, range.blocks, std::move(text));
    step.ranges = {range};
    return step;
}

// Here the caller gives the total, which has to equal the sum of the ranges' blocks: ranges of 100
// and 100 need 200.
plan_step_t append(video_ts_file_t file, std::vector<block_range_t> ranges, int blocks) {
    plan_step_t step = write_bytes(file, DVD_READ_TITLE_VOBS, blocks, "");
    step.open = target_open_t::append;
    step.ranges = std::move(ranges);
    return step;
}

plan_step_t remove(video_ts_file_t file, bool only_if_there, std::string text) {
    plan_step_t step;
    step.action = plan_action_t::remove;
    step.file = file;
    step.only_if_there = only_if_there;
    step.text = std::move(text);
    return step;
}

plan_step_t with_action(plan_action_t action, std::string text) {
    plan_step_t step;
    step.action = action;
    step.text = std::move(text);
    return step;
}

// A readable dump of a plan, for the failure message.
std::string shown(const plan_t &plan) {
    std::string text;
    for (const plan_step_t &s : plan.steps) {
        char name[VIDEO_TS_NAME_BYTES];
        video_ts_file_name(name, s.file);
        text += std::to_string(static_cast<int>(s.action)) + " " + name + " " +
                std::to_string(s.size_bytes) + (s.only_if_there ? " there" : "");
        for (const block_range_t &r : s.ranges)
            text += " [" + std::to_string(r.first_block) + "+" + std::to_string(r.blocks) + "@" +
                    std::to_string(r.target_offset_bytes) + "]";
        text += " '" + s.text + "'\n";
    }
    return text;
}

TEST(Plan, WholeFileModes) {
    // Index 0 is the VMG, so three entries make the two title sets counted in info. Set 1 has no
    // menu and two title VOBs; set 2 has a menu and one.
    title_set_t sets[3] = {files_of(6, 45, {}), files_of(9, 0, {700, 414}), files_of(9, 10, {20})};
    const title_set_info_t info{2, sets};
    const std::string vmg = "Mirror of VMG faild\n";
    const std::string ts1 = "Mirror of Title set 1 faild\n";
    const std::string ts2 = "Mirror of Title set 2 faild\n";
    std::vector<plan_step_t> mirror = {
        write_bytes(ifo(0), DVD_READ_INFO_FILE, 6, vmg),
        write_bytes(bup(0), DVD_READ_INFO_BACKUP_FILE, 6, vmg),
        write_blocks(vob(0, 0), DVD_READ_MENU_VOBS, {0, 45, 0}, vmg),
        remove(vob(1, 0), true, ts1),
    };
    // Set 1 has VOBs 1 and 2 but no menu, so the names to clear are 0 and 3 to 10. They go before
    // the set's first write, and only if they are there.
    for (int n = 3; n <= 10; ++n)
        mirror.push_back(remove(vob(1, n), true, ts1));
    for (const plan_step_t &s : {write_bytes(ifo(1), DVD_READ_INFO_FILE, 9, ts1),
                                 write_bytes(bup(1), DVD_READ_INFO_BACKUP_FILE, 9, ts1),
                                 write_blocks(vob(1, 1), DVD_READ_TITLE_VOBS, {0, 700, 0}, ts1),
                                 write_blocks(vob(1, 2), DVD_READ_TITLE_VOBS, {700, 414, 0}, ts1)})
        mirror.push_back(s);
    // Set 2 has a menu and VOB 1, so the names to clear start at 2.
    for (int n = 2; n <= 10; ++n)
        mirror.push_back(remove(vob(2, n), true, ts2));
    for (const plan_step_t &s : {write_bytes(ifo(2), DVD_READ_INFO_FILE, 9, ts2),
                                 write_bytes(bup(2), DVD_READ_INFO_BACKUP_FILE, 9, ts2),
                                 write_blocks(vob(2, 0), DVD_READ_MENU_VOBS, {0, 10, 0}, ts2),
                                 write_blocks(vob(2, 1), DVD_READ_TITLE_VOBS, {0, 20, 0}, ts2)})
        mirror.push_back(s);

    // Title set 1's second VOB no whole number of blocks: what comes before
    // it is written, then the refusal ends the run.
    title_set_t bad[3] = {sets[0], sets[1], sets[2]};
    bad[1].size_vob[1] += 1;
    const title_set_info_t bad_info{2, bad};
    // Fifteen steps are the VMG's 3, the 9 removals and set 1's IFO, BUP and first VOB. Adding or
    // removing a step above shifts this count and the 16 below.
    std::vector<plan_step_t> refused(mirror.begin(), mirror.begin() + 15);
    refused.push_back(
        with_action(plan_action_t::refuse,
                    "The Title VOB number 2 of title set 1 doesn't have a valid DVD size\n" + ts1));

    // A gap: VOB 1 is empty while VOB 2 is there.
    title_set_t gap[3] = {sets[0], sets[1], sets[2]};
    // The inventory is made by hand, so the size and the missing number have to be set together.
    // The VOB count stays 2.
    gap[1].size_vob[0] = 0;
    gap[1].missing_vob = 1;
    const title_set_info_t gap_info{2, gap};
    std::vector<plan_step_t> gapped(mirror.begin(), mirror.begin() + 3);
    for (const plan_step_t &s : {write_bytes(ifo(1), DVD_READ_INFO_FILE, 9, ts1),
                                 write_bytes(bup(1), DVD_READ_INFO_BACKUP_FILE, 9, ts1)})
        gapped.push_back(s);
    // The expected order is the removal of the menu name, the IFO, the BUP, then the refusal. VOB
    // 2 is not written, and names 3 to 10 are not removed.
    gapped.insert(gapped.begin() + 3, remove(vob(1, 0), true, ts1));
    gapped.push_back(with_action(plan_action_t::refuse,
                                 "Title VOB VTS_01_1.VOB is missing or empty on the DVD, so title "
                                 "set 1 can't be copied whole\n" +
                                     ts1));

    // The first 16 steps belong to the VMG and set 1; the 13 from there on are set 2's 9 removals
    // and 4 writes.
    std::vector<plan_step_t> title_set_2(mirror.begin() + 16, mirror.end());
    for (plan_step_t &s : title_set_2)
        s.text = ts2;
    // The same three steps as in the whole mirror, but under -T 0 they carry a text of their own.
    std::vector<plan_step_t> title_set_0(mirror.begin(), mirror.begin() + 3);
    for (plan_step_t &s : title_set_0)
        s.text = "Mirror of Title set 0 (VMG) faild\n";

    const struct {
        const char *name;
        plan_t got;
        std::vector<plan_step_t> want;
    } rows[] = {
        {"-M", DVDPlanMirrorOf(info), mirror},
        {"-M, a VOB of a bad size", DVDPlanMirrorOf(bad_info), refused},
        {"-M, a gap in the title VOBs", DVDPlanMirrorOf(gap_info), gapped},
        {"-T 2", DVDPlanTitleSetOf(info, 2), title_set_2},
        {"-T 0", DVDPlanTitleSetOf(info, 0), title_set_0},
        {"-T 3",
         DVDPlanTitleSetOf(info, 3),
         {with_action(plan_action_t::refuse,
                      "Can't copy title_set 3 there is only 2 title_sets present on this DVD\n")}},
    };
    for (const auto &row : rows) {
        const plan_t want{row.want};
        EXPECT_EQ(row.got, want) << row.name << "\ngot:\n"
                                 << shown(row.got) << "want:\n"
                                 << shown(want);
    }
    // Only written blocks add to the total, 1237 in all; the removals add nothing.
    EXPECT_EQ(plan_bytes(DVDPlanMirrorOf(info)),
              int64_t{6 + 6 + 45 + 9 + 9 + 700 + 414 + 9 + 9 + 10 + 20} * B);
}

// A title backup: the ten names removed, then each cell's pieces appended,
// a cell across two VOBs going on in the next one, up to a refused cell.
TEST(Plan, CellsOfATitle) {
    titles_t titles[1]{};
    titles[0].title_set = 1;
    const titles_info_t titles_info{1, 1, titles};
    title_set_t sets[2] = {files_of(6, 0, {}), files_of(9, 0, {1000, 1000})};
    const title_set_info_t info{1, sets};
    std::vector<plan_step_t> removes;
    // Unlike the mirror's removals, these are not conditional and have no text. The menu name,
    // number 0, is left alone.
    for (int n = 1; n <= 10; ++n)
        removes.push_back(remove(vob(1, n), false, ""));

    // Start and end sectors are both inclusive, so 0 to 99 is 100 blocks. Cells in the same VOB
    // share one append step, and the second range's offset of 100 * B puts it right behind the
    // first. The two VOBs hold blocks 0 to 1999: 900 to 1099 is split at 1000, and 1990 to 2010 is
    // refused with no part of it appended.
    const struct {
        const char *name;
        std::vector<int> starts, ends;
        std::vector<plan_step_t> tail;
    } rows[] = {
        {"two cells in one VOB",
         {0, 500},
         {99, 599},
         {append(vob(1, 1), {{0, 100, 0}, {500, 100, 100 * B}}, 200)}},
        {"a cell across the VOBs",
         {900},
         {1099},
         {append(vob(1, 1), {{900, 100, 0}}, 100), append(vob(1, 2), {{1000, 100, 0}}, 100)}},
        {"a cell outside the VOBs after one written",
         {0, 5000},
         {9, 5010},
         {append(vob(1, 1), {{0, 10, 0}}, 10),
          with_action(plan_action_t::refuse, "The cell starting at sector 5000 lies outside "
                                             "the title VOBs of title set 1\n")}},
        {"a cell past the VOBs",
         {1990},
         {2010},
         {with_action(plan_action_t::refuse,
                      "The cell ending at sector 2010 runs past the title VOBs of title set 1\n")}},
    };
    for (const auto &row : rows) {
        plan_t got;
        // The row is const, so the planner gets pointers into copies of its lists.
        std::vector<int> starts = row.starts, ends = row.ends;
        DVDPlanCells(got, starts.data(), ends.data(), static_cast<int>(starts.size()), 1, &info,
                     &titles_info);
        plan_t want{removes};
        want.steps.insert(want.steps.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(got, want) << row.name << "\ngot:\n" << shown(got) << "want:\n" << shown(want);
    }
}

} // namespace
