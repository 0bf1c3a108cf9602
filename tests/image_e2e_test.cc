// --image end to end: the whole medium as one .iso, from an image and
// through a read-only loop device, with scrambled packs, with --rescue over
// the FUSE rig, --checksums and --verify.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "copy_discs.h"
#include "css_packs.h"
#include "disc/disc_id.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "files.h"
#include "image/image_map.h"
#include "run.h"
#include "subprocess.h"
#include "suite_discs.h"
#include "walk_reads.h"

extern char **environ;

namespace {

constexpr std::uint64_t B = 2048;
constexpr const char *TITLE = "X";

std::string iso_of(const std::string &out) { return out + "/" + TITLE + "/" + TITLE + ".iso"; }

run_result_t image_run(const std::string &source, const std::string &out,
                       const std::vector<std::string> &more = {},
                       const std::vector<std::string> &env = {}) {
    std::vector<std::string> args = {"--image", "-i", source, "-o", out, "-n", TITLE};
    args.insert(args.end(), more.begin(), more.end());
    return run_discvault(args, "", env);
}

int shell(const std::string &command) { return std::system(command.c_str()); }

TEST(ImageE2E, EveryDiscFromItsImageAndThroughALoopDeviceIsTheSameBytes) {
    const std::string no_loop = media::loop_unavailable();
    for (const discs::suite_disc_t &d : discs::suite_discs()) {
        const discs::disc_t &disc = d.disc();
        std::vector<std::string> sources = {disc.image};
        std::unique_ptr<media::loop_device_t> loop;
        if (no_loop.empty()) {
            loop = std::make_unique<media::loop_device_t>(disc.image);
            sources.push_back(loop->path());
        }
        for (const std::string &source : sources) {
            SCOPED_TRACE(d.name + " from " + source);
            const std::string out = make_temp_dir("image");
            const run_result_t r = image_run(source, out);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(same_file(iso_of(out), disc.image));
            EXPECT_EQ(shell("lsdvd '" + iso_of(out) + "' >/dev/null 2>&1"), 0);
            const run_result_t info = run_discvault({"-I", "-i", iso_of(out)});
            const run_result_t want = run_discvault({"-I", "-i", disc.image});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(info.out.substr(info.out.find('\n')), want.out.substr(want.out.find('\n')));
        }
    }
    if (!no_loop.empty())
        GTEST_SKIP() << "only from images: " << no_loop;
}

TEST(ImageE2E, FilesOutsideVideoTsKeepTheirPlaces) {
    const std::string root = discs::copy_tree(discs::sample_disc());
    std::filesystem::create_directories(root + "/AUDIO_TS");
    std::filesystem::create_directories(root + "/EXTRAS");
    std::string extra(5000, '\0');
    std::mt19937 random(7);
    for (char &c : extra)
        c = static_cast<char>(random());
    write_file(root + "/EXTRAS/NOTES.BIN", extra);
    const std::string image = discs::make_image(root, "EXTRAS");
    const std::string out = make_temp_dir("extras");
    const run_result_t r = image_run(image, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_file(iso_of(out), image));
    const std::string got = out + "/notes.bin";
    ASSERT_EQ(shell("isoinfo -i '" + iso_of(out) + "' -x '/EXTRAS/NOTES.BIN;1' > '" + got + "'"),
              0);
    EXPECT_EQ(read_file(got), extra);
}

TEST(ImageE2E, ADirectoryTreeHasNoImageAndOneModeIsAllowed) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string out = make_temp_dir("tree");
    const run_result_t tree = image_run(disc.root, out);
    EXPECT_EQ(tree.status, 255);
    EXPECT_EQ(tree.err, "A directory tree is not a disc; use -M to back up its files\n");
    EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE));
    for (const char *other : {"-M", "-I", "-F"}) {
        const run_result_t two = image_run(disc.image, out, {other});
        EXPECT_EQ(two.status, 1) << other;
        EXPECT_NE(two.err.find("are two modes; give one"), std::string::npos) << two.err;
    }
}

