// The phases of a rescue end to end, through the FUSE file system: a signal
// in the middle of each phase ends the run after the read in progress with
// the map knowing every block tried, and the next run goes on without
// reading any of them again; --quick leaves the scraping to the next run;
// failed reads against ddrescue's on the same bad area.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bad_media.h"
#include "copy_discs.h"
#include "image/image_map.h"
#include "rescue/map.h"
#include "run.h"
#include "suite_discs.h"
#include "walk_reads.h"

namespace {

constexpr std::uint64_t B = 2048;
constexpr const char *TITLE = "X";

rescue_map_t read_map(const std::string &path) {
    rescue_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_rescue_map(read_file(path), &map, &why), 0) << path << ": " << why;
    return map;
}

const map_file_t &entry_of(const rescue_map_t &map, const std::string &name) {
    for (const map_file_t &f : map.files)
        if (f.name == name)
            return f;
    static const map_file_t none;
    ADD_FAILURE() << "the map lacks " << name;
    return none;
}

range_state state_at(const map_file_t &file, std::uint64_t block) {
    for (const map_range_t &r : file.ranges)
        if (static_cast<int64_t>(block * B) < r.end_bytes())
            return r.state;
    return range_state::untried;
}

// The blocks [first, first + blocks) of the image that each read touched,
// as indexes from first, one list a read.
std::vector<std::vector<std::uint64_t>> reads_within(const media::fuse_image_t &served,
                                                     std::uint64_t first, std::uint64_t blocks) {
    std::vector<std::vector<std::uint64_t>> reads;
    for (const media::served_read_t &r : served.reads()) {
        std::vector<std::uint64_t> touched;
        for (std::uint64_t b = r.offset_bytes / B; b * B < r.offset_bytes + r.size_bytes; ++b)
            if (b >= first && b < first + blocks)
                touched.push_back(b - first);
        if (!touched.empty())
            reads.push_back(touched);
    }
    return reads;
}

std::vector<std::string> rescue_args(const std::string &source, const std::string &out, int retries,
                                     bool quick = false) {
    std::vector<std::string> args = {"-M", "--rescue", "-i", source, "-o", out, "-n", TITLE};
    if (retries > 0)
        args.push_back("--retries=" + std::to_string(retries));
    if (quick)
        args.push_back("--quick");
    return args;
}

int failed_reads(const media::fuse_image_t &served) {
    int failed = 0;
    for (const media::served_read_t &r : served.reads())
        failed += r.ok ? 0 : 1;
    return failed;
}

// Of the title VOB of the long disc: a bad area inside its second chunk.
constexpr std::uint64_t BAD_FIRST = 600;
constexpr std::uint64_t BAD_BLOCKS = 64;

