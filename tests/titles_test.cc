/*
 * Checks the title record that DVDGetInfo builds for a disc, both for discs as authored and for
 * copies with a damaged video manager. titles_of opens a path and returns the record, or null, and
 * expect_titles compares it field by field with a table of rows. For the damage, layout_of first
 * takes the tables' byte offsets from libdvdread's reading of the intact tree; the tests then
 * patch a copy of that tree at those offsets. The expected rows for a damaged disc are the
 * authored ones with only the affected fields changed.
 */
#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "inventory/titles.h"
#include "inventory_discs.h"

namespace {

// The fields of one title in the record's order.
struct expected_title_t {
    // The order matters, as rows are written without names: {3, 2, 2, 3, 0, 1, 2, 6, 0} is title
    // 3, the second of title set 2, with 3 chapters, aspect ratio 0, 1 angle, 2 audio tracks, 6
    // channels and no subpictures.
    int title, title_set, vts_title, chapters, aspect_ratio, angles, audio_tracks, audio_channels,
        sub_pictures;
};

void expect_titles(const titles_info_t &info, const std::vector<expected_title_t> &expected) {
    // Stops before the loop can index past info.titles. An ASSERT leaves just this function, so
    // the calling test goes on.
    ASSERT_EQ(info.number_of_titles, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        const titles_t &got = info.titles[i];
        const expected_title_t &want = expected[i];
        SCOPED_TRACE("title " + std::to_string(i + 1));
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.title_set, want.title_set);
        EXPECT_EQ(got.vts_title, want.vts_title);
        EXPECT_EQ(got.chapters, want.chapters);
        EXPECT_EQ(got.aspect_ratio, want.aspect_ratio);
        EXPECT_EQ(got.angles, want.angles);
        EXPECT_EQ(got.audio_tracks, want.audio_tracks);
        EXPECT_EQ(got.audio_channels, want.audio_channels);
        EXPECT_EQ(got.sub_pictures, want.sub_pictures);
    }
}

titles_info_ptr titles_of(const std::string &path) {
    // The disc is closed on return while the record lives on in the caller. Null means that the
    // disc didn't open, which also adds a failure, or that DVDGetInfo gave no record.
    auto dvd = discs::open_disc(path);
    EXPECT_TRUE(dvd) << path;
    return titles_info_ptr(dvd ? DVDGetInfo(dvd.get()) : nullptr);
}

// Where the video manager's tables lie in VIDEO_TS.IFO.
struct vmg_layout_t {
    // Both offsets count from the start of the file.
    std::uint64_t tt_srpt_bytes;
    std::uint64_t vts_atrt_bytes;
    std::vector<std::uint64_t> attributes_bytes; // of title set n at [n - 1]
};

vmg_layout_t layout_of(const std::string &path) {
    vmg_layout_t layout{};
    auto dvd = discs::open_disc(path);
    ifo_ptr vmg(dvd ? ifoOpen(dvd->reader.get(), 0) : nullptr);
    EXPECT_TRUE(vmg && vmg->vts_atrt);
    if (!vmg || !vmg->vts_atrt)
        return layout;
    // The header gives table positions in sectors, so sector 1 is byte 2048. The offsets in
    // vts_atrt count from the start of that table, which is why its own position is added below.
    layout.tt_srpt_bytes = std::uint64_t{vmg->vmgi_mat->tt_srpt} * DVD_VIDEO_LB_LEN;
    layout.vts_atrt_bytes = std::uint64_t{vmg->vmgi_mat->vts_atrt} * DVD_VIDEO_LB_LEN;
    for (int n = 0; n < vmg->vts_atrt->nr_of_vtss; n++)
        layout.attributes_bytes.push_back(layout.vts_atrt_bytes +
                                          vmg->vts_atrt->vts_atrt_offsets[n]);
    return layout;
}

// Title i's entry in the title table (8 bytes of header, 12 bytes a title).
std::uint64_t title_entry(const vmg_layout_t &layout, int i) {
    // Titles count from 1: title 4 starts 8 + 36 = 44 bytes into the table.
    return layout.tt_srpt_bytes + 8 + 12 * static_cast<std::uint64_t>(i - 1);
}

constexpr int WIDE = 3;

// inventory-three as authored: the largest title set 2 holds titles 2 and 3.
const std::vector<expected_title_t> THREE{
    {1, 1, 1, 2, WIDE, 1, 1, 2, 1},
    {2, 2, 1, 1, 0, 1, 2, 6, 0},
    {3, 2, 2, 3, 0, 1, 2, 6, 0},
    {4, 3, 1, 1, WIDE, 1, 1, 1, 2},
};

} // namespace