// A medium with no DVD-Video volume gets what -I says of it and status 255,
// in every form of the run, before anything is made or a block copied (a run
// that copied /dev/zero would never end: the time limit fails it). A disc
// whose UDF anchor is gone still has its ISO 9660 tree, and is imaged.
TEST(ImageE2E, AMediumWithoutVideoTsIsNoDisc) {
    const std::string dir = make_temp_dir("no-disc");
    write_file(dir + "/empty", "");
    std::string noise(4096, '\0');
    std::mt19937 random(28);
    for (char &c : noise)
        c = static_cast<char>(random());
    write_file(dir + "/noise", noise);
    const std::string no_udf = dir + "/no-udf.iso";
    std::filesystem::copy_file(discs::sample_disc().image, no_udf);
    {
        std::fstream f(no_udf, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(256 * B);
        f.write(std::string(B, '\0').data(), B);
        ASSERT_TRUE(f.good());
    }
    const auto limited = [](const std::vector<std::string> &args) {
        discs::spawn_t plan;
        plan.argv = {DISCVAULT_BIN};
        plan.argv.insert(plan.argv.end(), args.begin(), args.end());
        plan.time_limit_seconds = 30;
        return run_collected(plan);
    };
    for (const std::string &medium : {dir + "/empty", dir + "/noise", std::string("/dev/zero"),
                                      std::string("/dev/null"), no_udf}) {
        const run_result_t info = limited({"-I", "-i", medium});
        for (const std::vector<std::string> &more : std::vector<std::vector<std::string>>{
                 {}, {"--rescue"}, {"--checksums"}, {"--dry-run"}, {"--verify"}}) {
            SCOPED_TRACE(medium + (more.empty() ? "" : " " + more[0]));
            const std::string out = make_temp_dir("no-disc") + "/out";
            std::vector<std::string> args = {"--image", "-i", medium, "-o", out, "-n", TITLE};
            args.insert(args.end(), more.begin(), more.end());
            const run_result_t r = limited(args);
            if (medium == no_udf) {
                if (more.empty()) {
                    EXPECT_EQ(r.status, 0) << r.err;
                }
                continue;
            }
            EXPECT_EQ(info.status, 255);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, info.err);
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

// A medium cut short before its video files end (an image file truncated, a
// drive that reports less than the disc holds) is refused, plain, rescued
// and in the dry run: an image of what it has would miss the end of the
// VOBs, and the record would call it complete.
TEST(ImageE2E, AMediumCutBeforeItsVideoFilesEndIsRefused) {
    const std::string dir = make_temp_dir("cut");
    const std::string cut = dir + "/cut.iso";
    std::filesystem::copy_file(discs::sample_disc().image, cut);
    const media::image_file_t title = media::image_file(cut, "VTS_01_1.VOB");
    std::filesystem::resize_file(cut, (title.first_block + 10) * B);
    for (const std::vector<std::string> &more :
         std::vector<std::vector<std::string>>{{}, {"--rescue"}, {"--checksums"}, {"--dry-run"}}) {
        SCOPED_TRACE(more.empty() ? "plain" : more[0]);
        const std::string out = make_temp_dir("cut-out");
        const run_result_t r = image_run(cut, out, more);
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.err.find("before its video files do"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(iso_of(out)));
    }
}

TEST(ImageE2E, ScrambledPacksAreCountedAndVobBlocksGoThroughTheLibrary) {
    const std::string root = discs::copy_tree(discs::sample_disc());
    const std::vector<std::uint64_t> packs = discs::packs_of_stream(root, "VTS_01_1.VOB", 0xE0, 3);
    discs::scramble_packs(root, "VTS_01_1.VOB", packs);
    discs::scramble_packs(root, "VTS_01_0.VOB",
                          discs::packs_of_stream(root, "VTS_01_0.VOB", 0xE0, 1));
    const std::string image = discs::make_image(root, "SCRAMBLED");
    const media::image_file_t menu = media::image_file(image, "VTS_01_0.VOB");
    const media::image_file_t title = media::image_file(image, "VTS_01_1.VOB");
    const media::image_file_t ifo = media::image_file(image, "VTS_01_0.IFO");
    const std::string dir = make_temp_dir("css");
    const std::string log = dir + "/dvdcss.log";
    const struct {
        const char *name;
        std::vector<std::string> env;
        const char *ending;
    } rows[] = {
        {"without libdvdcss", {"LD_LIBRARY_PATH=/nonexistent"}, "libdvdcss could not be loaded"},
        {"with the stand-in",
         {"LD_LIBRARY_PATH=" DISCVAULT_FAKE_DVDCSS_DIR, "DISCVAULT_FAKE_DVDCSS_LOG=" + log},
         "libdvdcss was loaded but could not get its keys"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(log);
        const std::string out = make_temp_dir("css-out");
        const run_result_t r = image_run(image, out, {}, row.env);
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find(iso_of(out) + " has CSS-scrambled blocks: 4\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(row.ending), std::string::npos) << r.err;
        EXPECT_TRUE(same_file(iso_of(out), image));
        if (row.env.size() < 2)
            continue;
        // The stand-in read every VOB block with decryption asked for, and
        // no block of an IFO that way.
        std::ifstream in(log);
        std::string word;
        long long first = 0;
        int blocks = 0, flags = 0;
        std::vector<int> decrypted(static_cast<std::size_t>(std::filesystem::file_size(image) / B));
        while (in >> word >> first >> blocks >> flags)
            for (long long b = first; b < first + blocks && flags != 0; ++b)
                decrypted.at(static_cast<std::size_t>(b)) = 1;
        for (const media::image_file_t &f : {menu, title})
            for (std::uint64_t b = f.first_block; b < f.first_block + f.size_bytes / B; ++b)
                EXPECT_EQ(decrypted[b], 1) << "VOB block " << b;
        for (std::uint64_t b = ifo.first_block; b < ifo.first_block + ifo.size_bytes / B; ++b)
            EXPECT_EQ(decrypted[b], 0) << "IFO block " << b;
    }
}

TEST(ImageE2E, ADryRunSaysTheWriteAndTheRecordSaysWhetherItIsDecrypted) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string out = make_temp_dir("dry");
    const std::string bytes = std::to_string(std::filesystem::file_size(disc.image));
    const run_result_t dry = image_run(disc.image, out, {"--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "write " + iso_of(out) + " " + bytes + "\n1 file, " + bytes + " bytes\n");
    EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE));

    for (const bool css : {false, true}) {
        const std::vector<std::string> env = {css ? "LD_LIBRARY_PATH=" DISCVAULT_FAKE_DVDCSS_DIR
                                                  : "LD_LIBRARY_PATH=/nonexistent"};
        const run_result_t r = image_run(disc.image, out, {}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string log = read_file(out + "/" + TITLE + "/discvault.log");
        const std::string last = log.substr(log.rfind('{', log.rfind("\"start\"")));
        EXPECT_NE(last.find(std::string("\"mode\":\"--image\",\"image\":{\"decrypted\":") +
                            (css ? "true" : "false") +
                            "},\"files\":[{\"name\":\"X.iso\",\"bytes\":" + bytes +
                            ",\"result\":\"written\"}]"),
                  std::string::npos)
            << last;
    }
    // The title directory holds this disc now: another one is refused.
    const run_result_t other = image_run(discs::long_disc().image, out);
    EXPECT_EQ(other.status, 255);
    EXPECT_NE(other.err.find("holds a backup of another disc"), std::string::npos) << other.err;
}

TEST(ImageE2E, AnotherRunInTheTitleDirectoryOrTheDiscItselfAsTargetIsRefused) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string out = make_temp_dir("locked");
    for (const std::string &dir : {out + "/" + TITLE, out + "/" + TITLE + "/VIDEO_TS"}) {
        std::filesystem::create_directories(dir);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const run_result_t r = image_run(disc.image, out);
        ::close(fd);
        EXPECT_EQ(r.status, 255) << dir;
        EXPECT_EQ(r.err, "Another discvault run is writing " + dir + "\n") << dir;
        EXPECT_FALSE(std::filesystem::exists(iso_of(out))) << dir;
    }
    // A file mode's run meets the lock an image run holds on the title directory alone.
    {
        const std::string dir = out + "/" + TITLE;
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const run_result_t r = run_discvault({"-M", "-i", disc.image, "-o", out, "-n", TITLE});
        ::close(fd);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Another discvault run is writing " + dir + "\n");
        EXPECT_FALSE(std::filesystem::exists(out + "/" + TITLE + "/VIDEO_TS/VIDEO_TS.IFO"));
    }
    // The image named as the target of its own run.
    const std::string copy = make_temp_dir("self") + "/" + TITLE;
    std::filesystem::create_directories(copy + "/" + TITLE);
    std::filesystem::copy_file(disc.image, copy + "/" + TITLE + "/" + TITLE + ".iso");
    const run_result_t self = image_run(copy + "/" + TITLE + "/" + TITLE + ".iso", copy);
    EXPECT_EQ(self.status, 255);
    EXPECT_NE(self.err.find("The backup would overwrite the disc's own"), std::string::npos)
        << self.err;
    EXPECT_TRUE(same_file(copy + "/" + TITLE + "/" + TITLE + ".iso", disc.image));
}

TEST(ImageE2E, ChecksumsCheckAndVerifyFindsAFlippedByte) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string out = make_temp_dir("sums");
    const run_result_t r = image_run(disc.image, out, {"--checksums"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string title_dir = out + "/" + TITLE;
    EXPECT_EQ(read_file(title_dir + "/SHA256SUMS").substr(64), "  X.iso\n");
    EXPECT_EQ(shell("cd '" + title_dir + "' && sha256sum -c --quiet SHA256SUMS"), 0);

    const run_result_t same = image_run(disc.image, out, {"--verify"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err, "1 of 1 file identical\n");
    {
        std::fstream f(iso_of(out), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1000000);
        f.put('\x5a');
    }
    const run_result_t differs = image_run(disc.image, out, {"--verify"});
    EXPECT_EQ(differs.status, 4);
    EXPECT_EQ(differs.err, "X.iso: differs from byte 1000000\n0 of 1 file identical\n");
    std::filesystem::resize_file(iso_of(out), 4096);
    const run_result_t shorter = image_run(disc.image, out, {"--verify"});
    EXPECT_EQ(shorter.status, 4);
    EXPECT_NE(shorter.err.find("X.iso: 4096 bytes instead of"), std::string::npos) << shorter.err;
}

// --checksums hashes the image as it is written: the copy reads the medium's
// blocks once each, in order from its first to its last, and nothing after
// (no second read for the digest); a run without it, and a rescue with it,
// read each block as often; the line passes sha256sum -c.
TEST(ImageE2E, ChecksumsReadEachBlockOfTheMediumOnce) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const std::uint64_t blocks = read_file(disc.image).size() / B;
    std::vector<std::vector<int>> counts;
    for (const bool checksums : {true, false}) {
        const media::fuse_image_t served({disc.image, {}});
        const std::string out = make_temp_dir("sums-once");
        const run_result_t r = image_run(served.path(), out,
                                         checksums ? std::vector<std::string>{"--checksums"}
                                                   : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_file(iso_of(out), disc.image));
        counts.push_back(served.reads_of(0, blocks));
        if (!checksums)
            continue;
        const std::string title_dir = out + "/" + TITLE;
        EXPECT_EQ(shell("cd '" + title_dir + "' && sha256sum -c --quiet SHA256SUMS"), 0);
        // The copy: the reads from block 0 on that follow each other to the end.
        const std::vector<media::served_read_t> reads = served.reads();
        std::size_t first = reads.size();
        for (std::size_t k = reads.size(); k-- > 0;)
            if (reads[k].offset_bytes == 0) {
                first = k;
                break;
            }
        ASSERT_LT(first, reads.size());
        std::uint64_t next_bytes = 0;
        for (std::size_t k = first; k < reads.size(); ++k) {
            EXPECT_EQ(reads[k].offset_bytes, next_bytes) << "read " << k;
            next_bytes = reads[k].offset_bytes + reads[k].size_bytes;
        }
        EXPECT_EQ(next_bytes, blocks * B);
    }
    EXPECT_EQ(counts[0], counts[1]);
    counts.clear();
    for (const bool checksums : {true, false}) {
        const media::fuse_image_t served({disc.image, {}});
        const std::string out = make_temp_dir("sums-rescue");
        std::vector<std::string> more = {"--rescue"};
        if (checksums)
            more.emplace_back("--checksums");
        const run_result_t r = image_run(served.path(), out, more);
        ASSERT_EQ(r.status, 0) << r.err;
        counts.push_back(served.reads_of(0, blocks));
        if (checksums) {
            EXPECT_EQ(shell("cd '" + out + "/" + TITLE + "' && sha256sum -c --quiet SHA256SUMS"),
                      0);
        }
    }
    EXPECT_EQ(counts[0], counts[1]);
}

// The sample disc with 64 blocks that no program chain plays after its title
// VOB's last cell (their byte 0x14 without scrambling bits).
std::string disc_with_unplayed_blocks() {
    const std::string root = discs::copy_tree(discs::sample_disc());
    std::string more(64 * B, '\0');
    std::mt19937 random(3);
    for (char &c : more)
        c = static_cast<char>(random());
    for (std::uint64_t b = 0; b < 64; ++b)
        more[b * B + 0x14] = static_cast<char>(more[b * B + 0x14] & ~0x30);
    std::ofstream(root + "/VIDEO_TS/VTS_01_1.VOB", std::ios::app | std::ios::binary) << more;
    return discs::make_image(root, "UNPLAYED");
}

std::vector<int> map_states(const std::string &path, std::size_t blocks) {
    image_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_image_map(read_file(path), &map, &why), 0) << why;
    std::vector<int> states(blocks, '?');
    for (const map_range_t &r : map.image.ranges)
        for (int64_t p = r.pos_bytes; p < r.end_bytes(); p += static_cast<int64_t>(B))
            states.at(static_cast<std::size_t>(p) / B) = static_cast<char>(r.state);
    return states;
}

TEST(ImageE2E, ARescueReadsWhatMattersFirstAndMapsWhatStaysBad) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string image = disc_with_unplayed_blocks();
    const std::string source = read_file(image);
    const std::size_t blocks = source.size() / B;
    const media::image_file_t ifo = media::image_file(image, "VTS_01_0.IFO");
    const media::image_file_t title = media::image_file(image, "VTS_01_1.VOB");
    const std::uint64_t title_blocks = title.size_bytes / B;
    const std::uint64_t last_file_end = [&] {
        std::uint64_t end = 0;
        for (const char *name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO",
                                 "VTS_01_0.BUP", "VTS_01_0.VOB", "VTS_01_1.VOB"}) {
            const media::image_file_t f = media::image_file(image, name);
            end = std::max(end, f.first_block + f.size_bytes / B);
        }
        return end;
    }();
    ASSERT_LT(last_file_end + 20, blocks) << "the image has space after its last file";
    // The UDF reserve descriptor sequence and integrity sequence (blocks 48
    // and 64 of a genisoimage volume), an IFO block whose BUP is good, three
    // blocks of a played cell, two unplayed ones, and space after the files.
    const std::vector<media::bad_range_t> bad = {{48, 2},
                                                 {64, 1},
                                                 {ifo.first_block + 1, 1},
                                                 {title.first_block + 100, 3},
                                                 {title.first_block + title_blocks - 10, 2},
                                                 {last_file_end + 10, 1}};
    std::set<std::uint64_t> lost;
    for (const media::bad_range_t &r : bad)
        for (std::uint64_t b = r.first_block; b < r.first_block + r.blocks; ++b)
            if (b != ifo.first_block + 1)
                lost.insert(b);
    const media::fuse_image_t served({image, bad});
    const std::string out = make_temp_dir("rescue");
    const run_result_t r = image_run(served.path(), out, {"--rescue"});
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("1 unreadable block of VTS_01_0.IFO taken from VTS_01_0.BUP\n"),
              std::string::npos)
        << r.err;
    const std::string summary = std::to_string(lost.size()) + " of " + std::to_string(blocks) +
                                " blocks could not be read (18 KiB in 5 ranges, 3 of them in "
                                "played cells); they hold zeros, and " +
                                iso_of(out) + ".map lists them\n";
    EXPECT_NE(r.err.find(summary), std::string::npos) << r.err;

    // Zeros exactly where the map says '-', the medium's bytes everywhere else.
    const std::string got = read_file(iso_of(out));
    ASSERT_EQ(got.size(), source.size());
    const std::vector<int> states = map_states(iso_of(out) + ".map", blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const bool is_lost = lost.count(b) != 0;
        EXPECT_EQ(states[b], is_lost ? '-' : '+') << "block " << b;
        if (is_lost)
            EXPECT_EQ(got.compare(b * B, B, std::string(B, '\0')), 0) << "block " << b;
        else
            EXPECT_EQ(got.compare(b * B, B, source, b * B, B), 0) << "block " << b;
    }

    // Every IFO and BUP block was read before the first title-VOB block, in
    // the copy: it begins at block 0, which the walk of the navigation
    // before it never reads (a few title-VOB blocks, its navigation packets).
    std::vector<media::served_read_t> reads = served.reads();
    const auto copy_begins =
        std::find_if(reads.begin(), reads.end(),
                     [](const media::served_read_t &read) { return read.offset_bytes == 0; });
    ASSERT_NE(copy_begins, reads.end());
    reads.erase(reads.begin(), copy_begins);
    const auto touches = [](const media::served_read_t &read, const media::image_file_t &f) {
        return read.offset_bytes < f.first_block * B + f.size_bytes &&
               read.offset_bytes + read.size_bytes > f.first_block * B;
    };
    std::size_t first_title = reads.size(), last_info = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (touches(reads[i], title))
            first_title = std::min(first_title, i);
        for (const char *name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"})
            if (touches(reads[i], media::image_file(image, name)))
                last_info = i;
    }
    EXPECT_LT(last_info, first_title);

    // ddrescuelog reads the map with the summary's sizes.
    if (shell("command -v ddrescuelog >/dev/null 2>&1") == 0) {
        const std::string map = iso_of(out) + ".map";
        const std::string listed = out + "/bad.txt";
        ASSERT_EQ(shell("ddrescuelog -b 2048 -l- '" + map + "' > '" + listed + "'"), 0);
        std::string want;
        for (const std::uint64_t b : lost)
            want += std::to_string(b) + "\n";
        EXPECT_EQ(read_file(listed), want);
        ASSERT_EQ(shell("ddrescuelog -b 2048 -l+ '" + map + "' | wc -l > '" + listed + "'"), 0);
        EXPECT_EQ(std::stoul(read_file(listed)), blocks - lost.size());
    }

    // A dry run says what the map has left to read.
    const run_result_t dry = image_run(served.path(), out, {"--rescue", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "write " + iso_of(out) + " " + std::to_string(source.size()) + ", " +
                           std::to_string(lost.size() * B) + " left to read\n1 file, " +
                           std::to_string(source.size()) + " bytes\n");

    // Again: only the blocks the map holds as bad are read in the rescue's areas.
    served.clear_reads();
    const run_result_t again = image_run(served.path(), out, {"--rescue"});
    EXPECT_EQ(again.status, 3) << again.err;
    const std::vector<int> title_reads = served.reads_of(title.first_block, title_blocks);
    for (std::uint64_t k = 0; k < title_blocks; ++k) {
        const bool is_lost = lost.count(title.first_block + k) != 0;
        EXPECT_EQ(title_reads[k] > 0, is_lost) << "title VOB block " << k;
    }
    const std::vector<int> tail = served.reads_of(last_file_end, blocks - last_file_end - 2);
    for (std::uint64_t k = 0; k < tail.size(); ++k)
        EXPECT_EQ(tail[k] > 0, lost.count(last_file_end + k) != 0) << "block " << last_file_end + k;
}

TEST(ImageE2E, WithoutRescueTheFirstBadBlockEndsTheRunWithWhatCameBefore) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t bad = title.first_block + 100;
    const media::fuse_image_t served({disc.image, {{bad, 1}}});
    const std::string out = make_temp_dir("plain-bad");
    const run_result_t r = image_run(served.path(), out);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error reading " + served.path() + " at block " + std::to_string(bad) +
                         "\nrun again with --rescue to read past unreadable blocks\n"),
              std::string::npos)
        << r.err;
    const std::string got = read_file(iso_of(out));
    EXPECT_EQ(got, read_file(disc.image).substr(0, bad * B));
}