TEST(RescuePhases, ASignalInEachPhaseEndsTheRunAtOnceAndTheNextGoesOn) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    ASSERT_GT(vob_blocks, 1100u);
    const media::bad_range_t bad{vob.first_block + BAD_FIRST, BAD_BLOCKS};
    // The chunk [512, 1024) fails and [512, 1025) is left to trim: its
    // leading edge reads 512 to 600, its trailing one 1024 down to 663,
    // and scraping 601 to 662. The held read is early in its phase, so
    // that what is left of it takes longer than a second.
    struct row_t {
        const char *phase; // as the map's phase line says it
        int signal_number;
        std::uint64_t held_block; // of the VOB
        unsigned reads_before;    // that touch it before the phase's
        int retries;
    };
    const row_t rows[] = {
        {"copying", SIGTERM, 1025, 0, 0},
        {"trimming", SIGHUP, 550, 1, 0},
        {"scraping", SIGINT, 602, 1, 0},
        {"retrying 1", SIGINT, 602, 2, 1},
    };
    // What a run that no signal stops leaves, by the number of retries.
    std::string uninterrupted[2];
    for (int retries = 0; retries < 2; ++retries) {
        const media::fuse_image_t served({disc.image, {bad}, 2});
        const std::string out = make_temp_dir("whole");
        const run_result_t r = run_discvault(rescue_args(served.path(), out, retries));
        EXPECT_EQ(r.status, 3) << r.err;
        uninterrupted[retries] = read_file(out + "/" + TITLE + "/discvault.map");
    }
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.phase);
        media::fuse_plan_t plan{disc.image, {bad}, 30};
        plan.hold = {vob.first_block + row.held_block, 1};
        // The walk of the navigation reads before the copy does.
        plan.hold_skip =
            row.reads_before +
            static_cast<unsigned>(media::walk_reads_of(media::fuse_image_t({disc.image, {bad}}),
                                                       vob.first_block + row.held_block, 1)[0]);
        const media::fuse_image_t served(plan);
        const std::string out = make_temp_dir("phase");
        const std::vector<std::string> args = rescue_args(served.path(), out, row.retries);
        const pid_t pid = start_discvault(args, out + "/err");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(served.wait_until_held());
        const auto signalled = std::chrono::steady_clock::now();
        kill(pid, row.signal_number);
        served.open_gate();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(WIFSIGNALED(status)) << read_file(out + "/err");
        EXPECT_EQ(WTERMSIG(status), row.signal_number);
        // The read in progress, its checkpoint, the map's save: far below a second.
        EXPECT_LT(took, std::chrono::milliseconds(1000));
        // Blocks are left to try (but in a retry pass), said last: before
        // trimming has finished the bad area, how many (what lies between
        // its edges is not known); once scraping measured them, about the
        // 2 s the next run takes.
        if (row.retries == 0) {
            const std::string err = read_file(out + "/err");
            const bool scraping = std::string(row.phase) == "scraping";
            EXPECT_NE(err.find(scraping ? " blocks left to try would take about 0:0"
                                        : " blocks are left to try\n"),
                      std::string::npos)
                << err;
        }
        const std::string map_path = out + "/" + TITLE + "/discvault.map";
        const std::string map_text = read_file(map_path);
        EXPECT_NE(map_text.find("\n# phase: " + std::string(row.phase) + "\n"), std::string::npos)
            << map_text;
        const rescue_map_t stopped = read_map(map_path);
        const map_file_t &file = entry_of(stopped, "VTS_01_1.VOB");
        // Every block any read touched is in the map as tried.
        for (const auto &read : reads_within(served, vob.first_block, vob_blocks))
            for (std::uint64_t b : read)
                ASSERT_NE(state_at(file, b), range_state::untried) << "block " << b;

        served.clear_reads();
        const run_result_t again = run_discvault(args);
        EXPECT_EQ(again.status, 3) << again.err;
        EXPECT_EQ(read_file(map_path), uninterrupted[row.retries]);
        for (const auto &read : reads_within(served, vob.first_block, vob_blocks)) {
            for (std::uint64_t b : read) {
                const range_state was = state_at(file, b);
                ASSERT_NE(was, range_state::read) << "block " << b << " read again";
                if (was != range_state::untried) {
                    ASSERT_EQ(read.size(), 1u) << "block " << b << " copied again";
                }
                // A retry pass begins again; every other phase goes on.
                if (row.retries == 0) {
                    ASSERT_NE(was, range_state::unreadable) << "bad block " << b << " tried again";
                }
            }
        }
    }
}

TEST(RescuePhases, AQuickBackupLeavesTheScrapingToTheSameCommandWithoutIt) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    const media::fuse_image_t served({disc.image, {{vob.first_block + BAD_FIRST, BAD_BLOCKS}}});
    const std::string whole = make_temp_dir("whole");
    ASSERT_EQ(run_discvault(rescue_args(served.path(), whole, 0)).status, 3);
    const std::string out = make_temp_dir("quick");
    served.clear_reads();
    const run_result_t quick = run_discvault(rescue_args(served.path(), out, 0, true));
    EXPECT_EQ(quick.status, 3) << quick.err;
    const std::string map_path = out + "/" + TITLE + "/discvault.map";
    // The edges bad, what lies between them not scraped: both unread.
    EXPECT_NE(quick.err.find(" blocks could not be read (128 KiB in 3 ranges, 64 of them in "
                             "played cells); they hold zeros, and " +
                             map_path +
                             " lists them\n62 of them are not scraped yet: the same command "
                             "without --quick tries each once\n"),
              std::string::npos)
        << quick.err;
    EXPECT_EQ(failed_reads(served), 1 + 2) << "its chunk, an edge from each side";
    // Last, what the failed reads took, and the time the blocks not scraped would.
    EXPECT_NE(quick.err.find("tries each once\n3 failed reads took 0:00; the 62 blocks left to "
                             "try would take about 0:00\n"),
              std::string::npos)
        << quick.err;
    const rescue_map_t left = read_map(map_path);
    EXPECT_EQ(left.phase, rescue_phase_t::scraping);
    const map_file_t &file = entry_of(left, "VTS_01_1.VOB");
    EXPECT_EQ(map_count(file, range_state::unscraped).bytes, int64_t{62} * B);
    // The record: the file incomplete, its zeros counted, bad or not scraped.
    const std::string record = read_file(out + "/" + TITLE + "/discvault.log");
    EXPECT_NE(record.find("\"incomplete\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"unreadable_blocks\":64,"), std::string::npos) << record;

    served.clear_reads();
    const run_result_t next = run_discvault(rescue_args(served.path(), out, 0));
    EXPECT_EQ(next.status, 3) << next.err;
    EXPECT_EQ(read_file(map_path), read_file(whole + "/" + TITLE + "/discvault.map"));
    const auto reads = reads_within(served, vob.first_block, vob_blocks);
    EXPECT_EQ(reads.size(), 62u) << "the blocks not scraped, each once";
    for (const auto &read : reads)
        ASSERT_EQ(state_at(file, read[0]), range_state::unscraped) << "block " << read[0];
}

