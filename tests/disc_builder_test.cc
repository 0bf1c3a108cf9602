/*
 * Builds discs from plans and checks them twice over, through libdvdread as a reader sees them and
 * as raw bytes on the file system. Built discs are kept and shared, so a test that alters one
 * first takes its own tree with copy_tree, changes that, and may turn it into an image with
 * make_image. The remaining tests pin the helpers for running programs and comparing files:
 * run_discvault is given a shell in place of its usual program, so that status, output and
 * environment are known in advance.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "run.h"
#include "suite_discs.h"

namespace fs = std::filesystem;

namespace {

using discs::variety_plan;

// DVD times are binary-coded decimal, one digit in each half of a byte: 0x59 gives 5 * 10 + 9 =
// 59. The frame count is left out, so the result can fall short by up to a second, and callers
// compare with a tolerance of 1.0.
double seconds_of(const dvd_time_t &t) {
    auto bcd = [](std::uint8_t v) { return (v >> 4) * 10 + (v & 0x0f); };
    return bcd(t.hour) * 3600.0 + bcd(t.minute) * 60.0 + bcd(t.second);
}

// A range that runs past the end of the file gives an empty string, so a short file fails the
// caller's comparison instead of making substr throw. The offset must not be negative.
std::string bytes_at(const std::string &path, long offset, std::size_t count) {
    const std::string all = read_file(path);
    return all.size() < static_cast<std::size_t>(offset) + count ? "" : all.substr(offset, count);
}

// Volume identifiers fill a fixed 32-byte field padded with spaces. The label may have at most 32
// characters, because the subtraction is unsigned and would wrap round.
std::string label_field(const std::string &label) {
    return label + std::string(32 - label.size(), ' ');
}

// Returns the size of all the title VOB parts together. On failure it returns -1 and leaves *parts
// alone, which is why callers set it to 0 first.
std::int64_t title_vob_bytes(dvd_reader_t *dvd, int title_set, int *parts) {
    dvd_stat_t stat;
    if (DVDFileStat(dvd, title_set, DVD_READ_TITLE_VOBS, &stat) != 0)
        return -1;
    *parts = stat.nr_parts;
    return stat.size;
}

} // namespace

TEST(DiscBuilder, SampleDiscOpensWithLibdvdread) {
    // The time is only printed and nothing is expected of it, since it depends on whether the disc
    // was already in the cache.
    const auto start = std::chrono::steady_clock::now();
    const discs::disc_t &disc = discs::sample_disc();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("sample_disc: %lld ms (cached after the first build)\n",
                static_cast<long long>(ms));

    const std::vector<std::string> expected_files{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VIDEO_TS.VOB",
                                                  "VTS_01_0.BUP", "VTS_01_0.IFO", "VTS_01_0.VOB",
                                                  "VTS_01_1.VOB"};
    EXPECT_EQ(list_files(disc.video_ts()), expected_files);
    // The directory tree and the image must give the same answers, so each check runs on both.
    for (const std::string &path : {disc.root, disc.image}) {
        SCOPED_TRACE(path);
        auto dvd = discs::open_disc(path);
        ASSERT_TRUE(dvd);
        ifo_ptr vmg(ifoOpen(dvd->reader.get(), 0));
        ASSERT_TRUE(vmg);
        ASSERT_TRUE(vmg->tt_srpt);
        ASSERT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
        EXPECT_EQ(vmg->tt_srpt->title[0].nr_of_ptts, 3);
        EXPECT_EQ(vmg->tt_srpt->title[0].title_set_nr, 1);
        ifo_ptr vts(ifoOpen(dvd->reader.get(), 1));
        ASSERT_TRUE(vts);
        const vtsi_mat_t *mat = vts->vtsi_mat;
        ASSERT_TRUE(mat);
        EXPECT_EQ(mat->vts_video_attr.display_aspect_ratio, 3); // 16:9
        EXPECT_EQ(mat->vts_video_attr.video_format, 0);         // NTSC
        ASSERT_EQ(mat->nr_of_vts_audio_streams, 2);
        // The field holds the channel count less one: a stored 1 means stereo and a stored 5 means
        // six channels.
        EXPECT_EQ(mat->vts_audio_attr[0].channels + 1, 2);
        EXPECT_EQ(mat->vts_audio_attr[1].channels + 1, 6);
        ASSERT_TRUE(vts->vts_pgcit);
        ASSERT_EQ(vts->vts_pgcit->nr_of_pgci_srp, 1);
        const pgc_t *pgc = vts->vts_pgcit->pgci_srp[0].pgc;
        ASSERT_TRUE(pgc);
        // One program for each of the three chapters that the title table lists.
        EXPECT_EQ(pgc->nr_of_programs, 3);
        EXPECT_NEAR(seconds_of(pgc->playback_time), 3.0, 1.0);
    }
}

TEST(DiscBuilder, ImageCarriesTheLabel) {
    // The primary volume descriptor is block 16; its volume identifier sits at byte 40.
    EXPECT_EQ(bytes_at(discs::sample_disc().image, 32808, 32), label_field("SAMPLE"));
    const discs::disc_t &variety = discs::build_disc(variety_plan());
    EXPECT_EQ(bytes_at(variety.image, 32808, 32), label_field("VARIETY"));
}

TEST(DiscBuilder, PlanShapesTheDisc) {
    const discs::disc_t &disc = discs::build_disc(variety_plan());
    // Menu VOBs exist only where the plan has menus: here the second title set has VTS_02_0.VOB,
    // while neither the first set nor the disc as a whole has one.
    const std::vector<std::string> expected_files{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                                  "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_02_0.BUP",
                                                  "VTS_02_0.IFO", "VTS_02_0.VOB", "VTS_02_1.VOB"};
    EXPECT_EQ(list_files(disc.video_ts()), expected_files);

    auto dvd = discs::open_disc(disc.image);
    ASSERT_TRUE(dvd);
    ifo_ptr vmg(ifoOpen(dvd->reader.get(), 0));
    ASSERT_TRUE(vmg);
    ASSERT_TRUE(vmg->tt_srpt);
    // The title table runs across title sets. Its first two entries belong to set 1, which has two
    // program chains, and the third belongs to set 2.
    ASSERT_EQ(vmg->tt_srpt->nr_of_srpts, 3);
    EXPECT_EQ(vmg->tt_srpt->title[0].nr_of_ptts, 1);
    EXPECT_EQ(vmg->tt_srpt->title[1].nr_of_ptts, 4);
    EXPECT_EQ(vmg->tt_srpt->title[2].title_set_nr, 2);

    ifo_ptr first(ifoOpen(dvd->reader.get(), 1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vtsi_mat->nr_of_vts_subp_streams, 2);
    EXPECT_EQ(first->vtsi_mat->vts_video_attr.display_aspect_ratio, 0); // 4:3
    ASSERT_TRUE(first->vts_pgcit);
    ASSERT_EQ(first->vts_pgcit->nr_of_pgci_srp, 2);
    // Index 1 is the set's second program chain and the disc's second title, so its four programs
    // agree with the four chapters in the title table.
    const pgc_t *repeated = first->vts_pgcit->pgci_srp[1].pgc;
    ASSERT_TRUE(repeated);
    EXPECT_NEAR(seconds_of(repeated->playback_time), 6.0, 1.0);
    EXPECT_EQ(repeated->nr_of_programs, 4);

    ifo_ptr second(ifoOpen(dvd->reader.get(), 2));
    ASSERT_TRUE(second);
    const vtsi_mat_t *mat = second->vtsi_mat;
    EXPECT_EQ(mat->vts_video_attr.video_format, 1); // PAL
    EXPECT_EQ(mat->vts_video_attr.display_aspect_ratio, 3);
    // The order of the streams matters as well as their number: mono, stereo, then six channels,
    // as the plan lists them.
    ASSERT_EQ(mat->nr_of_vts_audio_streams, 3);
    EXPECT_EQ(mat->vts_audio_attr[0].channels + 1, 1);
    EXPECT_EQ(mat->vts_audio_attr[1].channels + 1, 2);
    EXPECT_EQ(mat->vts_audio_attr[2].channels + 1, 6);
    EXPECT_EQ(mat->nr_of_vts_subp_streams, 0);
}

TEST(DiscBuilder, SplitVobKeepsTheBytes) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string original = read_file(disc.video_ts() + "/VTS_01_1.VOB");
    // The splits below need more than 100 blocks to cut from. Over 200 also leaves a third part of
    // more than 100 blocks.
    ASSERT_GT(original.size(), 200u * 2048);
    const std::string root = discs::copy_tree(disc);
    discs::split_vob(root, 1, 1, 100);
    discs::split_vob(root, 1, 1, 40); // the part made above moves up to VTS_01_3
    const std::string ts = root + "/VIDEO_TS/";
    // The second split cuts the 100-block part again, so it leaves 40 blocks in the first file and
    // 100 - 40 = 60 in the second. Everything after block 100 is in the third.
    EXPECT_EQ(read_file(ts + "VTS_01_1.VOB").size(), 40u * 2048);
    EXPECT_EQ(read_file(ts + "VTS_01_2.VOB").size(), 60u * 2048);
    EXPECT_EQ(read_file(ts + "VTS_01_1.VOB") + read_file(ts + "VTS_01_2.VOB") +
                  read_file(ts + "VTS_01_3.VOB"),
              original);
    EXPECT_FALSE(fs::exists(ts + "VTS_01_4.VOB"));

    auto dvd = discs::open_disc(root);
    ASSERT_TRUE(dvd);
    int parts = 0;
    // libdvdread adds the parts together, so splitting must leave the title's total size as it
    // was.
    EXPECT_EQ(title_vob_bytes(dvd->reader.get(), 1, &parts),
              static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(parts, 3);
}

// Every altering helper is used on a copy, and at the end the cached tree is compared with what it
// held before. A change that reached the cache would spoil the disc for other tests that share it.
TEST(DiscBuilder, AlterationsTouchOnlyTheCopy) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string root = discs::copy_tree(disc);
    const std::string ifo = root + "/VIDEO_TS/VTS_01_0.IFO";
    const std::string cached = disc.video_ts() + "/VTS_01_0.IFO";
    const std::string before = read_file(cached);
    ASSERT_TRUE(same_file(ifo, cached));
    struct stat st;
    ASSERT_EQ(stat(ifo.c_str(), &st), 0);
    // A hard link would have the same bytes but a link count above 1, and patching it would change
    // the cached file as well.
    EXPECT_EQ(st.st_nlink, 1u);

    discs::patch_be32(root, "VTS_01_0.IFO", 0x0c, 0x01020304);
    discs::patch_be16(root, "VTS_01_0.IFO", 0x20, 0xa1b2);
    discs::patch_bytes(root, "VTS_01_0.IFO", 0x30, {0xff});
    // Values are stored with the highest byte first, so 0x01020304 becomes the bytes 01 02 03 04.
    EXPECT_EQ(bytes_at(ifo, 0x0c, 4), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(bytes_at(ifo, 0x20, 2), std::string("\xa1\xb2", 2));
    EXPECT_EQ(bytes_at(ifo, 0x30, 1), std::string("\xff", 1));
    EXPECT_FALSE(same_file(ifo, cached));
    // Patching overwrites in place and must neither lengthen nor cut the file.
    EXPECT_EQ(read_file(ifo).size(), read_file(cached).size());

    discs::resize_file(root, "VTS_01_0.BUP", 100);
    EXPECT_EQ(read_file(root + "/VIDEO_TS/VTS_01_0.BUP"),
              read_file(disc.video_ts() + "/VTS_01_0.BUP").substr(0, 100));
    discs::resize_file(root, "VIDEO_TS.BUP", 20000);
    const std::string grown = read_file(root + "/VIDEO_TS/VIDEO_TS.BUP");
    ASSERT_EQ(grown.size(), 20000u);
    // The file grows from 12288 bytes to 20000, and the 7712 bytes added must all be zero.
    EXPECT_EQ(grown.substr(12288), std::string(20000 - 12288, '\0'));
    discs::remove_file(root, "VIDEO_TS.VOB");
    EXPECT_FALSE(fs::exists(root + "/VIDEO_TS/VIDEO_TS.VOB"));

    EXPECT_EQ(read_file(cached), before);
    // Still seven files, so removing VIDEO_TS.VOB and resizing the BUP files stayed within the
    // copy.
    EXPECT_EQ(list_files(disc.video_ts()).size(), 7u);
}

TEST(DiscBuilder, ImageOfAnAlteredTreeIsReadable) {
    struct row_t {
        const char *name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // work only on the root they are given.
        void (*alter)(const std::string &root);
        int vob_parts;
    };
    const std::vector<row_t> rows{
        {"split VOB, no BUP (genisoimage -dvd-video takes it)",
         [](const std::string &root) {
             discs::split_vob(root, 1, 1, 123);
             discs::remove_file(root, "VTS_01_0.BUP");
         },
         2},
        {"truncated IFO (genisoimage -dvd-video refuses it)",
         [](const std::string &root) { discs::resize_file(root, "VTS_01_0.IFO", 100); }, 1},
    };
    const discs::disc_t &disc = discs::sample_disc();
    const std::string original = read_file(disc.video_ts() + "/VTS_01_1.VOB");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string root = discs::copy_tree(disc);
        row.alter(root);
        const std::string image = discs::make_image(root, "ALTERED");
        // The image is put beside the tree, not inside it, so it cannot become part of its own
        // contents.
        EXPECT_EQ(fs::path(image).parent_path(), fs::path(root).parent_path());
        EXPECT_EQ(bytes_at(image, 32808, 32), label_field("ALTERED"));

        auto dvd = discs::open_disc(image);
        ASSERT_TRUE(dvd);
        // Only the disc-wide IFO is opened here, since one row cuts the title set's own IFO to 100
        // bytes.
        EXPECT_TRUE(ifo_ptr(ifoOpen(dvd->reader.get(), 0)));
        int parts = 0;
        ASSERT_EQ(title_vob_bytes(dvd->reader.get(), 1, &parts),
                  static_cast<std::int64_t>(original.size()));
        EXPECT_EQ(parts, row.vob_parts);
        dvd_file_ptr vob(DVDOpenFile(dvd->reader.get(), 1, DVD_READ_TITLE_VOBS));
        ASSERT_TRUE(vob);
        const std::size_t blocks = original.size() / 2048;
        std::vector<unsigned char> data(original.size());
        // One call reads the whole title from block 0, so for the split row it crosses from one
        // part into the next.
        ASSERT_EQ(DVDReadBlocks(vob.get(), 0, blocks, data.data()), static_cast<ssize_t>(blocks));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both VOBs in full.
        EXPECT_TRUE(std::string(data.begin(), data.end()) == original);
    }
}

// Four processes ask for the same disc, which is not in the cache, at about the same time. Each
// must succeed, and the disc left behind must open.
TEST(DiscBuilder, ConcurrentBuildsMakeOneDisc) {
    discs::disc_plan_t plan;
    plan.name = "builder-concurrent";
    plan.label = "RACE";
    plan.vmg_menu = false;
    discs::title_set_plan_t ts;
    ts.clip.seconds = 1.0;
    ts.menu = false;
    plan.title_sets = {ts};
    const std::string dir = std::string(DISCVAULT_DISC_CACHE) + "/" + plan.name;
    // Without this a disc left by an earlier run would be found in the cache, and nothing would be
    // built at once by several processes.
    fs::remove_all(dir);

    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                discs::build_disc(plan);
                // A child must not return into the test body, where it would go on as a second
                // test run. _exit also skips the exit handlers and buffered output inherited from
                // the parent.
                _exit(0);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(1);
            }
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is checked first and
        // a child killed by a signal counts as a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
    auto dvd = discs::open_disc(discs::build_disc(plan).image);
    ASSERT_TRUE(dvd);
    EXPECT_TRUE(ifo_ptr(ifoOpen(dvd->reader.get(), 1)));
}

// A small table covers how a run ends, then one large run covers collecting output. That run fills
// both streams, so a collector that read one to its end before the other would wait for ever on a
// child blocked by a full pipe.
TEST(RunDiscvault, CollectsStatusAndBothStreams) {
    struct row_t {
        const char *name;
        std::string script;
        int status;
    };
    // A child killed by a signal is reported as a shell would report it, 128 plus the signal
    // number: 128 + 9 = 137. In the last row cat ends at once only if standard input is at its
    // end.
    const std::vector<row_t> rows{
        {"exit code", "exit 3", 3},
        {"exit -1 seen by a shell", "exit 255", 255},
        {"signal", "kill -9 $$", 137},
        {"standard input is empty", "cat; exit 0", 0},
    };
    for (const auto &row : rows) {
        const run_result_t r = run_discvault({"-c", row.script}, "sh");
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(r.out, "") << row.name;
    }

    // More than any pipe holds, on both streams at once.
    const run_result_t big = run_discvault(
        {"-c", "i=0; while [ $i -lt 2000 ]; do echo out-$i; echo err-$i >&2; i=$((i+1)); done; "
               "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"},
        "sh");
    EXPECT_EQ(big.status, 0);
    std::string out, err;
    for (int i = 0; i < 2000; ++i) {
        out += "out-" + std::to_string(i) + "\n";
        err += "err-" + std::to_string(i) + "\n";
    }
    // The zero bytes must come through uncut, so the output is compared as a string with a length
    // and not as C text. On a mismatch only the size is printed.
    EXPECT_TRUE(big.out == out + std::string(300000, '\0')) << big.out.size();
    EXPECT_TRUE(big.err == err + std::string(200000, '\0')) << big.err.size();
}

TEST(RunDiscvault, AddsToTheEnvironment) {
    setenv("DISCVAULT_RUN_PROBE", "inherited", 1);
    const run_result_t r =
        run_discvault({"-c", "printf '%s|%s|' \"$DISCVAULT_RUN_PROBE\" \"$DISCVAULT_RUN_EXTRA\"; "
                             "env | grep -c '^DISCVAULT_RUN_PROBE='"},
                      "sh", {"DISCVAULT_RUN_PROBE=replaced", "DISCVAULT_RUN_EXTRA=a b;$x"});
    // The final 1 counts the entries for the variable: the given value has to replace the
    // inherited one, not stand beside it. The space, the semicolon and "$x" arrive unchanged, so
    // no shell interprets the added settings.
    EXPECT_EQ(r.out, "replaced|a b;$x|1\n");
    // The second run adds nothing and sees the old value again, so the first run's additions did
    // not stay in this process.
    const run_result_t inherited =
        run_discvault({"-c", "printf %s \"$DISCVAULT_RUN_PROBE\""}, "sh");
    EXPECT_EQ(inherited.out, "inherited");
    unsetenv("DISCVAULT_RUN_PROBE");

    const run_result_t missing = run_discvault({}, "discvault-no-such-program");
    // 127 is the status a shell gives for a command it cannot find.
    EXPECT_EQ(missing.status, 127);
    EXPECT_NE(missing.err, "");
}

TEST(RunDiscvault, ComparesAndListsFiles) {
    const std::string dir = make_temp_dir("files");
    // Two calls with the same name must give different directories, or tests would find each
    // other's files.
    EXPECT_NE(dir, make_temp_dir("files"));
    const std::string big(200000, 'x');
    std::string changed = big;
    // Only the last of 200000 bytes differs and the sizes are equal, so the comparison has to read
    // to the end to tell the files apart.
    changed.back() = 'y';
    write_file(dir + "/b", big);
    write_file(dir + "/a", big);
    write_file(dir + "/c", changed);
    fs::create_directory(dir + "/sub");
    EXPECT_TRUE(same_file(dir + "/a", dir + "/b"));
    EXPECT_FALSE(same_file(dir + "/a", dir + "/c"));
    EXPECT_FALSE(same_file(dir + "/a", dir + "/missing"));
    // A directory does not count as a file, even when compared with itself.
    EXPECT_FALSE(same_file(dir + "/sub", dir + "/sub"));
    // The names come back sorted although "b" was written before "a", and the subdirectory is left
    // out.
    EXPECT_EQ(list_files(dir), (std::vector<std::string>{"a", "b", "c"}));
}