// SHA256SUMS never keeps the line of an image whose bytes a later run
// changed: a rescue with --checksums leaves the digest of an image with
// zeros in it, and a run without --checksums that then completes the image
// (written beside and renamed, or read into in place) takes the line away
// before the first byte changes; a user's other lines stay.
TEST(ImageE2E, ARunWithoutChecksumsLeavesNoLineOfTheImageItChanged) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const media::fuse_image_t served({disc.image, {{title.first_block + 20, 4}}});
    for (const std::vector<std::string> &again :
         std::vector<std::vector<std::string>>{{}, {"--rescue"}}) {
        SCOPED_TRACE(again.empty() ? "plain" : again[0]);
        const std::string out = make_temp_dir("stale-sum");
        ASSERT_EQ(image_run(served.path(), out, {"--rescue", "--checksums"}).status, 3);
        const std::string manifest = out + "/" + TITLE + "/SHA256SUMS";
        const std::string other = std::string(64, '0') + "  notes.txt\n";
        write_file(manifest, read_file(manifest) + other);
        const run_result_t r = image_run(disc.image, out, again);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_file(iso_of(out), disc.image));
        EXPECT_EQ(read_file(manifest), other);
    }
}

TEST(ImageE2E, ARescueOfASoundDiscOrOneTheTwinsRepairEndsWithZero) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::sample_disc();
    const media::image_file_t bup = media::image_file(disc.image, "VTS_01_0.BUP");
    for (const std::vector<media::bad_range_t> &bad :
         {std::vector<media::bad_range_t>{},
          std::vector<media::bad_range_t>{{bup.first_block, 2}}}) {
        const media::fuse_image_t served({disc.image, bad});
        const std::string out = make_temp_dir("sound");
        const run_result_t r = image_run(served.path(), out, {"--rescue", "--checksums"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_file(iso_of(out), disc.image));
        EXPECT_FALSE(std::filesystem::exists(iso_of(out) + ".map"));
        EXPECT_EQ(shell("cd '" + out + "/" + TITLE + "' && sha256sum -c --quiet SHA256SUMS"), 0);
    }
}

