// The run's record line: its keys in order, the text of hostile bytes, the
// dates, and the line a signal finishes from the pieces laid out before it.
#include <csignal>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "backup/run_record.h"
#include "files.h"
#include "said_lines.h"
#include "scratch.h"

namespace {

using json = nlohmann::ordered_json;

// The parsed objects are ordered_json, which keeps keys as they stood in the text, so comparing
// this vector checks their order too. Plain nlohmann::json would sort them and hide a swapped
// pair.
std::vector<std::string> keys_of(const json &object) {
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Both sides turn the same count into text, so a wrong carry shows as a mismatch. For example,
// 86399 is still day 0 at 23:59:59, one second before the day goes up.
TEST(RunRecord, UtcTextAgreesWithGmtime) {
    // The epoch, a leap day, the last second of a century's year, and the
    // present day's range, each against the C library.
    for (const int64_t seconds :
         {int64_t{0}, int64_t{951782400}, int64_t{978307199}, int64_t{1798271232},
          int64_t{4102444800}, int64_t{1709251199}, int64_t{86399}}) {
        // The date takes 20 characters and the closing zero one more; EXPECT_STREQ below relies on
        // that zero.
        char text[21];
        utc_text(seconds, text);
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &tm);
        EXPECT_STREQ(text, expected) << seconds;
    }
}

// One record is written, parsed back and compared, then changed step by step to reach the null
// cases. The later checks build on the fields set earlier, so the order of the blocks matters.
TEST(RunRecord, LineHoldsEveryKeyInOrderAndAnyBytesAsText) {
    run_record_t record;
    record.start = "2026-12-26T07:47:12Z";
    record.version = "0.1";
    record.libdvdread = "6.1.3";
    record.command = {"discvault", "-M", "-i", "/dev/sr\xff", "-n", "caf\xc3\xa9"};
    record.disc_path = "/dev/sr\xff";
    record.has_label = true;
    // The length is given because the constructor without one would stop at the zero byte and
    // leave just "A".
    record.label = std::string("A\0\xe9", 3); // a zero byte and one past ASCII
    record.disc_id = "0123456789abcdef0123456789abcdef";
    record.mode = "-t 2 -s 1 -e 3";
    record.files = {
        {"VIDEO_TS/VIDEO_TS.IFO", "/x/VIDEO_TS/VIDEO_TS.IFO", 12288, record_result_t::written},
        {"VIDEO_TS/VTS_01_1.VOB", "/x/VIDEO_TS/VTS_01_1.VOB", 0, record_result_t::removed},
        {"VIDEO_TS/VTS_01_2.VOB", "/x/VIDEO_TS/VTS_01_2.VOB", 4096, record_result_t::failed}};
    record.target = "/backup";
    record.summary = "2 files, 0.0 MiB in 0.1 s into /backup/caf\xc3\xa9";
    record.reason = "/x/VIDEO_TS/VTS_01_2.VOB: write error at byte 4096: No space left on device";
    const std::string line = record_line(record, 255);
    ASSERT_EQ(line.back(), '\n');
    // The first newline found must also be the last byte, so a reader can take the record as one
    // line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    for (const char c : line)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "every byte past ASCII is escaped";
    const json parsed = json::parse(line);
    EXPECT_EQ(keys_of(parsed),
              (std::vector<std::string>{"start", "end", "version", "libdvdread", "command", "disc",
                                        "feature_title", "mode", "files", "unreadable_blocks",
                                        "status", "status_text", "unplayed_unreadable_blocks",
                                        "target", "summary", "reason"}));
    EXPECT_EQ(parsed["feature_title"], nullptr) << "no feature given";
    EXPECT_EQ(parsed["start"], "2026-12-26T07:47:12Z");
    // The test sets no end time, so it can't know the value and checks only the length of a date
    // such as the start above, 20 characters.
    EXPECT_EQ(parsed["end"].get<std::string>().size(), 20u);
    // Byte 0xff becomes the character U+00FF, which is c3 bf once parsed back to UTF-8. The
    // argument two places on is valid UTF-8 and is left alone, so the choice is made for each
    // string and not for the whole command.
    EXPECT_EQ(parsed["command"][3], "/dev/sr\xc3\xbf")
        << "a path of no UTF-8: each byte a character";
    EXPECT_EQ(parsed["command"][5], "caf\xc3\xa9") << "UTF-8 stays as it is";
    EXPECT_EQ(keys_of(parsed["disc"]), (std::vector<std::string>{"path", "label", "id"}));
    // Three bytes went in and four come out: A and the zero byte are kept, while e9 alone is no
    // UTF-8 and becomes U+00E9, written c3 a9.
    EXPECT_EQ(parsed["disc"]["label"], std::string("A\0\xc3\xa9", 4));
    EXPECT_EQ(parsed["disc"]["id"], record.disc_id);
    EXPECT_EQ(parsed["mode"], "-t 2 -s 1 -e 3");
    // Comparing the dumped text fixes the key order and the number form as well as the values. The
    // full path of each file, the second value in its entry, doesn't appear in the record.
    EXPECT_EQ(parsed["files"].dump(),
              "[{\"name\":\"VIDEO_TS/VIDEO_TS.IFO\",\"bytes\":12288,\"result\":\"written\"},"
              "{\"name\":\"VIDEO_TS/VTS_01_1.VOB\",\"bytes\":0,\"result\":\"removed\"},"
              "{\"name\":\"VIDEO_TS/VTS_01_2.VOB\",\"bytes\":4096,\"result\":\"failed\"}]");
    // No rescue was asked for, so the count is null, which differs from a rescue that found 0
    // blocks.
    EXPECT_TRUE(parsed["unreadable_blocks"].is_null());
    EXPECT_EQ(parsed["status"], 255);
    EXPECT_EQ(parsed["status_text"], "backup failed");
    EXPECT_EQ(parsed["target"], "/backup");
    EXPECT_EQ(parsed["summary"], record.summary);
    EXPECT_EQ(parsed["reason"], record.reason);

    // A tree has no label, a disc whose identity can't be read no id; a
    // rescue counts its unreadable blocks.
    record.has_label = false;
    // An empty id is what gives null here, whereas the label depends on has_label: its old bytes
    // are still in the record and must not show.
    record.disc_id.clear();
    record.rescue = true;
    const int64_t unreadable = 17;
    // The record holds a pointer to the count, so the variable must outlive the record_line calls
    // that follow.
    record.unreadable_blocks = &unreadable;
    const json tree = json::parse(record_line(record, 3));
    EXPECT_TRUE(tree["disc"]["label"].is_null());
    EXPECT_TRUE(tree["disc"]["id"].is_null());
    EXPECT_EQ(tree["unreadable_blocks"], 17);
    EXPECT_EQ(tree["status_text"], "blocks unreadable");
    record.reason.clear();
    EXPECT_TRUE(json::parse(record_line(record, 0))["reason"].is_null());
    std::string label;
    std::string id;
    // Reading the line back succeeds even with label and id both null, and id is then empty. A
    // line that breaks off gives 1 instead, so the two cases can be told apart.
    EXPECT_EQ(record_line_disc(record_line(record, 0), &label, &id), 0);
    EXPECT_EQ(id, "");
    EXPECT_EQ(record_line_disc("{\"start\":", &label, &id), 1) << "a line cut short";
}

TEST(RunRecord, ASignalFinishesTheLineWithTheFileBeingWritten) {
    const std::string dir = make_temp_dir("record");
    // The record says 0 bytes for this file, but 6144 are on disk; the finished line must show the
    // size on disk.
    write_file(dir + "/VTS_01_1.VOB", std::string(6144, 'v'));
    run_record_t record;
    record.start = "2026-12-26T07:47:12Z";
    record.files = {
        {"VIDEO_TS/VIDEO_TS.IFO", dir + "/VIDEO_TS.IFO", 2048, record_result_t::written},
        {"VIDEO_TS/VTS_01_1.VOB", dir + "/VTS_01_1.VOB", 0, record_result_t::written},
        {"VIDEO_TS/VTS_01_2.VOB", dir + "/VTS_01_2.VOB", 0, record_result_t::removed}};
    // This is an index into files, so entry 1 is the one being written. Its result turns from
    // written to incomplete in the finished line, while its neighbours keep theirs.
    record.current = 1;
    record.title_directory = dir + "/T\xff";
    record_pieces_t pieces = record_pieces(record);
    // After a record whose last line lost its end, the line starts one of its own.
    pieces.lead_newline = true;
    // record_finish_line gets a bare pointer with no length, so the buffer must have its full room
    // beforehand. The returned count then cuts off the unused end.
    std::string line(record_line_room(pieces), '\0');
    line.resize(record_finish_line(pieces, 128 + SIGTERM, line.data()));
    ASSERT_EQ(line.front(), '\n');
    // The JSON starts after the leading newline, at index 1.
    const json parsed = json::parse(line.substr(1));
    EXPECT_EQ(parsed["files"].dump(),
              "[{\"name\":\"VIDEO_TS/VIDEO_TS.IFO\",\"bytes\":2048,\"result\":\"written\"},"
              "{\"name\":\"VIDEO_TS/VTS_01_1.VOB\",\"bytes\":6144,\"result\":\"incomplete\"},"
              "{\"name\":\"VIDEO_TS/VTS_01_2.VOB\",\"bytes\":0,\"result\":\"removed\"}]");
    EXPECT_EQ(parsed["status"], 143);
    EXPECT_EQ(parsed["status_text"], "interrupted by SIGTERM");
    // The summary, counted as the signal came: the file being written counts
    // with its bytes, a removed one not.
    const std::regex summary("2 files, 0\\.0 MiB in [0-9]+\\.[0-9] s into " + dir + "/T\xc3\xbf");
    // The time varies from run to run, hence a pattern. The rest is fixed: 2048 + 6144 = 8192
    // bytes, under 0.01 MiB, so 0.0.
    EXPECT_TRUE(std::regex_match(parsed["summary"].get<std::string>(), summary))
        << parsed["summary"];
    EXPECT_TRUE(parsed["reason"].is_null());
}

TEST(RunRecord, CountsAndPathsOfTheSummary) {
    // The arguments are files, bytes and nanoseconds, rounded to one decimal: 1074055168 / 1048576
    // is 1024.299, so 1024.3, and 41.249999999 s stays 41.2.
    EXPECT_EQ(record_summary_counts(9, 1074055168, 41249999999), "9 files, 1024.3 MiB in 41.2 s");
    EXPECT_EQ(record_summary_counts(0, 0, 0), "0 files, 0.0 MiB in 0.0 s");
    // 943718 bytes lie just under 0.9 MiB and 0.05 s just reaches 0.1, so cutting off digits
    // instead of rounding would fail both. A count of 1 also takes the singular "file".
    EXPECT_EQ(record_summary_counts(1, 943718, 50000000), "1 file, 0.9 MiB in 0.1 s");
    const std::string dir = make_temp_dir("absolute");
    std::filesystem::create_directory(dir + "/real");
    std::filesystem::create_directory_symlink(dir + "/real", dir + "/link");
    const std::string cwd = std::filesystem::current_path();
    // Relative rows are resolved against the working directory, which belongs to the whole
    // process. It is put back at the end so that later tests don't inherit it.
    std::filesystem::current_path(dir + "/real");
    struct row_t {
        std::string given, expected;
    };
    // Only the directory part has to exist: disc.iso is never created, yet gets its full path. A
    // link as last component keeps its own name and isn't replaced by real, with or without a
    // trailing slash.
    const std::vector<row_t> rows = {
        {"disc.iso", dir + "/real/disc.iso"},
        {"./sub/../disc.iso", "./sub/../disc.iso"}, // sub is not there: as given
        {"../link", dir + "/link"},                 // the last component kept
        {"../link/", dir + "/link"},
        {".", dir + "/real"},
        {"..", dir},
        {"/dev/sr0", "/dev/sr0"},
        {"/", "/"},
        {dir + "/link//./x/", dir + "/link/x"}, // absolute: as given, tidied

    };
    // EXPECT rather than ASSERT lets the loop go on after a failed row, so the working directory
    // is still restored.
    for (const row_t &row : rows)
        EXPECT_EQ(absolute_path(row.given), row.expected) << row.given;
    std::filesystem::current_path(cwd);
}

// Each row gives the full text a run said and the one line expected from it. A system error text
// on the line after its error is joined with ": ", and a closing mode line is passed over unless
// nothing else was said.
TEST(RunRecord, AFailedRunsReasonIsTheCauseItSaid) {
    struct row_t {
        const char *name;
        std::string said;
        std::string reason;
    };
    const std::vector<row_t> rows = {
        {"the cause before the mode's line",
         "Title 5 is not on the DVD, which has 1 title\nMirror of title  5 faild\n",
         "Title 5 is not on the DVD, which has 1 title"},
        {"notes and the file sizes of -v 1 before it",
         "The IFO file /b/VIDEO_TS/VIDEO_TS.IFO exists will try to over write it.\n"
         "File sizes for Title set 1\nTitle VOB VTS_01_2.VOB is missing or empty on the DVD, so "
         "title set 1 can't be copied whole\nMirror of Title set 1 faild\nMirror of DVD faild\n",
         "Title VOB VTS_01_2.VOB is missing or empty on the DVD, so title set 1 can't be copied "
         "whole"},
        {"an error line and its system text",
         "Error writing /b/SHA256SUMS.new\nNo space left on device\n",
         "Error writing /b/SHA256SUMS.new: No space left on device"},
        {"the system text before the mode's line",
         "Error creating /b/VIDEO_TS/VTS_01_1.VOB\nPermission denied\nMirror of DVD faild\n",
         "Error creating /b/VIDEO_TS/VTS_01_1.VOB: Permission denied"},
        {"only the mode's line", "Guess work of main feature film faild\n",
         "Guess work of main feature film faild"},
        {"the hint after the cause",
         "Error reading /dev/sr0 at block 337\nrun again with --rescue to read past unreadable "
         "blocks\n",
         "Error reading /dev/sr0 at block 337"},
        {"nothing said", "", ""},
        {"a last line without its end", "Out of memory for the checksums",
         "Out of memory for the checksums"},
    };
    for (const row_t &row : rows)
        EXPECT_EQ(said_reason(row.said), row.reason) << row.name;
}

} // namespace