TEST(RescuePhases, KilledAfterATimedSaveTheMapHoldsWhatWasTriedUntilThen) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t vob_blocks = vob.size_bytes / B;
    // Held in the scraping until the save is due; nothing saved the map before.
    media::fuse_plan_t plan{disc.image, {{vob.first_block + BAD_FIRST, BAD_BLOCKS}}, 20};
    plan.hold = {vob.first_block + 602, 1};
    plan.hold_skip = 1;
    const media::fuse_image_t served(plan);
    const std::string out = make_temp_dir("kill");
    const std::vector<std::string> args = rescue_args(served.path(), out, 0);
    const pid_t pid = start_discvault(args, out + "/err");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(served.wait_until_held());
    const std::string map_path = out + "/" + TITLE + "/discvault.map";
    EXPECT_FALSE(std::filesystem::exists(map_path));
    std::this_thread::sleep_for(std::chrono::seconds(31));
    const std::size_t held_at = served.reads().size(); // the held read is the next one logged
    served.open_gate();
    for (int k = 0; k < 2000 && !std::filesystem::exists(map_path); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string saved = read_file(map_path);
    EXPECT_NE(saved.find("\n# phase: scraping\n"), std::string::npos) << saved;
    const rescue_map_t map = read_map(map_path);
    const map_file_t &file = entry_of(map, "VTS_01_1.VOB");
    const auto reads = reads_within(served, vob.first_block, vob_blocks);
    ASSERT_GT(reads.size(), 0u);
    // Every read up to the held one, the failed ones too, is in the saved map.
    std::size_t index = 0;
    for (const media::served_read_t &r : served.reads()) {
        if (index++ > held_at)
            break;
        for (std::uint64_t b = r.offset_bytes / B; b * B < r.offset_bytes + r.size_bytes; ++b)
            if (b >= vob.first_block && b < vob.first_block + vob_blocks) {
                ASSERT_NE(state_at(file, b - vob.first_block), range_state::untried)
                    << "block " << b - vob.first_block;
            }
    }
    EXPECT_EQ(state_at(file, 602), range_state::unreadable);
    // The next run tries none of the blocks the save holds as tried.
    served.clear_reads();
    const run_result_t again = run_discvault(args);
    EXPECT_EQ(again.status, 3) << again.err;
    for (const auto &read : reads_within(served, vob.first_block, vob_blocks))
        for (std::uint64_t b : read) {
            const range_state was = state_at(file, b);
            ASSERT_TRUE(was != range_state::read && was != range_state::unreadable)
                << "block " << b << " read again";
        }
}

// The reads of exactly one block, by block of the image.
std::map<std::uint64_t, int> single_reads(const media::fuse_image_t &served) {
    std::map<std::uint64_t, int> reads;
    for (const media::served_read_t &r : served.reads())
        if (r.size_bytes == B)
            ++reads[r.offset_bytes / B];
    return reads;
}

int shell(const std::string &command) { return std::system(command.c_str()); }

// The image against the disc's: the disc's bytes outside the bad area, zeros in it.
void expect_image(const std::string &iso, const std::string &disc_image, std::uint64_t bad_first,
                  std::uint64_t bad_blocks, const std::string &what) {
    const std::string got = read_file(iso), want = read_file(disc_image);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::uint64_t b = 0; b * B < want.size(); ++b) {
        const bool bad = b >= bad_first && b < bad_first + bad_blocks;
        ASSERT_EQ(got.compare(b * B, B, bad ? std::string(B, '\0') : want.substr(b * B, B)), 0)
            << what << ": block " << b;
    }
}