TEST(ImageE2E, ARescueThroughALoopDeviceLosesOnlyTheBadBlocks) {
    std::string why = media::fuse_unavailable();
    if (why.empty())
        why = media::loop_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const media::fuse_image_t served({disc.image, {{title.first_block + 700, 1}}});
    const media::loop_device_t loop(served.path(), 2048);
    const std::string out = make_temp_dir("loop");
    const run_result_t r = image_run(loop.path(), out, {"--rescue"});
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("1 of "), std::string::npos) << r.err;
    const std::string got = read_file(iso_of(out));
    const std::string want = read_file(disc.image);
    ASSERT_EQ(got.size(), want.size());
    const std::size_t bad = (title.first_block + 700) * B;
    EXPECT_EQ(got.compare(0, bad, want, 0, bad), 0);
    EXPECT_EQ(got.compare(bad, B, std::string(B, '\0')), 0);
    EXPECT_EQ(got.compare(bad + B, std::string::npos, want, bad + B, std::string::npos), 0);
}

TEST(ImageE2E, AMapOfAnotherDiscOrRunOrADamagedOneIsRefusedBeforeAnythingIsWritten) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string head = "# disc: X 00000000000000000000000000000000\n# run: --image\n";
    const std::string id = disc_identity(discs::open_disc(disc.image).get());
    ASSERT_EQ(id.size(), 32u);
    const struct {
        const char *name;
        std::string map;
        std::string line;
    } rows[] = {
        {"another disc", head + "0 ?\n0 2048 ?\n",
         "belongs to another disc (00000000000000000000000000000000)\n"},
        {"another run", "# disc: X " + std::string(id) + "\n# run: -M\n0 ?\n0 2048 ?\n",
         "was kept by a run with -M\n"},
        {"damaged", head + "0 ?\n0 2048 x\n", "is damaged at line 4"},
    };
    for (const auto &row : rows) {
        const std::string out = make_temp_dir("refused");
        std::filesystem::create_directories(out + "/" + TITLE);
        write_file(iso_of(out) + ".map", row.map);
        const run_result_t r = image_run(disc.image, out, {"--rescue"});
        EXPECT_EQ(r.status, 255) << row.name;
        EXPECT_NE(r.err.find(row.line), std::string::npos) << row.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(iso_of(out))) << row.name;
        EXPECT_EQ(read_file(iso_of(out) + ".map"), row.map) << row.name;
    }
}

