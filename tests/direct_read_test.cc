// Direct reads of a block device: through a read-only loop device over the
// FUSE file system, the direct read fails exactly on the bad blocks, where
// buffered reads of the same device lose the page-cache unit around them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>

#include "bad_media.h"
#include "copy_discs.h"
#include "disc/direct_read.h"
#include "disc/disc_block.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "rescue/direct_reads.h"
#include "run.h"

namespace {

std::uint64_t image_blocks(const std::string &image) {
    struct stat info;
    if (stat(image.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size) / media::BLOCK;
}

std::string image_block(int fd, std::uint64_t block) {
    std::string bytes(media::BLOCK, '\0');
    if (pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(block * media::BLOCK)) !=
        static_cast<ssize_t>(bytes.size()))
        return "";
    return bytes;
}

// Good blocks that buffered reads of one block at a time fail through path.
int buffered_losses(const std::string &path, std::uint64_t blocks,
                    const std::set<std::uint64_t> &bad) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int lost = 0;
    std::string bytes(media::BLOCK, '\0');
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const ssize_t got =
            pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(b * media::BLOCK));
        if (got != static_cast<ssize_t>(bytes.size()) && bad.count(b) == 0)
            ++lost;
    }
    close(fd);
    return lost;
}

TEST(DirectRead, FailsExactlyTheBadBlocksOfTheDevice) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::long_disc().image;
    const std::uint64_t blocks = image_blocks(image);
    const media::image_file_t title_vob = media::image_file(image, "VTS_01_1.VOB");
    const std::uint64_t title = title_vob.first_block;
    const std::uint64_t menu = media::image_file(image, "VTS_01_0.VOB").first_block;
    // In the title VOB: an odd block, an even one, a two-block range across
    // an even boundary; in the menu VOB one block.
    const std::uint64_t odd = (title + 40) | 1, even = (title + 600) & ~1ULL,
                        pair = ((title + 1100) & ~1ULL) + 1;
    const std::set<std::uint64_t> bad = {odd, even, pair, pair + 1, menu + 3};
    ASSERT_LT(pair + 1, title + title_vob.size_bytes / media::BLOCK);
    const media::fuse_image_t served({image, {{odd, 1}, {even, 1}, {pair, 2}, {menu + 3, 1}}});
    const int image_fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image_fd, 0);

    struct row_t {
        unsigned sector_bytes; // of the loop device
        int64_t logical_block_bytes;
        std::uint64_t blocks_a_sector;
    };
    // 4096: a logical block holds two disc blocks, and a bad one takes its
    // neighbour with it.
    for (const row_t row : {row_t{0, 512, 1}, row_t{2048, 2048, 1}, row_t{4096, 4096, 2}}) {
        const media::loop_device_t loop(served.path(), row.sector_bytes);
        const direct_device_ptr device(DVDOpenDirect(loop.path().c_str()));
        ASSERT_TRUE(device) << row.sector_bytes;
        EXPECT_EQ(device->logical_block_bytes, row.logical_block_bytes);
        std::set<std::uint64_t> failing;
        int wrong_bytes = 0;
        unsigned char data[DVD_VIDEO_LB_LEN];
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const int error = DVDReadDirectBlock(device.get(), static_cast<uint32_t>(b), data);
            if (error != 0) {
                EXPECT_EQ(error, EIO) << "block " << b;
                failing.insert(b);
            } else if (image_block(image_fd, b) !=
                       std::string(reinterpret_cast<const char *>(data), sizeof data)) {
                ++wrong_bytes;
            }
        }
        std::set<std::uint64_t> expected;
        for (std::uint64_t b : bad)
            for (std::uint64_t k = 0; k < row.blocks_a_sector; ++k)
                expected.insert(b / row.blocks_a_sector * row.blocks_a_sector + k);
        EXPECT_EQ(failing, expected) << "sector bytes " << row.sector_bytes;
        EXPECT_EQ(wrong_bytes, 0) << "sector bytes " << row.sector_bytes;
        // What the page cache costs the same device (for the README).
        std::printf("sector %u: buffered one-block reads lose %d good blocks around %zu bad\n",
                    row.sector_bytes, buffered_losses(loop.path(), blocks, bad), bad.size());
        // Past the end of the disc.
        EXPECT_EQ(DVDReadDirectBlock(device.get(), static_cast<uint32_t>(blocks), data), EIO);
    }
    close(image_fd);
}

TEST(DirectRead, OpensOnlyBlockDevices) {
    const discs::disc_t &disc = discs::sample_disc();
    EXPECT_EQ(DVDOpenDirect(disc.image.c_str()), nullptr) << "an image file";
    EXPECT_EQ(DVDOpenDirect(disc.root.c_str()), nullptr) << "a directory tree";
    EXPECT_EQ(DVDOpenDirect("/nonexistent/sr0"), nullptr) << "nothing";
}

