// One disc per title directory, and the record every backup run leaves in
// it, end to end: a second disc under the same name is refused in every mode
// with the first backup left byte for byte; the same disc goes ahead; the
// record's line after each kind of run holds what the run did; a manifest
// and a map never outlive the bytes they describe; the summary line; --eject.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "files.h"
#include "run.h"
#include "scratch.h"
#include "subprocess.h"

// Runs the built program as a child process on authored discs and judges it by its exit status,
// its standard error and the files it leaves. The state under test is the title directory on disk:
// a test makes a fresh target, runs the program into it one or more times, then parses
// discvault.log and compares it with the tree. The runs of one test build on each other, so their
// order decides what a later check sees. Faults come from a second binary steered by environment
// variables, from a FUSE image with bad or held blocks, or from a small tmpfs. Rows that need
// FUSE, a mount, a loop device or script(1) are skipped where the machine has none.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Every regular file under dir (relative path) with its bytes.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    // Keys are paths relative to dir and values are whole contents, so == on two snapshots finds a
    // file added, removed, renamed or changed. The record itself is in the map too, so a refused
    // run that appended a line to it would show up as a difference.
    std::map<std::string, std::string> files;
    std::error_code ec;
    // With the error code, a directory that can't be opened gives an empty map instead of an
    // exception.
    for (const auto &entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = read_file(entry.path().string());
    return files;
}