TEST(ImageE2E, ASignalSavesTheMapAndTheNextRunReadsOnlyWhatIsLeft) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t title_blocks = title.size_bytes / B;
    ASSERT_GT(title_blocks, 1024u);
    // The title VOB's first read of the copy (after the walk of the
    // navigation's) waits until the signal is pending.
    const std::vector<int> walked = media::walk_reads_of(media::fuse_image_t({disc.image, {}}),
                                                         title.first_block, title_blocks);
    media::fuse_plan_t plan{disc.image, {}};
    plan.hold = {title.first_block, 1};
    plan.hold_skip = static_cast<unsigned>(walked[0]);
    const media::fuse_image_t served(plan);
    const std::string out = make_temp_dir("signal");
    const std::vector<std::string> args = {"--image", "--rescue", "-i", served.path(),
                                           "-o",      out,        "-n", TITLE};
    const pid_t pid = start_discvault(args, out + "/err");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(served.wait_until_held());
    kill(pid, SIGINT);
    served.open_gate();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << read_file(out + "/err");
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string map_path = iso_of(out) + ".map";
    EXPECT_EQ(read_file(out + "/err"), "Interrupted: " + iso_of(out) + " is incomplete\n" +
                                           map_path + " lists what is left to read\n");
    const std::size_t blocks = std::filesystem::file_size(disc.image) / B;
    const std::vector<int> states = map_states(map_path, blocks);
    std::size_t read_title_blocks = 0;
    for (std::uint64_t k = 0; k < title_blocks; ++k)
        read_title_blocks += states[title.first_block + k] == '+' ? 1 : 0;
    EXPECT_GT(read_title_blocks, 0u);
    EXPECT_LT(read_title_blocks, title_blocks);

    served.clear_reads();
    const run_result_t again = run_discvault(args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(same_file(iso_of(out), disc.image));
    // The walk reads what is left from the disc too; what the map has read, from the image.
    const std::vector<int> reads = served.reads_of(title.first_block, title_blocks);
    for (std::uint64_t k = 0; k < title_blocks; ++k)
        ASSERT_EQ(reads[k], states[title.first_block + k] == '+' ? 0 : 1 + walked[k])
            << "title block " << k;
}