// The first block of each domain as libdvdread counts its offsets: a direct
// read there plus k gives what DVDReadBlocks gives for block k.
TEST(DirectRead, FirstDiscBlockOfEachDomainThroughADevice) {
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::sample_disc().image;
    const media::loop_device_t loop(image);
    const disc_ptr dvd = discs::open_disc(loop.path());
    ASSERT_TRUE(dvd);
    const direct_device_ptr device(DVDOpenDirect(loop.path().c_str()));
    ASSERT_TRUE(device);

    struct row_t {
        int title_set;
        dvd_read_domain_t domain;
        const char *name; // nullptr: no such file
    };
    const row_t rows[] = {
        {0, DVD_READ_INFO_FILE, "VIDEO_TS.IFO"},
        {0, DVD_READ_INFO_BACKUP_FILE, "VIDEO_TS.BUP"},
        {0, DVD_READ_MENU_VOBS, "VIDEO_TS.VOB"},
        {1, DVD_READ_INFO_FILE, "VTS_01_0.IFO"},
        {1, DVD_READ_INFO_BACKUP_FILE, "VTS_01_0.BUP"},
        {1, DVD_READ_MENU_VOBS, "VTS_01_0.VOB"},
        {1, DVD_READ_TITLE_VOBS, "VTS_01_1.VOB"},
        {0, DVD_READ_TITLE_VOBS, nullptr},
        {98, DVD_READ_TITLE_VOBS, nullptr},
        {-1, DVD_READ_INFO_FILE, nullptr},
    };
    for (const row_t &row : rows) {
        const uint32_t first = DVDFirstDiscBlock(dvd.get(), row.title_set, row.domain);
        const std::string what = std::to_string(row.title_set) + "/" + std::to_string(row.domain);
        if (row.name == nullptr) {
            EXPECT_EQ(first, 0u) << what;
            continue;
        }
        EXPECT_EQ(first, media::image_file(image, row.name).first_block) << row.name;
        if (row.domain != DVD_READ_MENU_VOBS && row.domain != DVD_READ_TITLE_VOBS)
            continue;
        const dvd_file_ptr file(DVDOpenFile(dvd->reader.get(), row.title_set, row.domain));
        ASSERT_TRUE(file) << row.name;
        const ssize_t size_blocks = DVDFileSize(file.get());
        for (ssize_t k : {ssize_t{0}, size_blocks / 2, size_blocks - 1}) {
            unsigned char by_file[DVD_VIDEO_LB_LEN], direct[DVD_VIDEO_LB_LEN];
            ASSERT_EQ(DVDReadBlocks(file.get(), static_cast<int>(k), 1, by_file), 1) << row.name;
            ASSERT_EQ(DVDReadDirectBlock(device.get(), first + static_cast<uint32_t>(k), direct), 0)
                << row.name;
            EXPECT_EQ(std::memcmp(by_file, direct, sizeof direct), 0) << row.name << " block " << k;
        }
    }
}

} // namespace

// A rescue's one-by-one reads of a title VOB through a device with bad
// blocks: direct, only the bad blocks fail; with the bytes from libdvdread
// (a CSS disc decrypted by libdvdcss), the bad blocks fail too, and what
// reads is the disc's.
TEST(DirectRead, RescueBlocksOfATitleVobThroughADevice) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::long_disc().image;
    const media::image_file_t vob = media::image_file(image, "VTS_01_1.VOB");
    const int vob_blocks = static_cast<int>(vob.size_bytes / media::BLOCK);
    const std::set<int> bad = {41, 600, 1101, 1102};
    const media::fuse_image_t served(
        {image,
         {{vob.first_block + 41, 1}, {vob.first_block + 600, 1}, {vob.first_block + 1101, 2}}});
    const int image_fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image_fd, 0);

    for (const bool from_library : {false, true}) {
        const media::loop_device_t loop(served.path());
        const disc_ptr dvd = discs::open_disc(loop.path());
        ASSERT_TRUE(dvd);
        dvd->device = loop.path();
        direct_rescue_t direct = DVDOpenDirectRescue(dvd.get());
        ASSERT_TRUE(direct.device);
        direct.vob_data_from_library = from_library;
        const dvd_file_ptr file(DVDOpenFile(dvd->reader.get(), 1, DVD_READ_TITLE_VOBS));
        ASSERT_TRUE(file);
        const uint32_t first = DVDFirstDiscBlock(dvd.get(), 1, DVD_READ_TITLE_VOBS);
        std::set<int> failing;
        int wrong_bytes = 0;
        unsigned char data[DVD_VIDEO_LB_LEN];
        for (int b = 0; b < vob_blocks; ++b) {
            if (!DVDReadRescueBlock(direct, file.get(), DVD_READ_TITLE_VOBS, first, b, data))
                failing.insert(b);
            else if (image_block(image_fd, vob.first_block + static_cast<std::uint64_t>(b)) !=
                     std::string(reinterpret_cast<const char *>(data), sizeof data))
                ++wrong_bytes;
        }
        EXPECT_EQ(wrong_bytes, 0) << "from libdvdread " << from_library;
        if (!from_library) {
            EXPECT_EQ(failing, bad);
            continue;
        }
        for (int b : bad)
            EXPECT_EQ(failing.count(b), 1u) << "bad block " << b;
        std::printf("bytes from libdvdread: %zu good blocks lost around %zu bad\n",
                    failing.size() - bad.size(), bad.size());
    }
    close(image_fd);
}