// The record's lines, each parsed; a line that is no JSON fails the test.
std::vector<json> records(const std::string &title_dir) {
    // Returns a value, so it can use EXPECT but not ASSERT, which needs a void function; after a
    // failed check it has to carry on or leave the loop by itself.
    std::vector<json> lines;
    const std::string text = read_file(title_dir + "/discvault.log");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "a line without its end: " << text.substr(at);
        // Leaving here is needed for the loop to end: npos + 1 wraps to 0, and the walk would
        // start over from the first line for ever.
        if (end == std::string::npos)
            break;
        // The false turns exceptions off: text that is no JSON comes back as a discarded value. It
        // is still added below, so the size of the result stays the number of lines and the
        // indexes used by the tests stay right.
        const json line = json::parse(text.substr(at, end - at), nullptr, false);
        EXPECT_FALSE(line.is_discarded()) << text.substr(at, end - at);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// libdvdread's DVDDiscID of the disc at path, as 32 hex digits.
std::string disc_id_of(const std::string &path) {
    const disc_ptr dvd = discs::open_disc(path);
    // The digits are made high half first and in lower case, because the text is compared as a
    // string with the record's id and with the refusal message. A byte 0xA7 gives 0xA7 >> 4 = 10,
    // "a", then 0xA7 & 15 = 7, "7".
    unsigned char id[16] = {};
    EXPECT_EQ(DVDDiscID(dvd->reader.get(), id), 0) << path;
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : id) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

// The exit status of sha256sum over the directory's manifest. The shell changes into the directory
// first because the manifest's names are relative to it, and gets the path as $0, so no quoting of
// it is needed. A missing manifest or a malformed line (--strict) is a failure too, so 0 also
// shows that a manifest is there.
int sha256sum_check(const std::string &title_dir) {
    discs::spawn_t plan;
    plan.argv = {"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict --quiet -c SHA256SUMS",
                 title_dir};
    // The logs go to a directory of their own, so that the check adds no file to the title
    // directory it looks at.
    const std::string logs = make_temp_dir("sha256sum");
    plan.out_path = logs + "/out";
    plan.err_path = logs + "/err";
    int error = 0;
    return discs::spawn_wait(plan, &error);
}

// Takes args by value and so leaves the caller's list as it was. The order of the words matters:
// the record's "command" is compared with the result word for word.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// For traces and failure messages: words are joined by one space without quoting, so the text is
// not meant to be run.
std::string words(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &word : args)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Checks the record's line of a run against what it left: every file listed
// is there at the size the line gives (a removed one is gone), every field
// holds what the run was.
void expect_line_of_run(const json &line, const std::string &title_dir,
                        const std::vector<std::string> &args, const std::string &disc,
                        const std::string &label, const std::string &mode, int status,
                        const std::string &binary = DISCVAULT_BIN) {
    const std::regex utc("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    EXPECT_TRUE(std::regex_match(line["start"].get<std::string>(), utc)) << line["start"];
    EXPECT_TRUE(std::regex_match(line["end"].get<std::string>(), utc)) << line["end"];
    // Both times have the fixed-width form checked above, largest unit first and in the same zone,
    // so comparing them as strings compares them as times.
    EXPECT_LE(line["start"].get<std::string>(), line["end"].get<std::string>());
    EXPECT_EQ(line["version"], DISCVAULT_PROJECT_VERSION);
    EXPECT_EQ(line["libdvdread"], "6.1.3");
    // The recorded command starts with the program's path, so a caller that ran the fault binary
    // has to pass that binary here; the default fits the plain one.
    EXPECT_EQ(line["command"], json(with({binary}, args)));
    EXPECT_EQ(line["disc"]["path"], disc);
    if (label.empty())
        EXPECT_TRUE(line["disc"]["label"].is_null());
    else
        EXPECT_EQ(line["disc"]["label"], label);
    // The id is read from the disc again at this point, so the source has to be still there and
    // readable: a FUSE image must outlive this call.
    EXPECT_EQ(line["disc"]["id"], disc_id_of(disc));
    EXPECT_EQ(line["mode"], mode);
    EXPECT_EQ(line["status"], status);
    EXPECT_EQ(line["target"], fs::path(title_dir).parent_path().string());
    // Counted from the record's list but sized from the disk, and compared with the summary below.
    // Removed files are passed over before the count, so they add neither to the number nor to the
    // bytes.
    int files = 0;
    std::uintmax_t bytes = 0;
    for (const json &file : line["files"]) {
        const std::string path = title_dir + "/" + file["name"].get<std::string>();
        if (file["result"] == "removed") {
            EXPECT_FALSE(fs::exists(path)) << path;
            continue;
        }
        // An ASSERT, since file_size would throw for a missing path. It returns from this helper
        // alone; the calling test goes on with its next statement.
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(file["bytes"], fs::file_size(path)) << path;
        ++files;
        bytes += fs::file_size(path);
    }
    // Every line holds the summary: the rescue's own where blocks stay
    // unreadable, else the files the run wrote, counted as the run ended.
    ASSERT_TRUE(line["summary"].is_string()) << line.dump();
    const std::string summary = line["summary"];
    if (status == 3) {
        EXPECT_TRUE(std::regex_match(summary, std::regex("[0-9]+ of [0-9]+ blocks could not be "
                                                         "read .* lists them")))
            << summary;
    } else {
        char mib[32];
        // One decimal of MiB, 1048576 bytes each, as in the summary: 1572864 bytes give "1.5". The
        // expected text is built from the totals above, so the summary has to agree with the tree
        // as well as with the list; only the seconds are left open.
        std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(bytes) / 1048576.0);
        EXPECT_TRUE(std::regex_match(
            summary, std::regex(std::to_string(files) + (files == 1 ? " file, " : " files, ") +
                                mib + " MiB in [0-9]+\\.[0-9] s into " + title_dir)))
            << summary;
    }
    // Only a run that failed says why.
    if (status == 0 || status == 3 || status == 5 || status > 128)
        EXPECT_TRUE(line["reason"].is_null()) << line.dump();
    else
        EXPECT_TRUE(line["reason"].is_string() && !line["reason"].get<std::string>().empty())
            << line.dump();
}

// The names of the line's files with the result given.
std::vector<std::string> files_with(const json &line, const std::string &result) {
    // Sorted by name, so that a comparison does not depend on the order in which the run recorded
    // its files.
    std::vector<std::string> names;
    for (const json &file : line["files"])
        if (file["result"] == result)
            names.push_back(file["name"]);
    std::sort(names.begin(), names.end());
    return names;
}

// Names as the record writes them, relative to the title directory: a file VTS_01_1.VOB becomes
// "VIDEO_TS/VTS_01_1.VOB".
std::vector<std::string> video_ts_names(const std::string &title_dir) {
    std::vector<std::string> names;
    for (const std::string &name : list_files(title_dir + "/VIDEO_TS"))
        names.push_back("VIDEO_TS/" + name);
    return names;
}

// The complete refusal, line end included, because callers compare it with the whole of standard
// error. The part in brackets is either the label and id of the disc recorded there or the file
// whose bytes differ.
std::string another_disc_line(const std::string &title_dir, const std::string &which) {
    return title_dir + " holds a backup of another disc (" + which +
           "); give this one another name with -n\n";
}

// The mode words alone; callers append source, target and name. The list covers whole-disc,
// title-set, title and chapter runs, plus options that change how a run writes or whether it
// writes at all: --dry-run has to be refused like the rest.
const std::vector<std::vector<std::string>> &every_mode() {
    static const std::vector<std::vector<std::string>> modes = {{"-M"},
                                                                {"-F"},
                                                                {"-T", "0"},
                                                                {"-T", "1"},
                                                                {"-t", "1"},
                                                                {"-t", "1", "-s", "1", "-e", "1"},
                                                                {"-s", "1"},
                                                                {"-M", "--rescue"},
                                                                {"-M", "--checksums"},
                                                                {"-M", "--dry-run"}};
    return modes;
}

TEST(OneDiscPerDirectory, AnotherDiscIsRefusedInEveryModeAndTheFirstBackupStays) {
    const discs::disc_t &first = discs::three_set_disc();
    const discs::disc_t &second = discs::sample_disc();
    const std::string target = make_temp_dir("two-discs");
    const std::string title_dir = target + "/SAME";
    ASSERT_EQ(run_discvault({"-M", "-i", first.image, "-o", target, "-n", "SAME"}).status, 0);
    // Taken after the first backup, once, and compared after each refused run, so a change made by
    // any mode is caught in the row that made it.
    const auto before = snapshot(title_dir);
    // The message names the first disc by its own label, THREESETS, and not by the directory name
    // SAME that -n gave it.
    const std::string line = another_disc_line(title_dir, "THREESETS " + disc_id_of(first.image));
    for (const auto &mode : every_mode()) {
        SCOPED_TRACE(words(mode));
        const run_result_t r =
            run_discvault(with(mode, {"-i", second.image, "-o", target, "-n", "SAME"}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(r.out, "");
        // A plain comparison in EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print both
        // maps, with the contents of the VOBs in them.
        EXPECT_TRUE(snapshot(title_dir) == before) << "the first backup changed";
    }
    // A tree of the other disc is refused as its image is.
    const run_result_t tree = run_discvault({"-M", "-i", second.root, "-o", target, "-n", "SAME"});
    EXPECT_EQ(tree.status, 255);
    EXPECT_EQ(tree.err, line);

    // -t writes no IFO: only the record tells which disc an earlier -t was of.
    const std::string titles = make_temp_dir("two-titles");
    // The discs change places here: the sample disc is first and the three-set disc is the one
    // refused. The two checks that follow make sure of the premise, a title VOB on disk and no
    // VIDEO_TS.IFO to compare.
    ASSERT_EQ(run_discvault({"-t", "1", "-i", second.image, "-o", titles, "-n", "SAME"}).status, 0);
    ASSERT_TRUE(fs::exists(titles + "/SAME/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_FALSE(fs::exists(titles + "/SAME/VIDEO_TS/VIDEO_TS.IFO"));
    const auto titles_before = snapshot(titles + "/SAME");
    const run_result_t t =
        run_discvault({"-t", "1", "-i", first.image, "-o", titles, "-n", "SAME"});
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.err, another_disc_line(titles + "/SAME", "SAMPLE " + disc_id_of(second.image)));
    EXPECT_TRUE(snapshot(titles + "/SAME") == titles_before);
}

TEST(OneDiscPerDirectory, TheSameDiscGoesAheadAsBefore) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string target = make_temp_dir("same-disc");
    const std::string title_dir = target + "/LONG";
    // The same mode twice, a second mode, a rescue that leaves a map and the
    // rescue that resumes it.
    for (const auto &mode : std::vector<std::vector<std::string>>{{"-M"}, {"-M"}, {"-T", "1"}}) {
        const run_result_t r = run_discvault(with(mode, {"-i", disc.image, "-o", target}));
        EXPECT_EQ(r.status, 0) << words(mode) << "\n" << r.err;
    }
    // A DVD block is 2048 bytes. The count goes to the fault binary together with block 700, so it
    // is taken from the disc's own VOB rather than written as a number that would go wrong when
    // the disc is authored differently.
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/VTS_01_1.VOB") / 2048;
    const std::vector<std::string> rescue = {"-M", "--rescue", "-i", disc.image, "-o", target};
    // The VOB taken away first: over the complete backup's own the rescue
    // would keep its bytes and end 0, with no map.
    fs::remove(title_dir + "/VIDEO_TS/VTS_01_1.VOB");
    run_result_t r = run_discvault(
        rescue, DISCVAULT_FAULT_BIN,
        {"DISCVAULT_FAIL_BLOCK=700", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)});
    EXPECT_EQ(r.status, 3) << r.err;
    ASSERT_TRUE(fs::exists(title_dir + "/discvault.map"));
    // The same command with the plain binary: block 700 reads this time, so the resumed rescue
    // ends 0 and its map has nothing left to list.
    r = run_discvault(rescue);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(title_dir + "/discvault.map"));
    const std::vector<json> lines = records(title_dir);
    // Three plain runs, the rescue with the fault and the rescue that resumed it, one line each.
    // lines[3] is therefore the run that left one block unreadable and lines[4] the one that
    // filled it in.
    ASSERT_EQ(lines.size(), 5u);
    std::vector<int> statuses;
    for (const json &line : lines)
        statuses.push_back(line["status"]);
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 3, 0}));
    EXPECT_EQ(lines[3]["unreadable_blocks"], 1);
    EXPECT_EQ(files_with(lines[3], "incomplete"),
              std::vector<std::string>{"VIDEO_TS/VTS_01_1.VOB"});
    EXPECT_EQ(lines[4]["unreadable_blocks"], 0);
}

