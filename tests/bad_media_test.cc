// The test sources that fail in the kernel: the FUSE file system with
// unreadable and flaky blocks, and a read-only loop device over it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "disc_builder.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

// Reads blocks [first, first + blocks) of path; returns the bytes, or sets
// *error to errno of a failed read.
std::string read_blocks(const std::string &path, std::uint64_t first, std::uint64_t blocks,
                        int *error) {
    *error = 0;
    // One buffer for the whole run, sized before the read, so a single pread can fill it and its
    // length is what the result is measured against.
    std::string bytes(blocks * media::BLOCK, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return "";
    }
    // The run goes out as one request on purpose: the FUSE test counts requests, and a loop over
    // single blocks would hide that one bad block fails the whole read.
    const ssize_t n =
        pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(first * media::BLOCK));
    // errno is saved before close, which may overwrite it.
    if (n < 0)
        *error = errno;
    close(fd);
    // A short read, as at the end of the file, also gives "", but with *error still 0: errno has
    // no meaning there.
    if (n < 0 || static_cast<std::size_t>(n) != bytes.size())
        return "";
    return bytes;
}

// The expected bytes, read from the image file itself and not through the served copy. The error
// is dropped; a failed read shows as "" in the comparison.
std::string image_blocks(const std::string &image, std::uint64_t first, std::uint64_t blocks) {
    int error = 0;
    return read_blocks(image, first, blocks, &error);
}

TEST(BadMedia, FuseFailsBadAndFlakyBlocksAndCountsReads) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::sample_disc().image;
    // Blocks 100 and 101 fail on each read. Block 200 has a third number, 2: its first two reads
    // fail and later ones succeed.
    const media::fuse_image_t served({image, {{100, 2}, {200, 1, 2}}});

    struct row_t {
        const char *name;
        std::uint64_t first, blocks;
        bool fails;
    };
    // The order of the rows matters, because the flaky block counts its reads across them: 200
    // fails alone, fails again inside 199 to 201, then reads well twice.
    const row_t rows[] = {
        {"block before the bad range", 99, 1, false},
        {"first bad block", 100, 1, true},
        {"last bad block", 101, 1, true},
        {"a read that only touches the bad range fails whole", 96, 5, true},
        {"block after the bad range", 102, 1, false},
        {"flaky block, first read", 200, 1, true},
        {"flaky block, second read", 199, 3, true},
        {"flaky block, third read", 200, 1, false},
        {"flaky block stays good", 200, 1, false},
    };
    for (const row_t &row : rows) {
        int error = 0;
        const std::string bytes = read_blocks(served.path(), row.first, row.blocks, &error);
        if (row.fails) {
            EXPECT_EQ(error, EIO) << row.name;
        } else {
            EXPECT_EQ(error, 0) << row.name;
            EXPECT_TRUE(bytes == image_blocks(image, row.first, row.blocks)) << row.name;
        }
    }
    // One entry per pread, so no read was split or answered from a cache. Either would also upset
    // the flaky block's count.
    EXPECT_EQ(served.reads().size(), std::size(rows));
    // Failed reads count too: blocks 199 and 201 were asked for once, in the three-block row, and
    // block 200 in that row and three others.
    EXPECT_EQ(served.reads_of(199, 3), (std::vector<int>{1, 4, 1}));
    served.clear_reads();
    EXPECT_TRUE(served.reads().empty());
}

TEST(BadMedia, LoopDeviceOverServedImageFailsAroundTheBadBlock) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = media::loop_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::sample_disc().image;
    const media::fuse_image_t served({image, {{300, 1}}});
    // Declared after served, so it is destroyed first and the loop device lets go of the file
    // before the file system under it ends.
    const media::loop_device_t loop(served.path());

    int error = 0;
    read_blocks(loop.path(), 300, 1, &error);
    EXPECT_EQ(error, EIO) << "the bad block through " << loop.path();
    // The kernel may read more around a block than was asked, so a neighbour of block 300 could
    // fail with it. Block 16 is far enough away to prove that the device still works.
    const std::string far = read_blocks(loop.path(), 16, 1, &error);
    EXPECT_EQ(error, 0) << "a block far from it";
    EXPECT_TRUE(far == image_blocks(image, 16, 1));
}

// Blocks the kernel can't read, without --rescue: the classic lines, then the
// disc's file, the byte in it and the system's text, and what to do; a failed
// IFO leaves no file behind.
TEST(BadMedia, AFailedReadNamesTheDiscsFileAndTheByte) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::sample_disc().image;
    struct row_t {
        const char *name;
        const char *file;          // of the disc, with the bad blocks
        std::uint64_t first_block; // in it
        std::vector<std::string> mode;
        std::string classic; // the lines before the new ones
    };
    // The bad block sits past the start of each file, so the reported byte can't be right by being
    // 0.
    const std::vector<row_t> rows = {
        {"title_vob",
         "VTS_01_1.VOB",
         40,
         {"-M"},
         "Error reading TITLE VOB\nMirror of Title set 1 faild\nMirror of DVD faild\n"},
        {"title_set_ifo",
         "VTS_01_0.IFO",
         3,
         {"-T", "1"},
         "Error reading IFO for title set 1\nMirror of Title set 1 faild\n"
         "Mirror of title set 1 faild\n"},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const media::image_file_t file = media::image_file(image, row.file);
        // Turns a block of the file into a block of the image, which is what the file system
        // counts in.
        const media::fuse_image_t served({image, {{file.first_block + row.first_block, 2}}});
        const std::string out = make_temp_dir("badread");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", served.path(), "-o", out, "-n", "X"});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 255);
        // The whole of standard error is compared, so an extra line fails too. The byte counts
        // from the start of the file on the disc, not of the image: block 3 of the IFO gives 3 *
        // BLOCK.
        EXPECT_EQ(r.err,
                  row.classic + served.path() + "/VIDEO_TS/" + row.file + ": read error at byte " +
                      std::to_string(row.first_block * media::BLOCK) + ": " + std::strerror(EIO) +
                      "\nrun again with --rescue to read past unreadable blocks\n");
        if (std::string(row.file).ends_with(".IFO")) {
            EXPECT_FALSE(fs::exists(out + "/X/VIDEO_TS/" + row.file)) << "an empty IFO left";
        }
    }
}

TEST(BadMedia, BackupWithoutRescueStopsAtAnUnreadableTitleBlock) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = discs::sample_disc().image;
    const media::image_file_t vob = media::image_file(image, "VTS_01_1.VOB");
    // Blocks 40 to 42 of the VOB.
    const media::fuse_image_t served({image, {{vob.first_block + 40, 3}}});
    const std::string out = make_temp_dir("badmedia");

    const run_result_t r = run_discvault({"-M", "-i", served.path(), "-o", out, "-n", "X"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error reading TITLE VOB\nMirror of Title set 1 faild\n"
                         "Mirror of DVD faild\n"),
              std::string::npos)
        << r.err;
    // The failure in the VOB must not cost the title set's IFO, which still has to match the
    // sample disc's.
    EXPECT_TRUE(same_file(out + "/X/VIDEO_TS/VTS_01_0.IFO",
                          discs::sample_disc().video_ts() + "/VTS_01_0.IFO"));
}

} // namespace