TEST(RescuePhases, AnImageCostsNoMoreFailedReadsThanDdrescueAndEachRetryOneMore) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (shell("command -v ddrescue >/dev/null 2>&1 && command -v ddrescuelog >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ddrescue (Debian: gddrescue)";
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const media::bad_range_t bad{vob.first_block + BAD_FIRST, 256};
    struct row_t {
        const char *name;
        std::vector<std::string> options; // ours
        const char *theirs;               // ddrescue's, or null
        int tries;                        // single reads of each bad block
    };
    const row_t rows[] = {
        {"copying, trimming, scraping", {}, "", 1},
        {"no scraping", {"--quick"}, "-n", 0},
        {"one retry pass", {"--retries=1"}, nullptr, 2},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        int ddrescue_failed = 0;
        if (row.theirs != nullptr) {
            const media::fuse_image_t served({disc.image, {bad}});
            const std::string dir = make_temp_dir("ddrescue");
            ASSERT_EQ(shell(std::string("ddrescue -q -b 2048 ") + row.theirs + " '" +
                            served.path() + "' '" + dir + "/dd.iso' '" + dir + "/dd.map'"),
                      0);
            ddrescue_failed = failed_reads(served);
        }
        const media::fuse_image_t served({disc.image, {bad}});
        const std::string out = make_temp_dir("image");
        std::vector<std::string> args = {"--image", "--rescue", "-i", served.path(),
                                         "-o",      out,        "-n", TITLE};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 3) << r.err;
        if (row.theirs != nullptr) {
            EXPECT_LE(failed_reads(served), ddrescue_failed);
        }
        const std::map<std::uint64_t, int> alone = single_reads(served);
        const std::string iso = out + "/" + TITLE + "/" + TITLE + ".iso";
        const std::string map = iso + ".map";
        // Every bad block read alone as often as the phases say, the edges
        // once also with --quick; one that the walk of the navigation tried
        // had that try (the rescue's phases take it for their own).
        const std::vector<int> walked = media::walk_reads_of(served, bad.first_block, bad.blocks);
        for (std::uint64_t b = bad.first_block + 1; b + 1 < bad.first_block + bad.blocks; ++b) {
            const bool by_walk = walked[b - bad.first_block] > 0;
            const auto it = alone.find(b);
            ASSERT_EQ(it == alone.end() ? 0 : it->second,
                      by_walk ? std::max(row.tries, 1) : row.tries)
                << "block " << b;
        }

        if (row.tries == 0) {
            // What was left is not scraped, and the same command without --quick goes on.
            EXPECT_NE(r.err.find("254 of them are not scraped yet: the same command without "
                                 "--quick tries each once\n"),
                      std::string::npos)
                << r.err;
            ASSERT_EQ(shell("ddrescuelog -b 2048 -l/ '" + map + "' | wc -l > '" + out + "/n'"), 0);
            EXPECT_EQ(read_file(out + "/n"), "254\n");
            image_map_t quick;
            const char *why = "";
            ASSERT_EQ(parse_image_map(read_file(map), &quick, &why), 0) << why;
            EXPECT_EQ(quick.phase, rescue_phase_t::scraping);
            served.clear_reads();
            args.pop_back();
            const run_result_t next = run_discvault(args);
            EXPECT_EQ(next.status, 3) << next.err;
            // Of the title VOB: opening the disc reads its descriptors and IFOs again.
            for (const auto &read : reads_within(served, vob.first_block, vob.size_bytes / B))
                for (std::uint64_t b : read)
                    ASSERT_NE(state_at(quick.image, vob.first_block + b), range_state::read)
                        << "block " << b << " of the VOB";
        }
        expect_image(iso, disc.image, bad.first_block, bad.blocks, row.name);
        ASSERT_EQ(shell("ddrescuelog -b 2048 -l- '" + map + "' | wc -l > '" + out + "/n'"), 0);
        EXPECT_EQ(read_file(out + "/n"), std::to_string(bad.blocks) + "\n");
    }
}

// Runs command on a pseudo-terminal; prints each drawing of the line that
// tells a time to go with the seconds since the start ("<s> <drawing>"),
// then "end <s>". The terminal is wide enough for the whole line.
constexpr const char *TIMED_TERMINAL = R"(
import fcntl, os, pty, struct, sys, termios, time
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 50, 250, 0, 0))
rest = b''
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    now = time.monotonic() - start
    rest += chunk
    parts = rest.split(b'\r')
    rest = parts.pop()
    for part in parts:
        text = part.decode('utf-8', 'replace')
        if ' to go' in text:
            print('%.3f %s' % (now, text.replace('\x1b[K', '').strip()))
os.waitpid(pid, 0)
print('end %.3f' % (time.monotonic() - start))
)";