// A flush of the image that fails (the fault build's fdatasync) is a failed
// write: the flush line, status 255, the image "failed" in the record and no
// manifest line for it; a rescue leaves no map that claims any of it.
TEST(ImageE2E, AFailedFlushOfTheImageIsAFailedWrite) {
    const discs::disc_t &disc = discs::sample_disc();
    for (const bool rescue : {false, true}) {
        SCOPED_TRACE(rescue ? "rescue" : "plain");
        const std::string out = make_temp_dir("image-flush");
        std::vector<std::string> args = {"--image", "--checksums", "-i", disc.image,
                                         "-o",      out,           "-n", TITLE};
        if (rescue)
            args.push_back("--rescue");
        const run_result_t r =
            run_discvault(args, DISCVAULT_FAULT_BIN, {std::string("DISCVAULT_FAIL_FLUSH=.iso")});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("Error flushing " + iso_of(out) + ": Input/output error\n"),
                  std::string::npos)
            << r.err;
        const std::string dir = out + "/" + TITLE;
        EXPECT_FALSE(std::filesystem::exists(dir + "/SHA256SUMS"));
        const std::string record = read_file(dir + "/discvault.log");
        EXPECT_NE(record.find("\"result\":\"failed\""), std::string::npos) << record;
        if (rescue && std::filesystem::exists(iso_of(out) + ".map")) {
            const std::size_t blocks = std::filesystem::file_size(disc.image) / B;
            const std::vector<int> states = map_states(iso_of(out) + ".map", blocks);
            EXPECT_EQ(std::count(states.begin(), states.end(), '+'), 0);
        }
    }
}

