// A title backup of a cell over 3 GiB: the long disc's title VOBs extended
// to parts of 1 GiB (sparse, so the disc costs no disk space) and its last
// cell patched to end at their last block, as the benchmark makes its large
// discs. No output VOB may pass 1 GiB, and together they hold the cells'
// blocks in order.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/statvfs.h>
#include <vector>

#include "copy_discs.h"
#include "disc_builder.h"
#include "run.h"
#include "title_blocks.h"

namespace {

constexpr std::uint64_t BLOCK = 2048;
constexpr std::uint64_t VOB_LIMIT_BLOCKS = 524288; // 1 GiB

// True when streams a and b (file lists read one after the other) hold the
// same bytes.
bool same_concatenation(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    auto reader = [](const std::vector<std::string> &files) {
        return [files, index = std::size_t{0}, in = std::ifstream()](char *data,
                                                                     std::size_t want) mutable {
            std::size_t got = 0;
            while (got < want) {
                if (!in.is_open() || in.eof()) {
                    if (index == files.size())
                        break;
                    in = std::ifstream(files[index++], std::ios::binary);
                }
                in.read(data + got, static_cast<std::streamsize>(want - got));
                got += static_cast<std::size_t>(in.gcount());
            }
            return got;
        };
    };
    auto read_a = reader(a);
    auto read_b = reader(b);
    std::vector<char> buffer_a(1 << 20), buffer_b(1 << 20);
    for (;;) {
        const std::size_t got_a = read_a(buffer_a.data(), buffer_a.size());
        const std::size_t got_b = read_b(buffer_b.data(), buffer_b.size());
        if (got_a != got_b ||
            !std::equal(buffer_a.begin(), buffer_a.begin() + static_cast<long>(got_a),
                        buffer_b.begin()))
            return false;
        if (got_a == 0)
            return true;
    }
}

TEST(LargeTitle, CellOverThreeGibSplitsAtOneGibPerVob) {
    // Disc VOBs 1 to 3 of 1 GiB and a fourth of 300 MiB.
    const std::vector<std::uint64_t> part_blocks = {VOB_LIMIT_BLOCKS, VOB_LIMIT_BLOCKS,
                                                    VOB_LIMIT_BLOCKS, 153600};
    std::uint64_t title_blocks_total = 0;
    for (const std::uint64_t blocks : part_blocks)
        title_blocks_total += blocks;
    const std::string dir = make_temp_dir("large");
    struct statvfs room;
    ASSERT_EQ(statvfs(dir.c_str(), &room), 0);
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
    if (free_bytes < title_blocks_total * BLOCK + (512ull << 20))
        GTEST_SKIP() << "the backup needs " << title_blocks_total * BLOCK << " bytes, and " << dir
                     << " has " << free_bytes << " free";

    const std::string root = dir + "/disc";
    std::filesystem::copy(discs::long_disc().root, root, std::filesystem::copy_options::recursive);
    std::vector<std::string> disc_vobs;
    for (std::size_t k = 0; k < part_blocks.size(); ++k) {
        const std::string name = title_blocks::vts_name(1, static_cast<int>(k) + 1, "VOB");
        if (k > 0)
            write_file(root + "/VIDEO_TS/" + name, "");
        discs::resize_file(root, name, part_blocks[k] * BLOCK);
        disc_vobs.push_back(root + "/VIDEO_TS/" + name);
    }
    // The last cell of the title's chain now ends at the last block.
    const title_blocks::vts_tables_t tables = title_blocks::tables_of(root, 1);
    const int pgcn = tables.titles.at(0).back().pgcn;
    const int cells =
        static_cast<int>(tables.chains.at(static_cast<std::size_t>(pgcn - 1)).cells.size());
    for (const char *name : {"VTS_01_0.IFO", "VTS_01_0.BUP"})
        discs::patch_be32(root, name, tables.last_sector_at(pgcn, cells),
                          static_cast<std::uint32_t>(title_blocks_total - 1));

    const std::string out = dir + "/out";
    const run_result_t r = run_discvault({"-t", "1", "-i", root, "-n", "X", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The cells cover every block of the title VOBs, so the output is the
    // disc's VOBs again, each under its own name.
    const std::string video_ts = out + "/X/VIDEO_TS";
    std::vector<std::string> written;
    for (const std::string &name : list_files(video_ts)) {
        SCOPED_TRACE(name);
        const std::uint64_t bytes = std::filesystem::file_size(video_ts + "/" + name);
        EXPECT_LE(bytes, VOB_LIMIT_BLOCKS * BLOCK);
        written.push_back(video_ts + "/" + name);
    }
    EXPECT_EQ(list_files(video_ts), (std::vector<std::string>{"VTS_01_1.VOB", "VTS_01_2.VOB",
                                                              "VTS_01_3.VOB", "VTS_01_4.VOB"}));
    EXPECT_TRUE(same_concatenation(written, disc_vobs)) << "the cells' blocks differ";
}

} // namespace