// The first time to go the line shows after the first failed reads is
// within a factor of two of the time the run then takes, and the line says
// what the failed reads took. Rows: a bad area that is bad through, and one
// scratch inside a failed chunk, whose 513 blocks not trimmed hold 100 bad
// ones (no time until trimming has measured an area: counted all bad, the
// first estimate was five times the truth).
TEST(RescuePhases, TheLineTellsTheTimeTheRescueWillTake) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (discs::find_in_path("python3").empty())
        GTEST_SKIP() << "no python3 for a pseudo-terminal";
    struct row_t {
        const char *name;
        std::uint64_t first; // in the title VOB
        std::uint64_t blocks;
        unsigned fail_ms;
    };
    const row_t rows[] = {
        {"600 blocks bad through, 15 ms a failed read", 200, 600, 15},
        {"a scratch of 100 blocks in a failed chunk, 40 ms a failed read", 200, 100, 40},
    };
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    for (const row_t &row : rows) {
        const media::fuse_image_t served(
            {disc.image, {{vob.first_block + row.first, row.blocks}}, row.fail_ms});
        const std::string out = make_temp_dir("estimate");
        std::vector<std::string> args = {"-c", TIMED_TERMINAL, DISCVAULT_BIN};
        for (const std::string &word : rescue_args(served.path(), out, 0))
            args.push_back(word);
        const run_result_t r = run_discvault(args, discs::find_in_path("python3"));
        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.out << r.err;
        const std::regex drawing(
            R"(^(\d+\.\d+) .*  (copying|trimming|scraping), (\d+) failed reads? in \d+:\d\d, (\d+):(\d\d) to go)");
        const std::regex end(R"(end (\d+\.\d+))");
        double shown_at = -1.0;
        double shown_seconds = 0.0;
        double end_at = -1.0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            // While reads fail, the bytes' time left means nothing.
            if (std::regex_search(line, m, drawing) && m[2] == "scraping") {
                EXPECT_NE(line.find("% -:-- left"), std::string::npos) << row.name << ": " << line;
            }
            if (shown_at < 0.0 && std::regex_search(line, m, drawing)) {
                shown_at = std::stod(m[1]);
                shown_seconds = std::stod(m[4]) * 60 + std::stod(m[5]);
            } else if (std::regex_search(line, m, end)) {
                end_at = std::stod(m[1]);
            }
        }
        ASSERT_GE(shown_at, 0.0) << row.name << ": no time to go\n" << r.out;
        ASSERT_GE(end_at, shown_at) << row.name << "\n" << r.out;
        const double taken = end_at - shown_at;
        EXPECT_LE(shown_seconds, 2 * taken + 1) << row.name << "\n" << r.out;
        EXPECT_GE(2 * shown_seconds + 1, taken) << row.name << "\n" << r.out;
    }
}

// Runs command on a pseudo-terminal argv[1] columns wide; prints each
// drawing of the line, one a line.
constexpr const char *DRAWN_TERMINAL = R"(
import fcntl, os, pty, struct, sys, termios
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 50, int(sys.argv[1]), 0, 0))
raw = b''
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    raw += chunk
os.waitpid(pid, 0)
for part in raw.split(b'\r'):
    if part.endswith(b'\x1b[K') and len(part) > 3:
        print(part[:-3].decode('utf-8', 'replace'))
)";

// On a narrow terminal a rescue's line never wraps, and what goes first is
// what matters least: the counts, the phase and the time to go stay (at 60
// columns the count of failed reads gives way to the time to go).
TEST(RescuePhases, ANarrowTerminalKeepsTheRescuesCountsAndTimeToGo) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (discs::find_in_path("python3").empty())
        GTEST_SKIP() << "no python3 for a pseudo-terminal";
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    for (const int columns : {80, 60}) {
        const media::fuse_image_t served({disc.image, {{vob.first_block + 200, 100}}, 5});
        const std::string out = make_temp_dir("narrow");
        std::vector<std::string> args = {"-c", DRAWN_TERMINAL, std::to_string(columns),
                                         DISCVAULT_BIN};
        for (const std::string &word : rescue_args(served.path(), out, 0))
            args.push_back(word);
        const run_result_t r = run_discvault(args, discs::find_in_path("python3"));
        ASSERT_EQ(r.status, 0) << columns << "\n" << r.out << r.err;
        const std::regex scraping(
            columns == 80 ? R"(  \d+ unreadable  scraping, \d+ failed reads.*, \d+:\d\d to go)"
                          : R"(  \d+ unreadable  scraping, \d+:\d\d to go)");
        int kept = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << "wraps: " << line;
            kept += std::regex_search(line, scraping) ? 1 : 0;
        }
        EXPECT_GT(kept, 0) << columns << " columns\n" << r.out;
    }
}

} // namespace
