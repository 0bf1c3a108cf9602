#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "run.h"

TEST(DiscBuilder, SampleDiscOpensWithLibdvdread) {
    const auto start = std::chrono::steady_clock::now();
    const discs::disc_t &disc = discs::sample_disc();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("sample_disc: %lld ms\n", static_cast<long long>(ms));
    for (const std::string &path : {disc.root, disc.image}) {
        SCOPED_TRACE(path);
        auto dvd = discs::open_disc(path);
        ASSERT_TRUE(dvd);
        ifo_ptr vmg(ifoOpen(dvd.get(), 0));
        ASSERT_TRUE(vmg);
        ASSERT_TRUE(vmg->tt_srpt);
        EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
        EXPECT_EQ(vmg->tt_srpt->title[0].nr_of_ptts, 3);
        ifo_ptr vts(ifoOpen(dvd.get(), 1));
        ASSERT_TRUE(vts);
        EXPECT_EQ(vts->vtsi_mat->nr_of_vts_audio_streams, 2);
        EXPECT_EQ(vts->vtsi_mat->vts_video_attr.display_aspect_ratio, 3);
    }
}