// A resumed rescue trusts no map of bytes that went away: a rescue leaves
// one block unreadable; then a plain run fails at that block (the image cut
// short), or the image is removed or cut to half; the next rescue is killed (kill -9) while
// it reads the image it emptied and sized anew; the last, from the sound
// disc with --checksums, ends with 0, the disc's bytes and a manifest that
// passes.
TEST(ImageE2E, AResumeTrustsNoMapOfBytesThatWentAway) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t title = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t bad = title.first_block + 700;
    enum class between_t { plain_run, removed, cut_to_half };
    for (const between_t between :
         {between_t::plain_run, between_t::removed, between_t::cut_to_half}) {
        const bool plain_run = between == between_t::plain_run;
        SCOPED_TRACE(plain_run                       ? "a plain run fails at the bad block"
                     : between == between_t::removed ? "the image removed"
                                                     : "the image cut to half");
        const std::string out = make_temp_dir("resume-chain");
        {
            const media::fuse_image_t served({disc.image, {{bad, 1}}});
            ASSERT_EQ(image_run(served.path(), out, {"--rescue"}).status, 3);
            if (plain_run) {
                ASSERT_EQ(image_run(served.path(), out).status, 255);
                // The map that stays claims none of the image it cut short.
                const std::size_t blocks = std::filesystem::file_size(disc.image) / B;
                const std::vector<int> states = map_states(iso_of(out) + ".map", blocks);
                EXPECT_EQ(std::count(states.begin(), states.end(), '+'), 0);
            } else if (between == between_t::removed) {
                ASSERT_TRUE(std::filesystem::remove(iso_of(out)));
            } else {
                std::filesystem::resize_file(iso_of(out),
                                             std::filesystem::file_size(iso_of(out)) / 2);
            }
        }
        {
            // The copy's read is held, after the walk of the navigation's.
            const std::vector<int> walked = media::walk_reads_of(
                media::fuse_image_t({disc.image, {{bad, 1}}}), title.first_block + 300, 1);
            media::fuse_plan_t plan{disc.image, {{bad, 1}}};
            plan.hold = {title.first_block + 300, 1};
            plan.hold_skip = static_cast<unsigned>(walked[0]);
            const media::fuse_image_t served(plan);
            const pid_t pid = start_discvault(
                {"--image", "--rescue", "-i", served.path(), "-o", out, "-n", TITLE}, out + "/err");
            ASSERT_GT(pid, 0);
            const bool held = served.wait_until_held();
            kill(pid, SIGKILL);
            // The held read answers once the gate opens; the run is gone by then.
            served.open_gate();
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(held);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        ASSERT_EQ(std::filesystem::file_size(iso_of(out)), std::filesystem::file_size(disc.image));
        const run_result_t last = image_run(disc.image, out, {"--rescue", "--checksums"});
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_TRUE(same_file(iso_of(out), disc.image));
        EXPECT_FALSE(std::filesystem::exists(iso_of(out) + ".map"));
        EXPECT_EQ(shell("cd '" + out + "/" + TITLE + "' && sha256sum -c --quiet SHA256SUMS"), 0);
    }
}

} // namespace