TEST(OneDiscPerDirectory, ADirectoryOfAnEarlierReleaseIsJudgedByItsIfos) {
    const discs::disc_t &other = discs::three_set_disc();
    const discs::disc_t &disc = discs::sample_disc();
    // The disc is held by reference, so a row does not copy it; both discs outlive the table. The
    // text of err stands for the whole of standard error and is empty where the run should go
    // ahead.
    struct row_t {
        const char *name;
        const discs::disc_t &left; // whose VIDEO_TS the earlier build left there
        int status;
        std::string err;
    };
    // TITLE_DIR is a placeholder: the temporary directory is made per row, so its path is put in
    // later, over the 9 characters of the word. The row with an empty text has no placeholder and
    // is left alone.
    const row_t rows[] = {
        {"another disc's files", other, 255,
         another_disc_line("TITLE_DIR", "VIDEO_TS/VIDEO_TS.IFO differs")},
        {"the same disc's files", disc, 0, ""},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("earlier-release");
        const std::string title_dir = target + "/SAME";
        fs::create_directories(title_dir);
        // Only VIDEO_TS is put there, with no discvault.log, so the IFOs are all the program has
        // to tell the discs apart. For the refused row the snapshot that follows shows as well
        // that no record was started.
        fs::copy(row.left.video_ts(), title_dir + "/VIDEO_TS");
        const auto before = snapshot(title_dir);
        const run_result_t r = run_discvault({"-M", "-i", disc.image, "-o", target, "-n", "SAME"});
        EXPECT_EQ(r.status, row.status) << r.err;
        std::string err = row.err;
        if (const std::size_t at = err.find("TITLE_DIR"); at != std::string::npos)
            err.replace(at, 9, title_dir);
        if (row.status != 0) {
            EXPECT_EQ(r.err, err);
            EXPECT_TRUE(snapshot(title_dir) == before);
            continue;
        }
        const std::vector<json> lines = records(title_dir);
        ASSERT_EQ(lines.size(), 1u) << "the first run of this build starts the record";
        EXPECT_EQ(lines[0]["status"], 0);
    }
    // A title set's IFO that is another disc's is enough.
    const std::string target = make_temp_dir("earlier-release");
    // With no VIDEO_TS.IFO in the directory, the one file that can give the other disc away is the
    // title set's IFO, and the message has to name that one.
    fs::create_directories(target + "/SAME/VIDEO_TS");
    fs::copy(other.video_ts() + "/VTS_01_0.IFO", target + "/SAME/VIDEO_TS/VTS_01_0.IFO");
    const run_result_t r = run_discvault({"-T", "1", "-i", disc.image, "-o", target, "-n", "SAME"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, another_disc_line(target + "/SAME", "VIDEO_TS/VTS_01_0.IFO differs"));
}

TEST(RunRecordE2E, EveryModeAndSourceLeavesALineOfWhatItDid) {
    const discs::disc_t &disc = discs::sample_disc();
    struct source_t {
        std::vector<std::string> args;
        std::string path;
        std::string label;
        std::string title;
    };
    // The image has a label and takes its directory name from it. The plain tree has none, so -n
    // names the directory, and the empty label here makes expect_line_of_run ask for null in the
    // record.
    const source_t sources[] = {{{"-i", disc.image}, disc.image, "SAMPLE", "SAMPLE"},
                                {{"-i", disc.root, "-n", "TREE"}, disc.root, "", "TREE"}};
    struct mode_t {
        std::vector<std::string> args;
        std::string text; // as the record's "mode"
    };
    // The recorded mode holds the mode options and their values only: a run with "-T 0 --rescue"
    // is still "-T 0". --rescue and --checksums have to show up in "command" instead.
    const mode_t modes[] = {{{"-M"}, "-M"},
                            {{"-F"}, "-F"},
                            {{"-T", "0"}, "-T 0"},
                            {{"-t", "1"}, "-t 1"},
                            {{"-t", "1", "-s", "1", "-e", "1"}, "-t 1 -s 1 -e 1"}};
    for (const source_t &source : sources) {
        for (const mode_t &mode : modes) {
            for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{
                     {}, {"--rescue"}, {"--checksums"}, {"--rescue", "--checksums"}}) {
                const std::vector<std::string> args = with(with(mode.args, extra), source.args);
                SCOPED_TRACE(words(args));
                // A new target for each of the 2 x 5 x 4 = 40 runs. That is why exactly one line
                // is expected, and why everything found in VIDEO_TS must be listed as written by
                // this very run.
                const std::string target = make_temp_dir("record");
                const std::vector<std::string> run_args = with(args, {"-o", target});
                const run_result_t r = run_discvault(run_args);
                ASSERT_EQ(r.status, 0) << r.err;
                const std::string title_dir = target + "/" + source.title;
                const std::vector<json> lines = records(title_dir);
                ASSERT_EQ(lines.size(), 1u);
                expect_line_of_run(lines[0], title_dir, run_args, source.path, source.label,
                                   mode.text, 0);
                EXPECT_EQ(files_with(lines[0], "written"), video_ts_names(title_dir));
                EXPECT_EQ(lines[0]["status_text"], "backup complete");
                // True for {"--rescue"} and for both options together, false for none and for
                // {"--checksums"}. The record keeps the two cases apart: a rescue that read
                // everything has 0 unreadable blocks, a plain run has null because it keeps no
                // such count.
                const bool rescue =
                    extra.size() == 2 || (extra.size() == 1 && extra[0] == "--rescue");
                if (rescue)
                    EXPECT_EQ(lines[0]["unreadable_blocks"], 0);
                else
                    EXPECT_TRUE(lines[0]["unreadable_blocks"].is_null());
            }
        }
    }
}