TEST(InventoryTitles, AuthoredDiscs) {
    titles_info_ptr sample = titles_of(discs::sample_disc().image);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->main_title_set, 1);
    expect_titles(*sample, {{1, 1, 1, 3, WIDE, 1, 2, 6, 0}});

    const discs::disc_t &three = discs::build_disc(inventory_discs::cases()[0].plan);
    for (const std::string &path : {three.image, three.root}) {
        SCOPED_TRACE(path);
        titles_info_ptr info = titles_of(path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->main_title_set, 2);
        expect_titles(*info, THREE);
    }
}

// Tables that libdvdread lets through: nothing is read outside them, and
// what they lack counts as 0.
TEST(InventoryTitles, DamagedVideoManager) {
    const discs::disc_t &three = discs::build_disc(inventory_discs::cases()[0].plan);
    const vmg_layout_t layout = layout_of(three.root);
    ASSERT_EQ(layout.attributes_bytes.size(), 3u);
    // Index 1 is title set 2, which holds titles 2 and 3, so this one byte changes both rows.
    const std::uint64_t audio_streams =
        layout.attributes_bytes[1] + offsetof(vts_attributes_t, nr_of_vtstt_audio_streams);
    const std::uint64_t title_set_nr = offsetof(title_info_t, title_set_nr);

    struct row_t {
        const char *name;
        std::function<void(const std::string &root)> alter;
        int main_title_set;
        std::vector<expected_title_t> titles;
    };
    // Chapters and angles come from the title table and survive; aspect ratio, audio and
    // subpictures belong to the title set's attributes and drop to 0 without them. With nine
    // streams declared the track count becomes 9, but the channels stay at 6.
    std::vector<expected_title_t> fewer = THREE, nine = THREE, none = THREE, outside = THREE;
    fewer[3] = {4, 3, 1, 1, 0, 1, 0, 0, 0};
    nine[1].audio_tracks = nine[2].audio_tracks = 9;
    for (expected_title_t &title : none)
        title = {title.title, title.title_set, title.vts_title, title.chapters, 0, 1, 0, 0, 0};
    outside[0] = {1, 0, 1, 2, 0, 1, 0, 0, 0};
    outside[3] = {4, 200, 1, 1, 0, 1, 0, 0, 0};
    const std::vector<row_t> rows{
        {"attributes of two title sets for three",
         [&](const std::string &root) {
             discs::patch_be16(root, "VIDEO_TS.IFO", layout.vts_atrt_bytes, 2);
         },
         2, fewer},
        {"nine audio streams declared, attributes of eight scanned",
         [&](const std::string &root) {
             discs::patch_bytes(root, "VIDEO_TS.IFO", audio_streams, {9});
         },
         2, nine},
        {"no title set: no main title set",
         [](const std::string &root) { discs::patch_be16(root, "VIDEO_TS.IFO", 0x3e, 0); }, 0,
         none},
        {"titles of title sets 0 and 200",
         [&](const std::string &root) {
             discs::patch_bytes(root, "VIDEO_TS.IFO", title_entry(layout, 1) + title_set_nr, {0});
             discs::patch_bytes(root, "VIDEO_TS.IFO", title_entry(layout, 4) + title_set_nr, {200});
         },
         2, outside},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string root = discs::copy_tree(three);
        row.alter(root);
        testing::internal::CaptureStderr();
        titles_info_ptr info = titles_of(root);
        // The capture ends before the ASSERT below, which could otherwise leave the test with
        // stderr still captured.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->main_title_set, row.main_title_set);
        expect_titles(*info, row.titles);
    }
}

// More than 99 title sets is no DVD-Video: no record, no message.
TEST(InventoryTitles, TooManyTitleSets) {
    const std::string root = discs::copy_tree(discs::build_disc(inventory_discs::cases()[0].plan));
    discs::patch_be16(root, "VIDEO_TS.IFO", 0x3e, 100);
    testing::internal::CaptureStderr();
    titles_info_ptr info = titles_of(root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(info);

    // 99 is the highest count accepted. The record comes back with the same main title set,
    // although the disc has just three.
    discs::patch_be16(root, "VIDEO_TS.IFO", 0x3e, 99);
    info = titles_of(root);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->main_title_set, 2);
}
