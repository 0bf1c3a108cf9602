// The image mode's pieces that need no run: the medium's layout from its
// file systems, the rescue's order of areas, the ddrescue-format map.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "files.h"
#include "image/area_order.h"
#include "image/image_map.h"
#include "inventory/volume_layout.h"
#include "scratch.h"
#include "subprocess.h"

namespace {

// Feeds made-up or authored disc data to the layout reader, the area ordering and the map code,
// and checks what comes back. Layout tests serve an in-memory image block by block through
// source_of, either whole, patched, or built byte by byte, and hold the returned extents to the
// medium's bounds and the files' real bytes. The ordering test works on extents alone and expects
// a partition of the medium. The map tests pass text and image_map_t back and forth and let
// ddrescuelog read a saved map. Extents count blocks of 2048 bytes, while map ranges count bytes.
constexpr int64_t B = 2048;

// The returned source keeps a reference to bytes, not a copy, so the string must outlive it;
// passing a temporary would leave it dangling.
block_source_t source_of(const std::string &bytes) {
    return [&bytes](int64_t block, unsigned char *data) {
        // A block is served whole or not at all: with 5000 bytes, blocks 0 and 1 succeed and block
        // 2, which would end at 6144, is refused.
        if ((block + 1) * B > static_cast<int64_t>(bytes.size()))
            return false;
        bytes.copy(reinterpret_cast<char *>(data), B, static_cast<std::size_t>(block * B));
        return true;
    };
}

// The end is exclusive, so an extent of 2 blocks from 10 covers 10 and 11 but not 12. An empty
// list covers nothing.
bool covers(const std::vector<block_extent_t> &extents, int64_t block) {
    for (const block_extent_t &e : extents)
        if (block >= e.first_block && block < e.end_block())
            return true;
    return false;
}

TEST(ImageLayout, AnAuthoredImageGivesEveryFileAndItsStructure) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string bytes = read_file(disc.image);
    const int64_t blocks = static_cast<int64_t>(bytes.size()) / B;
    const volume_layout_t layout = read_volume_layout(source_of(bytes), blocks);
    EXPECT_EQ(layout.iso9660_blocks, blocks);
    EXPECT_GT(layout.udf_end_block, 0);
    EXPECT_LE(layout.udf_end_block, blocks);
    // Each VIDEO_TS file where the tree's own listing puts it, with its bytes.
    for (const std::string &name : list_files(disc.video_ts())) {
        // Points into layout.files, which stays unchanged for the rest of the test. Null after the
        // loop means the reader missed the file.
        const volume_file_t *found = nullptr;
        for (const volume_file_t &f : layout.files)
            found = f.path == "/VIDEO_TS/" + name ? &f : found;
        // Has to be fatal, because the lines below dereference found.
        ASSERT_NE(found, nullptr) << name;
        const std::string file = read_file(disc.video_ts() + "/" + name);
        EXPECT_EQ(found->size_bytes, static_cast<int64_t>(file.size())) << name;
        // Comparing the content proves the start block: a wrong first_block would show other bytes
        // even where the size agrees.
        EXPECT_EQ(
            bytes.compare(static_cast<std::size_t>(found->first_block * B), file.size(), file), 0)
            << name;
        // A file's data must not be claimed as structure too, or the two kinds of extent would
        // overlap.
        EXPECT_FALSE(covers(layout.structure, found->first_block)) << name;
    }
    EXPECT_TRUE(covers(layout.structure, 16)) << "the primary volume descriptor";
    EXPECT_TRUE(covers(layout.structure, 256)) << "the UDF anchor";
}