TEST(RunRecordE2E, VerifyAndDryRunAppendNothing) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string target = make_temp_dir("record-verify");
    ASSERT_EQ(run_discvault({"-M", "-i", disc.image, "-o", target}).status, 0);
    // Kept as text and not parsed, so that a rewritten line is noticed as well as an added one.
    const std::string record = read_file(target + "/SAMPLE/discvault.log");
    EXPECT_EQ(run_discvault({"-M", "--verify", "-i", disc.image, "-o", target}).status, 0);
    EXPECT_EQ(run_discvault({"-M", "--dry-run", "-i", disc.image, "-o", target}).status, 0);
    EXPECT_EQ(read_file(target + "/SAMPLE/discvault.log"), record);
}

TEST(RunRecordE2E, AFullDiskFailsTheRunAndTheRecordStillSaysSo) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string mount_point = make_temp_dir("full");
    // 1200k is 1228800 bytes. The long disc's title VOB has more than 700 blocks of 2048 bytes,
    // over 1433600 bytes, so it cannot fit and the run meets a full disk partway through. Mounting
    // needs privileges, hence the skip.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1200k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::vector<std::string> args = {"-M", "-i", disc.image, "-o", mount_point};
    const run_result_t r = run_discvault(args);
    // Read while the tmpfs is still mounted, as its files vanish with it. The checks wait until
    // after the unmount, so that a failed ASSERT does not return with the mount left behind.
    const std::vector<json> lines = records(mount_point + "/LONG");
    ::umount(mount_point.c_str());
    EXPECT_EQ(r.status, 255) << r.err;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], 255);
    EXPECT_EQ(lines[0]["status_text"], "backup failed");
    ASSERT_FALSE(lines[0]["files"].empty());
    // The run stops at the file it could not write, so that file is the last in the list.
    EXPECT_EQ(lines[0]["files"].back()["result"], "failed");
    // Why, as the run's last line said it.
    const std::regex why(mount_point + "/LONG/VIDEO_TS/[A-Z_0-9]+\\.(VOB|IFO|BUP): write error at "
                                       "byte [0-9]+: No space left on device");
    EXPECT_TRUE(std::regex_match(lines[0]["reason"].get<std::string>(), why)) << lines[0].dump();
    EXPECT_NE(r.err.find(lines[0]["reason"].get<std::string>() + "\n"), std::string::npos) << r.err;
}

