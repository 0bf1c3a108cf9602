// The progress line on a terminal: the program runs under a pseudo-terminal
// (script, from util-linux) and what reaches the terminal, with the line's
// drawings taken out, must be byte for byte what the same run writes to a
// pipe, every message starting on a cleared line.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "progress.h"
#include "rescue/map.h"
#include "run.h"

namespace {

std::string quoted(const std::string &word) {
    std::string out = "'";
    for (const char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// What the terminal received, split into the line's drawings and the rest.
struct terminal_stream_t {
    std::vector<std::string> drawings; // texts drawn in place, in order
    std::string rest;                  // everything else, "\r\n" read as "\n"
    std::vector<std::string> faults;   // where a message would share a row with the line
};

// A drawing is "\r" text "\033[K", a clearing "\r\033[K". After a drawing the
// next byte must start another drawing or a clearing.
terminal_stream_t split_stream(const std::string &raw) {
    terminal_stream_t s;
    const std::string erase = "\033[K";
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw.compare(i, 2, "\r\n") == 0) {
            s.rest += '\n';
            i += 2;
            continue;
        }
        if (raw[i] != '\r') {
            s.rest += raw[i++];
            continue;
        }
        const std::size_t end = raw.find(erase, i);
        const std::size_t newline = raw.find('\n', i);
        if (end == std::string::npos || newline < end) {
            s.faults.push_back("a carriage return that is no drawing at byte " + std::to_string(i));
            s.rest += raw[i++];
            continue;
        }
        const std::string text = raw.substr(i + 1, end - i - 1);
        i = end + erase.size();
        if (!text.empty()) {
            s.drawings.push_back(text);
            if (i >= raw.size() || raw[i] != '\r') {
                s.faults.push_back("\"" + raw.substr(i, 40) + "\" follows the drawing \"" + text +
                                   "\"");
            }
        }
    }
    return s;
}

struct pty_case_t {
    const char *name;
    std::vector<std::string> mode;
    std::function<void(const std::string &video_ts)> prepare; // on the backup's VIDEO_TS
    int status;
};

void PrintTo(const pty_case_t &c, std::ostream *os) { *os << c.name; }

class ProgressLine : public testing::TestWithParam<pty_case_t> {};

TEST_P(ProgressLine, ClearsBeforeEveryMessage) {
    const std::string script = discs::find_in_path("script");
    if (script.empty()) {
        GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
    }
    const pty_case_t &c = GetParam();
    const discs::disc_t &disc = discs::split_disc();
    const std::string target = make_temp_dir("progress");
    std::vector<std::string> args = c.mode;
    args.insert(args.end(), {"-i", disc.image, "-o", target});

    // A first run makes the tree; the case's change to it, and the files
    // left by the first run, give the messages the second run prints.
    ASSERT_EQ(run_discvault(args).status, 0) << c.name;
    c.prepare(target + "/SPLIT/VIDEO_TS");
    const run_result_t piped = run_discvault(args);
    ASSERT_EQ(piped.status, c.status) << c.name << "\n" << piped.err;
    ASSERT_NE(piped.err, "") << c.name;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << c.name << ": a pipe got a drawing";

    std::string command = quoted(DISCVAULT_BIN);
    for (const std::string &arg : args) {
        command += " " + quoted(arg);
    }
    const run_result_t pty = run_discvault({"-q", "-e", "-c", command, "/dev/null"}, script);
    ASSERT_EQ(pty.status, c.status) << c.name << "\n" << pty.out << pty.err;

    const terminal_stream_t s = split_stream(pty.out);
    for (const std::string &fault : s.faults) {
        ADD_FAILURE() << c.name << ": " << fault;
    }
    // A terminal gets the summary of a backup that ended well as its last line.
    std::string lines = backup::program_lines(s.rest);
    if (c.status == 0) {
        const std::size_t last = lines.rfind('\n', lines.size() - 2) + 1;
        const std::string summary = lines.substr(last);
        EXPECT_NE(summary.find(" files, "), std::string::npos) << c.name << ": " << summary;
        EXPECT_NE(summary.find(" s into " + target + "/SPLIT\n"), std::string::npos) << summary;
        lines.resize(last);
    }
    EXPECT_EQ(lines, backup::program_lines(piped.err)) << c.name;
    ASSERT_FALSE(s.drawings.empty()) << c.name << ": no progress line\n" << pty.out;
    // The run's first file is drawn at once: "VIDEO_TS.IFO    0%  0.00/0.01 MiB ...".
    const std::string first = s.drawings.front();
    EXPECT_EQ(first.rfind(c.mode[0] == "-M" ? "VIDEO_TS.IFO " : "VTS_01_1.VOB ", 0), 0u)
        << c.name << ": " << first;
    EXPECT_NE(first.find("% "), std::string::npos) << c.name << ": " << first;
    EXPECT_NE(first.find(" MiB/s "), std::string::npos) << c.name << ": " << first;
    for (const std::string &drawing : s.drawings) {
        EXPECT_LT(drawing.size(), 80u) << c.name << ": wider than the terminal: " << drawing;
    }
}

void leave_tree(const std::string &) {}

void block_title_vob(const std::string &video_ts) {
    std::filesystem::remove(video_ts + "/VTS_01_2.VOB");
    std::filesystem::create_directory(video_ts + "/VTS_01_2.VOB");
}

INSTANTIATE_TEST_SUITE_P(
    Pty, ProgressLine,
    testing::Values(pty_case_t{"mirror_overwrites", {"-M"}, leave_tree, 0},
                    pty_case_t{"mirror_refused_target", {"-M"}, block_title_vob, 255},
                    pty_case_t{"title_refused_target", {"-t", "1"}, block_title_vob, 255}),
    [](const testing::TestParamInfo<pty_case_t> &row) { return std::string(row.param.name); });

// The program (binary, DISCVAULT_BIN by default) under a pseudo-terminal:
// what the terminal received.
run_result_t run_on_terminal(const std::string &script, const std::vector<std::string> &args,
                             const std::string &binary = DISCVAULT_BIN,
                             const std::vector<std::string> &env = {}) {
    std::string command = quoted(binary);
    for (const std::string &arg : args) {
        command += " " + quoted(arg);
    }
    return run_discvault({"-q", "-e", "-c", command, "/dev/null"}, script, env);
}

struct drawn_t {
    std::string name;
    int file_percent = -1;
    int run_percent = -1;
    int no_data_seconds = -1; // -1: the speed is shown
    bool run_left_known = false;
    int flushing_seconds = -1; // -1: no flush; 0: under a second
};

drawn_t parse_drawing(const std::string &drawing) {
    static const std::regex line(
        R"(^(\S+) +(\d+)%.*?  (?:no data for (\d+) s|.* left)  all (\d+)%(?: (\S+))?)");
    static const std::regex flushing(R"(^(\S+)  flushing(?: for (\d+) s)?  all (\d+)%$)");
    static const std::regex cut(R"(^(\S+) +(\d+)%  \d+ unreadable  )");
    static const std::regex no_data(R"(  no data for (\d+) s)");
    drawn_t d;
    std::smatch m;
    if (std::regex_search(drawing, m, line)) {
        d.name = m[1];
        d.file_percent = std::stoi(m[2]);
        d.no_data_seconds = m[3].matched ? std::stoi(m[3]) : -1;
        d.run_percent = std::stoi(m[4]);
        // A narrow terminal may cut the line short of it.
        d.run_left_known = m[5].matched && m[5] != "-:--";
    } else if (std::regex_search(drawing, m, flushing)) {
        d.name = m[1];
        d.flushing_seconds = m[2].matched ? std::stoi(m[2]) : 0;
        d.run_percent = std::stoi(m[3]);
    } else if (std::regex_search(drawing, m, cut)) {
        // A rescue's line with its phase and failed reads is cut at the
        // terminal's width, after the file's percent and the counts.
        d.name = m[1];
        d.file_percent = std::stoi(m[2]);
        if (std::regex_search(drawing, m, no_data))
            d.no_data_seconds = std::stoi(m[1]);
    }
    return d;
}

// When a time left means something. Rows: what the line measured so far.
struct left_case_t {
    const char *name;
    progress_pace_t pace;
    bool known;
};

TEST(ProgressLine, ShowsATimeLeftOnlyOnceItMeansSomething) {
    constexpr int64_t GIB = int64_t{1} << 30;
    const left_case_t cases[] = {
        {"a tenth of a second in", {0.15, 5 << 20, GIB, 0.0, -1.0}, false},
        {"two seconds and one percent", {2.0, GIB / 100 + 1, GIB, 0.0, -1.0}, true},
        {"long but under one percent", {30.0, GIB / 200, GIB, 0.0, -1.0}, false},
        {"one percent within two seconds", {1.9, GIB / 2, GIB, 0.0, -1.0}, false},
        {"no bytes for a second", {10.0, GIB / 2, GIB, 1.0, -1.0}, false},
        {"a read failed just now", {10.0, GIB / 2, GIB, 0.05, 0.5}, false},
        {"reads well again for two seconds", {10.0, GIB / 2, GIB, 0.05, 2.0}, true},
        {"a resumed run with nothing to copy", {10.0, 0, 0, 0.0, -1.0}, false},
    };
    for (const left_case_t &c : cases) {
        EXPECT_EQ(progress_time_left_known(c.pace), c.known) << c.name;
    }
}

// The time a rescue's blocks left will take. Rows: what the map has left and
// what the run measured; a failed read takes 2 s, a good block 0.01 s.
struct rescue_left_case_t {
    const char *name;
    progress_rescue_left_t left;
    progress_rescue_pace_t pace;
    double seconds; // -1: not known
};

TEST(ProgressLine, TellsTheTimeARescueHasLeftFromItsMeasuredReads) {
    constexpr int64_t BLOCK = 2048;
    // 4 failed reads in 8 s; 100 good blocks in 1 s.
    const progress_rescue_pace_t measured{4, 8.0, 100 * BLOCK, 1.0};
    progress_rescue_pace_t half_bad = measured; // trimming and scraping found half bad
    half_bad.trimmed_blocks = 40;
    half_bad.trimmed_bad_blocks = 20;
    half_bad.scraped_blocks = 10;
    half_bad.scraped_bad_blocks = 5;
    progress_rescue_pace_t no_speed = measured;
    no_speed.good_bytes = 0;
    no_speed.good_seconds = 0.0;
    progress_rescue_pace_t bad_through = measured; // the areas trimmed so far were bad through
    bad_through.trimmed_blocks = 40;
    bad_through.trimmed_bad_blocks = 40;
    const rescue_left_case_t cases[] = {
        {"no failed read measured", {0, 0, 10, 1, 0, 0, false}, {0, 0.0, 100 * BLOCK, 1.0}, -1.0},
        {"untried blocks before a good read", {0, 10 * BLOCK, 0, 0, 0, 0, false}, no_speed, -1.0},
        {"not scraped, no good read needed", {0, 0, 0, 0, 10, 0, false}, no_speed, 20.0},
        {"untried at the good speed", {0, 1000 * BLOCK, 0, 0, 0, 0, false}, measured, 10.0},
        // Before trimming finished an area, what lies between the edges of
        // one is not known: one scratch in a failed chunk, or bad through.
        {"a not-trimmed area before any was trimmed", {0, 0, 100, 1, 0, 0, false}, measured, -1.0},
        {"the same, quick", {0, 0, 100, 1, 0, 0, true}, measured, -1.0},
        {"areas of edges alone need no share", {0, 0, 3, 2, 0, 0, false}, measured, 3 * 2.0},
        {"a not-trimmed area once one was bad through",
         {0, 0, 100, 1, 0, 0, false},
         bad_through,
         2 * 2.0 + 98 * 2.0},
        {"a one-block area, one failed read", {0, 0, 1, 1, 0, 0, false}, measured, 2.0},
        {"quick: the edges only, the rest read one by one",
         {0, 0, 100, 1, 0, 0, true},
         half_bad,
         2 * 2.0 + 50 * 0.01},
        {"half bad: half of the area is scraped, half of that fails",
         {0, 0, 100, 1, 0, 0, false},
         half_bad,
         2 * 2.0 + 50 * 0.01 + 48 * (0.5 * 2.0 + 0.5 * 0.01)},
        {"quick leaves the not scraped", {0, 0, 0, 0, 50, 0, true}, measured, 0.0},
        {"all of it",
         {0, 1000 * BLOCK, 10, 2, 5, 0, false},
         bad_through,
         10.0 + 4 * 2.0 + 11 * 2.0},
    };
    for (const rescue_left_case_t &c : cases) {
        EXPECT_NEAR(progress_rescue_seconds_left(c.left, c.pace), c.seconds, 1e-9) << c.name;
    }
}

// A line wider than the terminal: its least important parts go, whole, and
// what is drawn never reaches the last column. Rows: the parts as a
// drawing has them, the terminal's width and what is drawn.
struct fit_case_t {
    const char *name;
    std::vector<progress_part_t> parts;
    int columns;
    std::string line;
};

TEST(ProgressLine, FitsTheLineToTheTerminalDroppingTheLeastImportantFirst) {
    const progress_part_t name{"VTS_01_1.VOB", PROGRESS_KEPT};
    const progress_part_t percent{"   45%", PROGRESS_KEPT};
    // A rescue's drawing while reads fail: its times left are not known.
    const std::vector<progress_part_t> rescue = {name,
                                                 percent,
                                                 {"  12 unreadable", PROGRESS_RANK_UNREADABLE},
                                                 {"  trimming", PROGRESS_RANK_PHASE},
                                                 {", 14 failed reads", PROGRESS_RANK_FAILED_READS},
                                                 {" in 2:20", PROGRESS_RANK_FAILED_SECONDS},
                                                 {", 1:05:10 to go", PROGRESS_RANK_TO_GO},
                                                 {"  460.5/1023.9 MiB", PROGRESS_RANK_MIB},
                                                 {"  0.1 MiB/s", PROGRESS_RANK_SPEED},
                                                 {"  -:-- left", 0},
                                                 {"  all 38%", PROGRESS_RANK_ALL},
                                                 {" -:-- left", 0}};
    const std::string whole = "VTS_01_1.VOB   45%  12 unreadable  trimming, 14 failed reads in "
                              "2:20, 1:05:10 to go  460.5/1023.9 MiB  0.1 MiB/s  -:-- left  all "
                              "38% -:-- left";
    const std::vector<progress_part_t> big_counts = {
        name,
        percent,
        {"  4096 unreadable", PROGRESS_RANK_UNREADABLE},
        {"  scraping", PROGRESS_RANK_PHASE},
        {", 4104 failed reads", PROGRESS_RANK_FAILED_READS},
        {" in 2:20", PROGRESS_RANK_FAILED_SECONDS},
        {", 11:23:45 to go", PROGRESS_RANK_TO_GO},
        {"  no data for 12 s", PROGRESS_RANK_STALL},
        {"  all 38%", PROGRESS_RANK_ALL},
        {" -:-- left", 0}};
    // A plain copy's drawing, 78 columns; and one a fast copy makes wider.
    const std::vector<progress_part_t> plain = {name,
                                                percent,
                                                {"  460.5/1023.9 MiB", PROGRESS_RANK_MIB},
                                                {"  92.3 MiB/s", PROGRESS_RANK_SPEED},
                                                {"  0:06 left", PROGRESS_RANK_FILE_LEFT},
                                                {"  all 38%", PROGRESS_RANK_ALL},
                                                {" 0:54 left", PROGRESS_RANK_RUN_LEFT}};
    std::vector<progress_part_t> fast = plain;
    fast[1] = {"  100%", PROGRESS_KEPT};
    fast[2] = {"  1023.9/1023.9 MiB", PROGRESS_RANK_MIB};
    fast[3] = {"  1234.5 MiB/s", PROGRESS_RANK_SPEED};
    const std::string long_name(70, 'N');
    const fit_case_t cases[] = {
        {"a wide terminal takes it whole", rescue, 250, whole},
        {"one column more than it needs", rescue, static_cast<int>(whole.size()) + 1, whole},
        {"one column fewer: the run's unknown time left goes first", rescue,
         static_cast<int>(whole.size()), whole.substr(0, whole.size() - 10)},
        {"80 columns keep a rescue's counts, phase and time to go", rescue, 80,
         "VTS_01_1.VOB   45%  12 unreadable  trimming, 14 failed reads, 1:05:10 to go"},
        {"big counts: the failed reads' count goes before the time to go", big_counts, 80,
         "VTS_01_1.VOB   45%  4096 unreadable  scraping, 11:23:45 to go"},
        {"40 columns: the unreadable count outlasts the phase", rescue, 40,
         "VTS_01_1.VOB   45%  12 unreadable"},
        {"a plain drawing that fits is as it was", plain, 80,
         "VTS_01_1.VOB   45%  460.5/1023.9 MiB  92.3 MiB/s  0:06 left  all 38% 0:54 left"},
        {"a wider one loses the file's time left", fast, 80,
         "VTS_01_1.VOB  100%  1023.9/1023.9 MiB  1234.5 MiB/s  all 38% 0:54 left"},
        {"what must stay is cut short of the last column",
         {{long_name.c_str(), PROGRESS_KEPT}, percent, {"  all 38%", PROGRESS_RANK_ALL}},
         40,
         long_name.substr(0, 39)},
        {"no room at all", plain, 0, ""},
    };
    for (const fit_case_t &c : cases) {
        const std::string line = progress_fit_line(c.parts, c.columns);
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_LE(static_cast<int>(line.size()), std::max(c.columns - 1, 0)) << c.name;
    }
}

// -M --checksums flushes every file before its manifest: the line says so,
// by the file's name, from the copy's last drawing to the end, redrawn while
// a flush takes seconds.
TEST(ProgressLine, SaysFlushingWhileTheFilesGoToTheDisk) {
    const std::string script = discs::find_in_path("script");
    if (script.empty()) {
        GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
    }
    const discs::disc_t &disc = discs::long_disc();
    const std::string target = make_temp_dir("flushing");
    const run_result_t r = run_on_terminal(
        script, {"-M", "--checksums", "-i", disc.image, "-o", target, "-n", "X"},
        DISCVAULT_FAULT_BIN, {"DISCVAULT_HOLD_FLUSH=VTS_01_1.VOB", "DISCVAULT_HOLD_FLUSH_MS=2200"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> drawings = split_stream(r.out).drawings;
    std::size_t first_flush = drawings.size();
    int longest = -1;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const drawn_t d = parse_drawing(drawings[i]);
        EXPECT_TRUE(d.file_percent >= 0 || d.flushing_seconds >= 0) << drawings[i];
        if (d.flushing_seconds < 0) {
            EXPECT_EQ(first_flush, drawings.size()) << "a copy drawing after a flush's\n" << r.out;
            continue;
        }
        first_flush = std::min(first_flush, i);
        EXPECT_EQ(d.run_percent, 100) << drawings[i];
        if (d.name == "VTS_01_1.VOB")
            longest = std::max(longest, d.flushing_seconds);
    }
    ASSERT_LT(first_flush, drawings.size()) << "no flushing drawing\n" << r.out;
    EXPECT_GE(longest, 2) << r.out;
    // The line is not taken away between the copy and the flush.
    const std::string flushing = "\r" + drawings[first_flush] + "\033[K";
    const std::size_t at = r.out.find(flushing);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(first_flush, 0u);
    const std::string copying = "\r" + drawings[first_flush - 1] + "\033[K";
    EXPECT_EQ(r.out.rfind(copying, at), at - copying.size()) << r.out;
}

// A read that blocks for 4.5 s on a bad block: the line is redrawn meanwhile
// with the time since the last bytes came. A resumed rescue's first drawing
// of a file counts what the map holds of it, and of the run, as done.
TEST(ProgressLine, KeepsTimeWhileAReadBlocksAndCountsWhatAResumedRunHolds) {
    const std::string script = discs::find_in_path("script");
    if (script.empty()) {
        GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
    }
    if (const std::string why = media::fuse_unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const std::uint64_t block = vob.first_block + 700;

    {
        SCOPED_TRACE("a read blocked for 4.5 s");
        // Its first read fails after 4.5 s, time for a few redraws of the
        // stall at 1 s each however busy the machine; the next one reads.
        const media::fuse_image_t served({disc.image, {{block, 1, 1}}, 4500});
        const std::string target = make_temp_dir("stalled");
        const run_result_t r = run_on_terminal(
            script, {"-T", "1", "--rescue", "-i", served.path(), "-o", target, "-n", "X"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<drawn_t> stalled;
        for (const std::string &drawing : split_stream(r.out).drawings) {
            const drawn_t d = parse_drawing(drawing);
            EXPECT_TRUE(d.file_percent != -1 || d.flushing_seconds != -1)
                << "not a progress line: " << drawing;
            if (d.no_data_seconds >= 0) {
                stalled.push_back(d);
                EXPECT_EQ(d.name, "VTS_01_1.VOB") << drawing;
                EXPECT_FALSE(d.run_left_known) << "a time left while no data comes: " << drawing;
            }
        }
        ASSERT_GE(stalled.size(), 2u) << r.out;
        EXPECT_GE(stalled.back().no_data_seconds, 2) << r.out;
    }

    SCOPED_TRACE("a resumed run");
    const std::string target = make_temp_dir("resumed");
    const std::vector<std::string> args = {"-T", "1", "--rescue", "-o", target, "-n", "X", "-i"};
    const std::uint64_t bad_blocks = 300;
    {
        const media::fuse_image_t served({disc.image, {{block, bad_blocks}}});
        std::vector<std::string> first = args;
        first.push_back(served.path());
        ASSERT_EQ(run_discvault(first).status, 3);
    }
    rescue_map_t map;
    const char *why = "";
    ASSERT_EQ(parse_rescue_map(read_file(target + "/X/discvault.map"), &map, &why), 0) << why;
    const map_file_t *file = map_find_file(map, "VTS_01_1.VOB");
    ASSERT_NE(file, nullptr);
    const int64_t held = map_count(*file, range_state::read).bytes;
    ASSERT_EQ(held, file->size_bytes() - static_cast<int64_t>(bad_blocks * media::BLOCK));
    int64_t run_bytes = 0;
    for (const std::string &name : list_files(target + "/X/VIDEO_TS")) {
        run_bytes += static_cast<int64_t>(read_file(target + "/X/VIDEO_TS/" + name).size());
    }

    // The disc is cleaned but for the first of those blocks, which holds the
    // read that starts the trimming for a second and a half.
    const media::fuse_image_t served({disc.image, {{block, 1}}, 1500});
    std::vector<std::string> second = args;
    second.push_back(served.path());
    const run_result_t r = run_on_terminal(script, second);
    ASSERT_EQ(r.status, 3) << r.out;
    bool seen = false;
    for (const std::string &drawing : split_stream(r.out).drawings) {
        const drawn_t d = parse_drawing(drawing);
        if (d.name != "VTS_01_1.VOB") {
            continue;
        }
        EXPECT_EQ(d.file_percent, held * 100 / file->size_bytes()) << drawing;
        EXPECT_GE(d.run_percent, held * 100 / run_bytes) << drawing;
        seen = true;
        break;
    }
    EXPECT_TRUE(seen) << "no drawing of VTS_01_1.VOB\n" << r.out;
}

} // namespace