TEST(ImageLayout, DamagedOrHostileVolumesGiveWhatTheyCan) {
    const std::string bytes = read_file(discs::sample_disc().image);
    const int64_t blocks = static_cast<int64_t>(bytes.size()) / B;
    struct row_t {
        const char *name;
        std::size_t offset;
        std::string patch;
    };
    // Offsets are absolute bytes. Block 16 holds the primary volume descriptor, with its
    // identifier at byte 1 and the root directory record at 156; within that record the extent
    // starts at byte 2 and the size at byte 10, both little-endian first.
    const row_t rows[] = {
        {"no ISO 9660 descriptor", 16 * B + 1, "XXXXX"},
        {"a root directory far past the medium", 16 * B + 156 + 2, "\xff\xff\xff\x7f"},
        {"a root directory of 4 GiB", 16 * B + 156 + 10, "\xff\xff\xff\xff"},
        {"no UDF anchor", 256 * B, std::string(16, '\0')},
    };
    // Only upper bounds are checked, so a reader that returns empty lists for a damaged volume
    // passes.
    for (const row_t &row : rows) {
        std::string damaged = bytes;
        damaged.replace(row.offset, row.patch.size(), row.patch);
        const volume_layout_t layout = read_volume_layout(source_of(damaged), blocks);
        for (const block_extent_t &e : layout.structure)
            EXPECT_LE(e.end_block(), blocks) << row.name;
        // Strictly less, since this is a block that must exist, while end_block() above is
        // exclusive and may equal the block count.
        for (const volume_file_t &f : layout.files)
            EXPECT_LT(f.first_block, blocks) << row.name;
    }
    // A medium cut short: nothing past its end is read or listed.
    const volume_layout_t cut = read_volume_layout(source_of(bytes), 300);
    // The source still has the whole image behind it, so the limit of 300 reaches the reader only
    // as its block count.
    for (const block_extent_t &e : cut.structure)
        EXPECT_LE(e.end_block(), 300);
}