TEST(RunRecordE2E, AFailedRunSaysWhyAndEveryPathIsAbsolute) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string dir = make_temp_dir("record-why");
    fs::copy_file(disc.image, dir + "/disc.iso");
    // Relative paths, as a user at a terminal gives them.
    auto run_in_dir = [&](const std::vector<std::string> &args) {
        discs::spawn_t plan;
        // dir becomes $0 and the program with its arguments becomes "$@". exec replaces the shell
        // by the program, so the status collected is the program's own.
        plan.argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir, DISCVAULT_BIN};
        plan.argv.insert(plan.argv.end(), args.begin(), args.end());
        return run_collected(plan);
    };
    // The disc opens and the title directory is made before the title number is found to be
    // missing from the disc, so there is a record to look at, with no files in it.
    run_result_t r = run_in_dir({"-t", "5", "-i", "disc.iso", "-o", "out"});
    ASSERT_EQ(r.status, 255) << r.err;
    const std::string title_dir = dir + "/out/SAMPLE";
    std::vector<json> lines = records(title_dir);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["reason"], "Title 5 is not on the DVD, which has 1 title");
    EXPECT_EQ(lines[0]["disc"]["path"], dir + "/disc.iso");
    EXPECT_EQ(lines[0]["target"], dir + "/out");
    EXPECT_EQ(lines[0]["summary"].get<std::string>().find("0 files, 0.0 MiB in "), 0u);
    // A file it can't write: the reason names it absolute.
    fs::create_directories(dir + "/blocked/SAMPLE");
    // An empty regular file stands where the directory VIDEO_TS belongs, so opening anything below
    // it fails with ENOTDIR. Unlike a permission bit, this also stops a run by root.
    write_file(dir + "/blocked/SAMPLE/VIDEO_TS", "");
    r = run_in_dir({"-M", "-i", "disc.iso", "-o", "blocked"});
    ASSERT_EQ(r.status, 255) << r.err;
    lines = records(dir + "/blocked/SAMPLE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["reason"], dir +
                                      "/blocked/SAMPLE/VIDEO_TS/VIDEO_TS.IFO: write error at "
                                      "byte 0: " +
                                      std::strerror(ENOTDIR));

    // A record whose last line lost its end (cut off, or edited by hand):
    // the next run's line starts a line of its own.
    {
        // No line end is written. The inner scope closes the stream, which puts the text on disk
        // before the next run appends its line.
        std::ofstream log(title_dir + "/discvault.log", std::ios::app);
        log << "{\"note\":\"by hand\"}";
    }
    r = run_in_dir({"-M", "-v", "1", "-i", "disc.iso", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    lines = records(title_dir);
    // The failed run's line, the one added by hand and the new one. Had the new line been joined
    // to the unfinished one, there would be two, and the second would be no JSON.
    ASSERT_EQ(lines.size(), 3u) << read_file(title_dir + "/discvault.log");
    EXPECT_EQ(lines[1]["note"], "by hand");
    expect_line_of_run(lines[2], title_dir, {"-M", "-v", "1", "-i", "disc.iso", "-o", "out"},
                       dir + "/disc.iso", "SAMPLE", "-M", 0);
    // The summary said is the one the record holds.
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2) + 1;
    // The search for the last line starts before the final line end: in "a\nb\n", of size 4, it
    // goes back from index 2, finds index 1 and leaves "b\n". With a single line, npos + 1 is 0
    // and the whole text is taken. -v 1 was given because a pipe gets no summary without it.
    EXPECT_EQ(r.err.substr(last), lines[2]["summary"].get<std::string>() + "\n") << r.err;

    // A rescue that leaves a block unreadable: its summary names the map
    // absolute, said and recorded, in the file modes and for the image.
    if (!media::fuse_unavailable().empty()) {
        // Printed instead of GTEST_SKIP, which would mark the whole test as skipped although the
        // checks above have run.
        std::printf("the rescue's rows skipped: %s\n", media::fuse_unavailable().c_str());
        return;
    }
    const std::uint64_t vob = media::image_file(disc.image, "VTS_01_1.VOB").first_block;
    const media::fuse_image_t served({disc.image, {{vob + 20, 1}}});
    for (const char *mode : {"-M", "--image"}) {
        SCOPED_TRACE(mode);
        // The second character tells the two modes apart: "-M" has an M there, "--image" a dash.
        const bool image = mode[1] == '-';
        const std::string out = image ? "rescue_image" : "rescue_files";
        const std::string map = image ? "SAMPLE.iso.map" : "discvault.map";
        r = run_in_dir({mode, "--rescue", "-i", served.path(), "-o", out});
        ASSERT_EQ(r.status, 3) << r.err;
        lines = records(dir + "/" + out + "/SAMPLE");
        ASSERT_EQ(lines.size(), 1u);
        const std::string summary = lines[0]["summary"].get<std::string>();
        EXPECT_TRUE(summary.ends_with(" they hold zeros, and " + dir + "/" + out + "/SAMPLE/" +
                                      map + " lists them"))
            << summary;
        // The summary has to be a complete line, either the only one or the last one; the line end
        // in front of it rules out a match in the middle of a longer line.
        EXPECT_TRUE(r.err == summary + "\n" || r.err.ends_with("\n" + summary + "\n")) << r.err;
    }
}

