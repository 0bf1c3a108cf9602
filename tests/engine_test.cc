// The copy engine: the one naming function, a sink and an observer put in
// place of the files and the progress line, and a title backup over an old
// VOB that can't be removed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "copy/engine.h"
#include "copy/runner.h"
#include "copy/target_name.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "handles.h"
#include "inventory/file_set.h"
#include "modes/mirror.h"
#include "run.h"

namespace {

// One row of the naming table: name labels the row in a failure message, and file is the input
// whose formatted name must equal expected.
struct name_case_t {
    const char *name;
    video_ts_file_t file;
    const char *expected;
};

TEST(TargetName, EveryFileOfVideoTs) {
    // Title set 0 is the special case: VOB 0 there is the menu VIDEO_TS.VOB, but VOB 1 keeps the
    // numbered form, VTS_00_1.VOB. For an IFO the VOB number has no effect, so set 5 with VOB 7
    // still gives VTS_05_0.IFO.
    const name_case_t cases[] = {
        {"video manager IFO", {video_ts_kind_t::ifo, 0, 0}, "VIDEO_TS.IFO"},
        {"video manager BUP", {video_ts_kind_t::bup, 0, 0}, "VIDEO_TS.BUP"},
        {"video manager menu", {video_ts_kind_t::vob, 0, 0}, "VIDEO_TS.VOB"},
        {"title VOB of title set 0, removed by -t", {video_ts_kind_t::vob, 0, 1}, "VTS_00_1.VOB"},
        {"first IFO", {video_ts_kind_t::ifo, 1, 0}, "VTS_01_0.IFO"},
        {"last BUP", {video_ts_kind_t::bup, 99, 0}, "VTS_99_0.BUP"},
        {"menu VOB", {video_ts_kind_t::vob, 10, 0}, "VTS_10_0.VOB"},
        {"ninth title VOB", {video_ts_kind_t::vob, 3, 9}, "VTS_03_9.VOB"},
        {"tenth title VOB", {video_ts_kind_t::vob, 99, 10}, "VTS_99_10.VOB"},
        {"an IFO ignores a VOB number", {video_ts_kind_t::ifo, 5, 7}, "VTS_05_0.IFO"},
    };
    for (const name_case_t &c : cases) {
        char name[VIDEO_TS_NAME_BYTES];
        video_ts_file_name(name, c.file);
        EXPECT_STREQ(name, c.expected) << c.name;
    }
    // Every title set and VOB number a backup can write: nn_v, nn two digits.
    for (int title_set = 1; title_set <= MAX_TITLE_SETS; ++title_set) {
        // VOB 0 is the menu, so the range starts there and includes its upper bound.
        for (int vob = 0; vob <= MAX_TARGET_VOBS; ++vob) {
            char name[VIDEO_TS_NAME_BYTES];
            video_ts_file_name(name, {video_ts_kind_t::vob, title_set, vob});
            char expected[32];
            // The two digits are worked out by hand, so the expected name doesn't rest on the same
            // padding as the function under test: set 7 gives '0' and '7', set 42 gives '4' and
            // '2'. This holds only while title sets stay below 100.
            std::snprintf(expected, sizeof expected, "VTS_%c%c_%d.VOB", '0' + title_set / 10,
                          '0' + title_set % 10, vob);
            EXPECT_STREQ(name, expected);
        }
    }
}

TEST(TargetName, PathsPastTheLimitAreRefusedWholeOrSilently) {
    // The suffix is 24 characters, so dir is 235 and the path with VOB 1 is exactly 259, the
    // longest accepted. VOB 10 adds one digit and makes 260.
    const std::string dir(259 - std::strlen("/N/VIDEO_TS/VTS_01_1.VOB"), 'd');
    char path[PATH_BYTES];
    const video_ts_file_t vob1{video_ts_kind_t::vob, 1, 1};
    const video_ts_file_t vob10{video_ts_kind_t::vob, 1, 10};
    testing::internal::CaptureStderr();
    EXPECT_EQ(compose_target_path(path, dir.c_str(), "N", vob1), 0);
    EXPECT_EQ(std::string(path), dir + "/N/VIDEO_TS/VTS_01_1.VOB");
    EXPECT_EQ(compose_target_path(path, dir.c_str(), "N", vob10), 1);
    EXPECT_STREQ(path, "");
    // Same refusal as the call above but without a message, which is why the captured text below
    // holds the line just once.
    EXPECT_EQ(try_compose_target_path(path, dir.c_str(), "N", vob10), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The path " + dir + "/N/VIDEO_TS/VTS_01_10.VOB is longer than 259 characters\n");
}

// A sink that keeps what it is given in memory, and an observer that records
// each chunk: what verify, checksums and the counters of later runs plug in.
class memory_sink_t final : public target_sink_t {
  public:
    std::map<std::string, std::string> files;
    std::string open_name;
    int opens = 0;

    int remove_stale(const copy_target_t &target) override {
        files.erase(target.targetname);
        return 0;
    }
    int open(const copy_target_t &target) override {
        ++opens;
        open_name = target.targetname;
        // Only a job that starts at target offset 0 empties the file. A job with a later offset
        // continues a target that an earlier job began, so its bytes must survive the reopening.
        if (target.job.range.target_offset_bytes == 0)
            files[open_name].clear();
        return 0;
    }
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override {
        // Writes must go to the target opened last; close() empties open_name, so a write after it
        // fails here too.
        EXPECT_EQ(open_name, target.targetname);
        std::string &file = files[open_name];
        const auto at = static_cast<std::size_t>(offset_bytes);
        // Grow first, since replace() throws when its position is past the end. 2048 bytes at
        // offset 4096 make the size 6144, and a skipped range would stay as zero bytes and show up
        // in the comparison with the disc.
        if (file.size() < at + bytes)
            file.resize(at + bytes);
        file.replace(at, bytes, reinterpret_cast<const char *>(data), bytes);
        return 0;
    }
    int close(const copy_target_t &, bool) override {
        open_name.clear();
        return 0;
    }
};

// Checks while the copy runs that each target's chunks arrive in order, and keeps the totals for
// the test to compare afterwards.
class recording_observer_t final : public chunk_observer_t {
  public:
    std::map<std::string, int64_t> seen_bytes; // contiguous bytes seen from offset 0
    std::vector<std::string> ended;

    void target_begun(const copy_target_t &) override {}
    void chunk_written(const copy_target_t &target, int64_t offset_bytes, const unsigned char *,
                       std::size_t bytes) override {
        // A new target starts at 0 through operator[]. After 2048 bytes at offset 0 the next chunk
        // must be at 2048, so a gap, a repeat or a swapped pair fails.
        int64_t &seen = seen_bytes[target.targetname];
        EXPECT_EQ(offset_bytes, seen) << target.targetname;
        seen += static_cast<int64_t>(bytes);
    }
    void target_ended(const copy_target_t &target, bool complete) override {
        EXPECT_TRUE(complete) << target.targetname;
        ended.push_back(target.targetname);
    }
};

TEST(CopyEngine, ASinkInPlaceOfTheFilesGetsEveryByteAndNothingIsCreated) {
    const discs::disc_t &disc = discs::sample_disc();
    const disc_ptr dvd = discs::open_disc(disc.image);
    ASSERT_TRUE(dvd);
    const title_set_info_ptr info(DVDGetFileSet(dvd.get()));
    ASSERT_TRUE(info);
    const std::string target = make_temp_dir("engine");

    memory_sink_t sink;
    recording_observer_t observer;
    chunked_reader_t reader;
    // The seams hold plain pointers to these locals, which must outlive the run.
    const copy_seams_t seams{&reader, &sink, {&observer}};
    const plan_t plan = DVDPlanMirrorOf(*info);
    ASSERT_EQ(DVDRunPlan(dvd.get(), seams, plan, target.c_str(), "N"), 0);
    const int64_t counted_bytes = plan_bytes(plan);

    EXPECT_EQ(list_files(target), std::vector<std::string>{}) << "the sink wrote no file";
    const std::vector<std::string> disc_files = list_files(disc.video_ts());
    // Equal counts rule out extra targets, which the loop over the disc's names would not notice.
    ASSERT_EQ(sink.files.size(), disc_files.size());
    EXPECT_EQ(observer.ended.size(), disc_files.size());
    int64_t written_bytes = 0;
    for (const std::string &name : disc_files) {
        const std::string path = target + "/N/VIDEO_TS/" + name;
        const std::string bytes = read_file(disc.video_ts() + "/" + name);
        // A missing path becomes an empty entry here and fails the comparison. EXPECT_TRUE over ==
        // keeps whole VOBs out of the failure output.
        EXPECT_TRUE(sink.files[path] == bytes) << name;
        EXPECT_EQ(observer.seen_bytes[path], static_cast<int64_t>(bytes.size())) << name;
        written_bytes += static_cast<int64_t>(bytes.size());
    }
    // The progress totals are the plan's.
    EXPECT_EQ(counted_bytes, written_bytes);
}

// FS_APPEND_FL on or off; false when the file system or the caller can't.
bool set_append_only(const std::string &path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes one bit of the flags just read, so the file's other attributes stay as they
        // were.
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // close() may overwrite errno, and the caller prints it as the reason for skipping.
    const int saved_errno = errno;
    ::close(fd);
    errno = saved_errno;
    return done;
}

// A title backup over an earlier one whose VOB can't be removed: before, the
// failed removal went unchecked and -t 1 appended the title to the old VOB.
TEST(CopyEngine, AnOldVobThatCannotBeRemovedFailsTheTitleBackup) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string target = make_temp_dir("engine");
    const std::vector<std::string> args = {"-t", "1", "-i", disc.image, "-n", "N", "-o", target};
    ASSERT_EQ(run_discvault(args).status, 0);
    const std::string vob = target + "/N/VIDEO_TS/VTS_01_1.VOB";
    const std::string first = read_file(vob);
    ASSERT_FALSE(first.empty());
    if (!set_append_only(vob, true))
        GTEST_SKIP() << "cannot make " << vob << " append-only: " << std::strerror(errno);

    const run_result_t again = run_discvault(args);
    set_append_only(vob, false);
    EXPECT_EQ(again.status, 255);
    // The title writes VTS_01_1.VOB again: the old one is to be replaced
    // whole, and one the run may not write refuses that at once.
    EXPECT_EQ(again.err, "Error creating " + vob + "\n" + std::strerror(EPERM) +
                             "\nMirror of title  1 faild\n" + vob +
                             ": write error at byte 0: " + std::strerror(EPERM) + "\n");
    EXPECT_TRUE(read_file(vob) == first) << "nothing appended to the old VOB";
}

} // namespace