// A medium with only a primary volume descriptor, whose root directory of
// 100 blocks at block 20 lists the given records in its first block.
std::string medium_with_root(int64_t blocks, const std::vector<std::string> &records) {
    std::string bytes(static_cast<std::size_t>(blocks * B), '\0');
    // Writes the little-endian half of a both-endian ISO 9660 field; the big-endian half stays
    // zero. For example 204800, which is 0x32000, becomes the bytes 00 20 03 00.
    const auto put32 = [&bytes](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The literal is split because a hex escape takes every hex digit after it, and the C and D of
    // the identifier would be swallowed.
    bytes.replace(16 * B, 6,
                  "\x01"
                  "CD001");
    put32(16 * B + 80, static_cast<uint32_t>(blocks));
    put32(16 * B + 156 + 2, 20);
    put32(16 * B + 156 + 10, 100 * B);
    // Records are packed without gaps and must fit in block 20, as ISO 9660 lets no record cross a
    // block. Sixty records of 34 bytes take 2040 of its 2048; the zeros after them end the list.
    std::size_t at = 20 * B;
    for (const std::string &r : records) {
        bytes.replace(at, r.size(), r);
        at += r.size();
    }
    return bytes;
}

// A directory record: its extent, size, flags and a one-letter name.
std::string directory_record(uint32_t extent, uint32_t size, bool is_directory, char name) {
    // 33 fixed bytes plus a name of one byte make 34, an even length, so no padding byte is
    // needed.
    std::string r(34, '\0');
    r[0] = 34;
    for (int i = 0; i < 4; ++i) {
        r[2 + i] = static_cast<char>(extent >> (8 * i));
        r[10 + i] = static_cast<char>(size >> (8 * i));
    }
    r[25] = is_directory ? 2 : 0;
    r[32] = 1;
    r[33] = name;
    return r;
}

TEST(ImageLayout, DirectoriesThatOverlapAreReadOnce) {
    // Each block is walked as a directory at most once, however many claim it.
    struct row_t {
        const char *name;
        std::vector<std::string> records;
    };
    // The directories start at blocks 21 to 80 and run 100 blocks each, so together with the root
    // they cover only blocks 20 to 179. Walking each one in full would read most of these blocks
    // many times.
    std::vector<std::string> nested;
    for (char c = 'A'; c < 'A' + 60; ++c)
        nested.push_back(directory_record(static_cast<uint32_t>(21 + c - 'A'), 100 * B, true, c));
    const row_t rows[] = {
        {"sixty directories of 100 blocks, each starting a block into the one before", nested},
        {"a subdirectory that begins a block before its parent, whose file it lists again",
         {directory_record(19, 100 * B, true, 'D'), directory_record(600, 2048, false, 'F')}},
    };
    for (const row_t &row : rows) {
        const int64_t blocks = 2000;
        const std::string bytes = medium_with_root(blocks, row.records);
        std::vector<int> reads(blocks, 0);
        // Counts the request before passing it on, so a refused read counts as well.
        const block_source_t counted = [&](int64_t block, unsigned char *data) {
            ++reads[static_cast<std::size_t>(block)];
            return source_of(bytes)(block, data);
        };
        const volume_layout_t layout = read_volume_layout(counted, blocks);
        for (int64_t b = 0; b < blocks; ++b)
            EXPECT_LE(reads[static_cast<std::size_t>(b)], 1) << row.name << ": block " << b;
        int listed = 0;
        // In the second row the subdirectory spans blocks 19 to 118 and so contains the root's
        // block 20. Reading that block again as part of it would list the file at 600 twice.
        for (const volume_file_t &f : layout.files)
            listed += f.first_block == 600;
        EXPECT_LE(listed, 1) << row.name;
    }
}

TEST(ImageAreaOrder, EachBlockOnceInTheOrderOfWhatMatters) {
    area_inputs_t in;
    in.medium_blocks = 100;
    in.structure = {{0, 10}, {95, 10}}; // the second reaches past the end
    in.info = {{10, 2}, {40, 2}};
    in.menu_vobs = {{12, 8}};
    in.title_vobs = {{20, 20}};
    in.played = {{22, 5}, {30, 5}};
    const std::vector<image_area_t> areas = order_image_areas(in);
    // The expected areas add up to the 100 blocks of the medium. The title extent 20 to 39 loses
    // the played 22 to 26 and 30 to 34, which leaves 20 to 21, 27 to 29 and 35 to 39 as unplayed;
    // the structure extent at 95 is clipped from 10 blocks to 5.
    struct want_t {
        int64_t first, blocks;
        area_kind_t kind;
    };
    const want_t want[] = {
        {0, 10, area_kind_t::structure},    {95, 5, area_kind_t::structure},
        {10, 2, area_kind_t::info},         {40, 2, area_kind_t::info},
        {12, 8, area_kind_t::menu_vob},     {22, 5, area_kind_t::played_vob},
        {30, 5, area_kind_t::played_vob},   {20, 2, area_kind_t::unplayed_vob},
        {27, 3, area_kind_t::unplayed_vob}, {35, 5, area_kind_t::unplayed_vob},
        {42, 53, area_kind_t::rest},
    };
    // Fatal, because the loop indexes want by the size of areas.
    ASSERT_EQ(areas.size(), std::size(want));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].extent.first_block, want[i].first) << i;
        EXPECT_EQ(areas[i].extent.blocks, want[i].blocks) << i;
        EXPECT_EQ(areas[i].kind, want[i].kind) << i;
    }
    // Overlaps go to the kind read first.
    area_inputs_t overlap;
    overlap.medium_blocks = 10;
    overlap.info = {{0, 6}};
    overlap.structure = {{4, 4}};
    // Structure takes blocks 4 to 7 whole, info keeps only 0 to 3 of its six, and 8 to 9 are left
    // as rest.
    const std::vector<image_area_t> o = order_image_areas(overlap);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].kind, area_kind_t::structure);
    EXPECT_EQ(o[0].extent.first_block, 4);
    EXPECT_EQ(o[1].kind, area_kind_t::info);
    EXPECT_EQ(o[1].extent.blocks, 4);
    EXPECT_EQ(o[2].kind, area_kind_t::rest);
    EXPECT_EQ(o[2].extent.first_block, 8);
}

image_map_t sample_map() {
    image_map_t map;
    map.disc_name = "MY DISC";
    map.disc_id = "0123456789abcdef0123456789abcdef";
    map.run = "--image";
    map.current_pos_bytes = 0x1000;
    // Each range starts where the one before ends, as the format demands: 0x1000 + 0x800 is
    // 0x1800, and the last ends at 0x9000, block 18.
    map.image.ranges = {{0, 0x1000, range_state::read},
                        {0x1000, 0x800, range_state::unreadable},
                        {0x1800, 0x7800, range_state::untried}};
    return map;
}