TEST(RunRecordE2E, ASignalledRunWritesItsLineBeforeItEnds) {
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    struct row_t {
        std::vector<std::string> mode;
        int signal_number;
    };
    // Plain: the line is written from the handler, while the title VOB's
    // read never returns. --rescue: from the deferred end, with the count so
    // far, once the read held at the FUSE server's gate returns.
    for (const row_t &row : {row_t{{"-M"}, SIGTERM}, row_t{{"-M", "--rescue"}, SIGINT}}) {
        SCOPED_TRACE(words(row.mode));
        const bool rescue = row.mode.size() == 2;
        if (rescue && !media::fuse_unavailable().empty())
            GTEST_SKIP() << media::fuse_unavailable();
        const std::string target = make_temp_dir("record-signal");
        const std::string vob_path = target + "/LONG/VIDEO_TS/VTS_01_1.VOB";
        // Only the rescue has a FUSE server, so it is made when needed. It lives to the end of the
        // row because expect_line_of_run opens the source once more for the disc's id.
        std::unique_ptr<media::fuse_image_t> served;
        std::string source = disc.image;
        std::vector<std::string> env = {"DISCVAULT_READ_HOLD=" + vob_path};
        if (rescue) {
            media::fuse_plan_t plan{disc.image, {}};
            plan.hold = {vob.first_block, 1};
            served = std::make_unique<media::fuse_image_t>(plan);
            source = served->path();
            // The rescue must not get the read that never returns: its end is deferred until the
            // read comes back, so it would wait for ever. The gate on the VOB's first block holds
            // it instead.
            env.clear();
        }
        const std::vector<std::string> args = with(row.mode, {"-i", source, "-o", target});
        const pid_t pid = start_discvault(args, target + "/err", DISCVAULT_FAULT_BIN, env);
        ASSERT_GT(pid, 0);
        if (rescue) {
            EXPECT_TRUE(served->wait_until_held());
        } else {
            // Waits up to 6000 x 10 ms = 60 s for the VOB to appear, the sign that the run has
            // reached the file whose read is held.
            for (int i = 0; i < 6000 && !fs::exists(vob_path); ++i)
                usleep(10000);
            usleep(100000); // into the read that never returns
        }
        // The signal goes out before the gate opens. The other way round, the read could return
        // and the rescue could finish before the signal arrived.
        kill(pid, row.signal_number);
        if (rescue)
            served->open_gate();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The program has to die of the signal itself, not exit with a number. The record writes
        // the same end as 128 plus the signal: 143 for SIGTERM (15), 130 for SIGINT (2).
        ASSERT_TRUE(WIFSIGNALED(status)) << read_file(target + "/err");
        const std::vector<json> lines = records(target + "/LONG");
        ASSERT_EQ(lines.size(), 1u) << read_file(target + "/err");
        EXPECT_EQ(lines[0]["status_text"], row.signal_number == SIGTERM ? "interrupted by SIGTERM"
                                                                        : "interrupted by SIGINT");
        EXPECT_EQ(files_with(lines[0], "incomplete"),
                  std::vector<std::string>{"VIDEO_TS/VTS_01_1.VOB"});
        expect_line_of_run(lines[0], target + "/LONG", args, source, "LONG", "-M",
                           128 + row.signal_number, DISCVAULT_FAULT_BIN);
        if (rescue) {
            EXPECT_EQ(lines[0]["unreadable_blocks"], 0);
        }
    }
}

