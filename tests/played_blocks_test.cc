// The blocks the program chains of a title set play, from authored discs
// and from chains patched to leave a gap.
#include <gtest/gtest.h>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "handles.h"
#include "inventory/played_blocks.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace {

played_blocks_t played_of(const std::string &root, int title_set) {
    const disc_ptr dvd = discs::open_disc(root);
    const ifo_ptr ifo(ifoOpen(dvd->reader.get(), title_set));
    return ifo ? DVDGetPlayedBlocks(ifo.get()) : played_blocks_t{{-1, -1}};
}

TEST(PlayedBlocks, ChainsOfAnAuthoredDiscPlayTheWholeTitleVobs) {
    const discs::disc_t &disc = discs::mixed_disc();
    for (int title_set : {1, 2}) {
        const int blocks = title_blocks::title_vob_blocks(disc.root, title_set);
        EXPECT_EQ(played_of(disc.root, title_set), (played_blocks_t{{0, blocks - 1}}))
            << "title set " << title_set;
    }
}

TEST(PlayedBlocks, ACellCutShortLeavesAGapAndABrokenCellAddsNothing) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string root = discs::copy_tree(disc);
    const title_blocks::vts_tables_t tables = title_blocks::tables_of(root, 1);
    const auto &cells = tables.chains.at(0).cells;
    ASSERT_GE(cells.size(), 2u);
    const int last = cells.back().second;
    // Cell 1 ends 10 blocks early: a gap before cell 2.
    discs::patch_be32(root, "VTS_01_0.IFO", tables.last_sector_at(1, 1),
                      static_cast<std::uint32_t>(cells[0].second - 10));
    // The last cell ends before it starts: it adds nothing.
    discs::patch_be32(root, "VTS_01_0.IFO",
                      tables.last_sector_at(1, static_cast<int>(cells.size())),
                      static_cast<std::uint32_t>(cells.back().first - 1));
    played_blocks_t want = {{cells[0].first, cells[0].second - 10}};
    if (cells.size() > 2)
        want.push_back({cells[1].first, cells[cells.size() - 2].second});
    EXPECT_EQ(played_of(root, 1), want) << "last block of the title VOBs " << last;
    EXPECT_FALSE(block_played(want, cells[0].second));
    EXPECT_TRUE(block_played(want, cells[0].second - 10));
    EXPECT_FALSE(block_played(want, last));
}

} // namespace