TEST(ImageMap, ReadsBackWhatItWritesAndWhatDdrescueWrites) {
    const image_map_t map = sample_map();
    const std::string text = format_image_map(map);
    image_map_t back;
    const char *why = "";
    ASSERT_EQ(parse_image_map(text, &back, &why), 0) << why;
    // The name holds a space and shares its line with the id, so the parser must not end the name
    // at the first blank.
    EXPECT_EQ(back.disc_name, "MY DISC");
    EXPECT_EQ(back.disc_id, map.disc_id);
    EXPECT_EQ(back.run, "--image");
    EXPECT_EQ(back.current_pos_bytes, 0x1000);
    // Comparing the text again also covers what is not compared field by field, such as the
    // ranges.
    EXPECT_EQ(format_image_map(back), text);
    // ddrescue's own states and decimal numbers, each state kept, the status the phase.
    const std::string theirs = "# disc: X 0123456789abcdef0123456789abcdef\n# run: --image\n"
                               "0 / 1\n0 4096 +\n4096 2048 *\n6144 2048 /\n8192 2048 ?\n";
    ASSERT_EQ(parse_image_map(theirs, &back, &why), 0) << why;
    // The same sign means different things by place: the slash in the status line is the phase,
    // while in a range line it marks the range as unscraped.
    EXPECT_EQ(back.phase, rescue_phase_t::scraping);
    ASSERT_EQ(back.image.ranges.size(), 4u);
    EXPECT_EQ(back.image.ranges[1].state, range_state::untrimmed);
    EXPECT_EQ(back.image.ranges[2].state, range_state::unscraped);
    // A retry pass, and the finished status of an earlier version's map.
    ASSERT_EQ(parse_image_map(theirs.substr(0, 58) + "0 - 3\n0 4096 -\n", &back, &why), 0) << why;
    // The cut at 58 keeps just the two comment lines, 43 characters for the disc and 15 for the
    // run, line feeds included, so a new status line can follow.
    EXPECT_EQ(back.phase, rescue_phase_t::retrying);
    EXPECT_EQ(back.retry_pass, 3);
    EXPECT_NE(format_image_map(back).find("\n0x00000000     -               3\n"),
              std::string::npos);
}

TEST(ImageMap, RefusesWhatBreaksTheFormat) {
    const std::string head = "# disc: X 0123456789abcdef0123456789abcdef\n# run: --image\n";
    struct row_t {
        const char *name;
        std::string text;
        // What parse_image_map must return: the line at fault, counted from 1, where 0 would mean
        // success.
        int line;
    };
    const row_t rows[] = {
        {"no status line", head, 3},
        {"a status line without a status", head + "0x0\n", 3},
        {"a gap", head + "0 ?\n0 2048 +\n4096 2048 ?\n", 5},
        {"a range of no size", head + "0 ?\n0 0 +\n", 4},
        {"an unknown status", head + "0 ?\n0 2048 x\n", 4},
        {"a negative size", head + "0 ?\n0 -2048 +\n", 4},
        {"no disc line", "# run: --image\n0 ?\n0 2048 +\n", 4},
    };
    for (const row_t &row : rows) {
        image_map_t map;
        const char *why = "";
        EXPECT_EQ(parse_image_map(row.text, &map, &why), row.line) << row.name << ": " << why;
    }
}

TEST(ImageMap, DdrescuelogReadsIt) {
    // The tool is optional on the machine, so its absence skips the test instead of failing it.
    if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ddrescuelog (Debian: gddrescue)";
    const std::string path = make_temp_dir("imap") + "/x.iso.map";
    ASSERT_EQ(save_image_map(sample_map(), path.c_str()), 0);
    const std::string list = path + ".bad";
    const std::string command = "ddrescuelog -b 2048 -l- '" + path + "' > '" + list + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // With blocks of 2048 bytes, the sample's single unreadable range at 0x1000 is block 4096 /
    // 2048 = 2, and its 0x800 bytes fill just that one.
    EXPECT_EQ(read_file(list), "2\n");
}

} // namespace