TEST(NoStaleRecord, AManifestListsOnlyBytesItHashedAfterAnySequenceOfRuns) {
    const discs::disc_t &disc = discs::split_disc();
    const std::string target = make_temp_dir("stale-manifest");
    const std::string title_dir = target + "/SPLIT";
    const std::string manifest = title_dir + "/SHA256SUMS";
    // The same disc and target each time, so each run meets the manifest the previous ones left;
    // moving a step changes what the later checks mean.
    auto run = [&](std::vector<std::string> mode) {
        return run_discvault(with(mode, {"-i", disc.image, "-o", target}));
    };
    ASSERT_EQ(run({"-M", "--checksums"}).status, 0);
    ASSERT_EQ(sha256sum_check(title_dir), 0);
    // Title set 1 written again without --checksums: its lines go, said at -v 1.
    run_result_t r = run({"-T", "1", "-v", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("VIDEO_TS/VTS_01_0.IFO is no longer in " + manifest +
                         ": the run writes it without --checksums\n"),
              std::string::npos)
        << r.err;
    // The search is for the title set's prefix, so one look covers its IFO, BUP and VOBs. The
    // lines of the video manager must still be there, and the check after that shows they are
    // still true of the files.
    EXPECT_EQ(read_file(manifest).find("VTS_01"), std::string::npos) << read_file(manifest);
    EXPECT_NE(read_file(manifest).find("VIDEO_TS/VIDEO_TS.IFO"), std::string::npos);
    EXPECT_EQ(sha256sum_check(title_dir), 0);
    // -t removes VTS_01_2.VOB and rewrites the rest: hashed again, then not.
    ASSERT_EQ(run({"-M", "--checksums"}).status, 0);
    // One chapter of title 1 goes into a VOB with different contents from the mirror's, so a line
    // kept for either title VOB would now fail the check or name a missing file.
    r = run({"-t", "1", "-s", "1", "-e", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is no longer in"), std::string::npos) << "said only from -v 1";
    EXPECT_EQ(read_file(manifest).find("VTS_01_1.VOB"), std::string::npos) << read_file(manifest);
    EXPECT_EQ(read_file(manifest).find("VTS_01_2.VOB"), std::string::npos) << read_file(manifest);
    EXPECT_NE(read_file(manifest).find("VTS_01_0.IFO"), std::string::npos) << "-t writes no IFO";
    EXPECT_EQ(sha256sum_check(title_dir), 0);
    // Every file listed rewritten: no manifest is left to promise anything.
    ASSERT_EQ(run({"-M"}).status, 0);
    EXPECT_FALSE(fs::exists(manifest));
    ASSERT_EQ(run({"-T", "0", "--checksums"}).status, 0);
    EXPECT_EQ(sha256sum_check(title_dir), 0);
}

TEST(NoStaleRecord, NoMapOutlivesTheFilesItDescribed) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string target = make_temp_dir("stale-map");
    const std::string map = target + "/LONG/discvault.map";
    const auto vob_blocks = fs::file_size(disc.video_ts() + "/VTS_01_1.VOB") / 2048;
    const std::vector<std::string> fault = {
        "DISCVAULT_FAIL_BLOCK=700", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)};
    const std::vector<std::string> rescue = {"-M", "--rescue", "-i", disc.image, "-o", target};
    ASSERT_EQ(run_discvault(rescue, DISCVAULT_FAULT_BIN, fault).status, 3);
    ASSERT_TRUE(fs::exists(map));
    // The video manager's files written again: their lines go, the rest stay.
    ASSERT_EQ(run_discvault({"-T", "0", "-i", disc.image, "-o", target}).status, 0);
    ASSERT_TRUE(fs::exists(map));
    // The leading line end pins the match to the start of a line, and the dot covers the manager's
    // files whatever their extension. In the next check the space after the name marks where the
    // name ends.
    EXPECT_EQ(read_file(map).find("\nVIDEO_TS."), std::string::npos) << read_file(map);
    EXPECT_NE(read_file(map).find("\nVTS_01_1.VOB "), std::string::npos) << read_file(map);
    // Every file it lists written again, to its end: the map goes.
    ASSERT_EQ(run_discvault({"-T", "1", "-i", disc.image, "-o", target}).status, 0);
    EXPECT_FALSE(fs::exists(map));
}

TEST(Summary, OnATerminalAtEveryVerbosityElsewhereFromVerbosityOne) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string target = make_temp_dir("summary");
    const std::string files = std::to_string(list_files(disc.video_ts()).size());
    // The optional \r is for the terminal, which turns "\n" into "\r\n"; the same pattern then
    // serves the pipe and the pseudo-terminal.
    const std::regex summary(files + " files, [0-9]+\\.[0-9] MiB in [0-9]+\\.[0-9] s into " +
                             target + "/SAMPLE\r?\n");
    const run_result_t quiet = run_discvault({"-M", "-i", disc.image, "-o", target});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find(" files, "), std::string::npos) << quiet.err;
    const run_result_t told = run_discvault({"-M", "-v", "1", "-i", disc.image, "-o", target});
    ASSERT_EQ(told.status, 0);
    const std::size_t last = told.err.rfind('\n', told.err.size() - 2) + 1;
    EXPECT_TRUE(std::regex_match(told.err.substr(last), summary)) << told.err;

    const std::string script = discs::find_in_path("script");
    if (script.empty())
        GTEST_SKIP() << "no script(1) to make a pseudo-terminal";
    const std::string command =
        std::string(DISCVAULT_BIN) + " -M -i '" + disc.image + "' -o '" + target + "'";
    // script runs in place of the program: -e makes it return the command's status, -q drops its
    // own messages, and the typescript goes to /dev/null because the output is captured here.
    const run_result_t pty = run_discvault({"-q", "-e", "-c", command, "/dev/null"}, script);
    ASSERT_EQ(pty.status, 0) << pty.out;
    // The last line, after the progress line's last erasure.
    std::string last_line = pty.out.substr(pty.out.rfind('\n', pty.out.size() - 3) + 1);
    // Drawings and erasures of the progress line share the row with the summary. Everything up to
    // the end of the last "\033[K", 3 bytes long, is dropped, so that what remains is the summary
    // alone.
    if (const std::size_t erased = last_line.rfind("\033[K"); erased != std::string::npos)
        last_line.erase(0, erased + 3);
    EXPECT_TRUE(std::regex_match(last_line, summary)) << pty.out;
}

TEST(Eject, ASourceThatIsNoDriveSaysWhyAndKeepsTheStatus) {
    const discs::disc_t &disc = discs::sample_disc();
    std::vector<std::string> sources = {disc.image};
    std::unique_ptr<media::loop_device_t> loop;
    // A loop device is a block device but no optical drive, so it tests more than the image file
    // does. It is held outside the loop over the sources because it must stay attached while the
    // program reads from it.
    if (media::loop_unavailable().empty()) {
        loop = std::make_unique<media::loop_device_t>(disc.image);
        sources.push_back(loop->path());
    }
    for (const std::string &source : sources) {
        SCOPED_TRACE(source);
        const std::string target = make_temp_dir("eject");
        const run_result_t r =
            run_discvault({"-M", "--eject", "-i", source, "-o", target, "-n", "X"});
        EXPECT_EQ(r.status, 0);
        const std::string line = "Can't eject " + source + ": ";
        const std::size_t at = r.err.rfind(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        // The first line end after the message is the last byte of the output, so nothing was said
        // after it.
        EXPECT_EQ(r.err.find('\n', at), r.err.size() - 1) << "the last line: " << r.err;
        // A run that failed leaves the disc where it is.
        const run_result_t failed =
            run_discvault({"-M", "--eject", "-i", source, "-o", target + "/missing/x", "-n", "X"});
        EXPECT_EQ(failed.status, 255);
        EXPECT_EQ(failed.err.find("Can't eject"), std::string::npos) << failed.err;
    }
    // The skip comes last, so the image file's row has been checked in full even where no loop
    // device can be made.
    if (sources.size() == 1)
        GTEST_SKIP() << "no loop device: " << media::loop_unavailable();
}

} // namespace
