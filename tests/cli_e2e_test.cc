/*
 * Runs the discvault program end to end against a sample disc and compares its exit status,
 * standard output and standard error with expected text. Most tests loop over a table of command
 * lines: they build the arguments, call run_discvault, then look at the file system for what was
 * or was not made. Messages are mostly compared whole, so an extra line fails a test just as a
 * missing one does. Two devices stand in for hard-to-reach states: an ordinary file placed where
 * the title directory would go stops a run early, and /dev/full makes writing the output fail.
 * Read errors come from a separate fault build steered by environment variables.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <dvdnav/version.h>
#include <dvdread/version.h>

#include "disc_builder.h"
#include "lines.h"
#include "run.h"
#include "subprocess.h"
#include "suite_discs.h"

namespace {

// Compared byte for byte, so blank lines, tabs and spelling must match what the program prints.
// The leading newline is part of it: after a refusal, the reason's line and this text are
// separated by a blank line.
const std::string USAGE = "\nUsage: discvault [options]\n"
                          "\t-i device\twhere device is your dvd device\n"
                          "\t-v X\t\twhere X is the amount of verbosity\n"
                          "\t-I\t\tfor information about the DVD\n"
                          "\t-o directory\twhere directory is your backup target\n"
                          "\t-M\t\tbackup the whole DVD\n"
                          "\t-F\t\tbackup the main feature of the DVD\n"
                          "\t-T X\t\tbackup title set X\n"
                          "\t-t X\t\tbackup title X\n"
                          "\t-s X\t\tbackup from chapter X\n"
                          "\t-e X\t\tbackup to chapter X\n"
                          "\t-a 0\t\tto get aspect ratio 4:3 instead of 16:9 if both are present\n"
                          "\t-h\t\tprint a brief usage message\n"
                          "\t-?\t\tprint a brief usage message\n\n"
                          "\t-i is manditory\n"
                          "\t-o is manditory except if you use -I\n"
                          "\t-a is option to the -F switch and has no effect on other options\n"
                          "\t-s and -e should prefereibly be used together with -t \n\n";

// Follows the "Can't open" line when a directory tree is given without -n; a tree has no volume
// label from which a title could be read.
const std::string NO_TITLE =
    "You must provide a title name when you read your DVD-Video structure direct from the HD\n"
    "give a title name with -n NAME; the backup then goes into <directory>/NAME/VIDEO_TS\n";
// The lines of a title directory that is a file: its VIDEO_TS can't be made.
std::string title_is_file(const std::string &title_dir) {
    // title_dir must come without a trailing slash, since "/VIDEO_TS" is appended. The error is
    // ENOTDIR, not EEXIST, because the path to be made runs through an ordinary file. Callers
    // compare the result with the end or the whole of standard error, so the order of these lines
    // counts.
    return "The title directory is not valid, it may be a ordinary file\n"
           "Faild creating VIDEO_TS directory\n" +
           system_line(ENOTDIR) + title_dir +
           "/VIDEO_TS: can't be created: " + std::strerror(ENOTDIR) + "\n";
}

// Follows symbolic links and treats any failure of stat as absence, so a dangling link or an
// unreadable parent also gives false.
bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The size test must come first: with a text shorter than end, the unsigned subtraction would wrap
// to a huge position and compare would throw std::out_of_range.
bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A copy of the sample disc's image with the 32 label bytes replaced.
std::string image_with_label(const std::string &label) {
    // The callers pass exactly 32 bytes, padding short labels themselves with blanks or zero
    // bytes, because the padding is part of what is tested.
    return discs::image_with_label(discs::sample_disc(), label);
}

// Every refusal names its cause in one line, then the usage text, status 1,
// and nothing is made; -h and -? ask for the usage text alone.
TEST(CliRun, RefusalsSayWhyThenPrintTheUsageText) {
    // One image and one output path serve all the rows. Since out is never supposed to appear, a
    // row that makes it also fails the rows after it; look at the first failure.
    const std::string &image = discs::sample_disc().image;
    const std::string out = make_temp_dir("refused") + "/out";
    struct row_t {
        std::vector<std::string> args;
        std::string reason; // "": the usage text alone
    };
    // Numbers sit just outside their ranges: 100 for a title set up to 99, 0 for a title from 1,
    // and 2147483648, one more than a 32-bit int holds, which must be refused rather than wrapped.
    // The wording for -a depends on the mode: 'x' gives "takes 0 or 3" with -M but "takes a whole
    // number" with -I. With two stray arguments, the first one is named.
    std::vector<row_t> rows = {
        {{"-h"}, ""},
        {{"-?", "-i", image, "-o", out, "-M"}, ""},
        {{"-M", "-o", out}, "-M needs -i <disc>"},
        {{"-I"}, "-I needs -i <disc>"},
        {{"-o", out}, "-i <disc> is needed"},
        {{"-i", image, "-M"}, "-M needs -o <directory>"},
        {{"-i", image, "-s", "2"}, "-s needs -o <directory>"},
        {{"-i", image}, "-o <directory> is needed"},
        {{"-i", image, "-o", out}, "give one mode: -M, -T, -F, -t, -s/-e, --image or -I"},
        {{"-i", image, "--json"}, "--json needs -I"},
        {{"-i", image, "-o", out, "-M", "--json"}, "--json needs -I"},
        {{"-i", image, "-o", out, "-T", "100"}, "-T takes a title set from 0 to 99, not 100"},
        {{"-i", image, "-o", out, "-T", "abc"}, "-T takes a whole number, not 'abc'"},
        {{"-i", image, "-o", out, "-t", "0"}, "-t takes a title from 1 to 2147483647, not 0"},
        {{"-i", image, "-o", out, "-t", "abc"}, "-t takes a whole number, not 'abc'"},
        {{"-i", image, "-o", out, "-s", "0"}, "-s takes a chapter from 1 to 99, not 0"},
        {{"-i", image, "-o", out, "-M", "-s", "100"}, "-s takes a chapter from 1 to 99, not 100"},
        {{"-i", image, "-o", out, "-s", "x"}, "-s takes a whole number, not 'x'"},
        {{"-i", image, "-o", out, "-e", "0"}, "-e takes a chapter from 1 to 99, not 0"},
        {{"-i", image, "-o", out, "-e", "100"}, "-e takes a chapter from 1 to 99, not 100"},
        {{"-i", image, "-o", out, "-e", "x"}, "-e takes a whole number, not 'x'"},
        {{"-i", image, "-o", out, "-s", "5", "-e", "2"}, "-s 5 is after -e 2"},
        {{"-i", image, "-o", out, "-t", "2", "-s", "5", "-e", "4"}, "-s 5 is after -e 4"},
        {{"-i", image, "-I", "-v", "abc"}, "-v takes a whole number, not 'abc'"},
        {{"-i", image, "-I", "-v", "2147483648"},
         "-v takes a level from 0 to 2147483647, not 2147483648"},
        {{"-i", image, "-o", out, "-F", "-a", "1"}, "-a takes 0 or 3"},
        {{"-i", image, "-o", out, "-M", "-a", "x"}, "-a takes 0 or 3"},
        {{"-i", image, "-I", "-a", "x"}, "-a takes a whole number, not 'x'"},
        {{"-i", image, "-I", "-a", "2147483648"},
         "-a takes a code from 0 to 2147483647, not 2147483648"},
        {{"-i", "-M", "-o", out}, "-i needs a value; '-M' looks like an option"},
        {{"-i", image, "-o", out, "-T", "-1"}, "-T needs a value; '-1' looks like an option"},
        {{"-i", image, "-o", out, "-M", "-F", "-I"}, "-M, -F and -I are three modes; give one"},
        {{"-i", image, "-o", out, "-M", "--verify", "--checksums"},
         "--verify and --checksums can't be used together"},
        {{"-i", image, "-o", out, "-M", "--verify", "--rescue"},
         "--verify and --rescue can't be used together"},
        {{"-i", image, "-I", "--rescue"}, "--rescue needs a backup mode"},
        {{"-i", image, "-I", "--dry-run"}, "--dry-run needs a backup mode"},
        {{"-i", image, "-o", out, "-M", "--verify", "--dry-run"},
         "--verify and --dry-run can't be used together"},
        {{"-i", image, "-I", "--eject"}, "--eject needs a backup mode"},
        {{"-i", image, "-o", out, "-M", "--verify", "--eject"},
         "--verify and --eject can't be used together"},
        {{"-i", image, "-o", out, "-M", "--dry-run", "--eject"},
         "--dry-run and --eject can't be used together"},
        {{"-i", image, "-I", "--checksums"}, "--checksums needs a backup mode"},
        {{"-i", image, "-I", "--verify"}, "--verify needs a backup mode"},
        {{"-M", "-i", image, "-o", out, "extra_arg"}, "unexpected argument 'extra_arg'"},
        {{"first", "-M", "-i", image, "-o", out, "second"}, "unexpected argument 'first'"},
    };
    // Each pair of modes, named in the order of the manual (-t with -s is
    // one mode: chapters of that title).
    const std::vector<std::vector<std::string>> modes = {
        {"-M"}, {"-T", "1"}, {"-F"}, {"-t", "1"}, {"-s", "2"}, {"-I"}, {"--image"}};
    // Seven modes give 21 unordered pairs; leaving out -t with -s adds 20 rows. Starting b at a +
    // 1 keeps a as the mode that comes earlier in the list, which the expected message relies on.
    for (std::size_t a = 0; a < modes.size(); ++a)
        for (std::size_t b = a + 1; b < modes.size(); ++b) {
            // Comparing in this one direction is enough, as -t stands before -s in the list.
            if (modes[a][0] == "-t" && modes[b][0] == "-s")
                continue;
            // The later mode is put first on the command line, so the order in the message can't
            // simply be that of the arguments. For -M and -T this runs "-T 1 -M" and still expects
            // "-M and -T are two modes; give one".
            std::vector<std::string> args = {"-i", image, "-o", out};
            args.insert(args.end(), modes[b].begin(), modes[b].end());
            args.insert(args.end(), modes[a].begin(), modes[a].end());
            rows.push_back(
                {args, modes[a][0] + " and " + modes[b][0] + " are two modes; give one"});
        }
    for (const row_t &row : rows) {
        std::string name;
        for (const std::string &arg : row.args)
            name += " " + arg;
        // Puts the command line into the message of any failure below; without it, a failed check
        // in this loop would not tell which row it belongs to.
        SCOPED_TRACE(name);
        const run_result_t r = run_discvault(row.args);
        // The usage text goes to standard error even when -h or -? asked for it, and the status is
        // 1 then too. That is what sets these two apart from --help.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, (row.reason.empty() ? "" : "discvault: " + row.reason + "\n") + USAGE);
        EXPECT_FALSE(exists(out));
    }
    // getopt's own line comes first.
    for (const char *letter : {"-x", "-i"}) {
        // -x is an unknown option, and -i comes last on the command line so that no value is left
        // for it. The wording of the message belongs to the C library, hence the looser checks
        // here than in the table above.
        SCOPED_TRACE(letter);
        const run_result_t r = run_discvault({"-o", out, "-M", letter});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ends_with(r.err, USAGE)) << r.err;
        const std::string first = r.err.substr(0, r.err.size() - USAGE.size());
        // letter + 1 steps over the dash, as getopt names the option by its character alone.
        EXPECT_NE(first.find(letter + 1), std::string::npos) << first;
        // The first newline must also be the last character, which means exactly one line. An
        // empty string would pass this check, because npos equals 0 - 1 in unsigned arithmetic,
        // but the find above already fails on it.
        EXPECT_EQ(first.find('\n'), first.size() - 1) << first;
    }
}

// -n names the title directory inside the target, in every backup mode: a
// path, "." or "" is refused before anything is made, inside the target or
// beside it.
TEST(CliRun, TitleNameIsTheNameOfOneDirectory) {
    const std::string &image = discs::sample_disc().image;
    // The name must stay the last element of its row: the expected message quotes row.back(). The
    // -I row shows that the name is checked even where no backup is to be made.
    const std::vector<std::vector<std::string>> rows = {
        {"-M", "-n", ".."},        {"-M", "-n", "../esc"}, {"-M", "-n", "."},
        {"-M", "-n", ""},          {"-M", "-n", "a/b"},    {"-t", "1", "-n", "/abs"},
        {"--image", "-n", "../x"}, {"-I", "-n", ".."},
    };
    for (const std::vector<std::string> &row : rows) {
        std::string name;
        for (const std::string &arg : row)
            name += " " + arg;
        SCOPED_TRACE(name);
        const std::string scratch = make_temp_dir("title-name");
        // The target lies two levels down so that a name such as "../esc" would land in parent,
        // still within the scratch directory, where the counts below would see it. The target is
        // made beforehand, so its absence can't be what stops the run.
        const std::string out = scratch + "/parent/out";
        ASSERT_EQ(mkdir((scratch + "/parent").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
        std::vector<std::string> args = {"-i", image, "-o", out};
        args.insert(args.end(), row.begin(), row.end());
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "discvault: -n takes the name of one directory, not '" + row.back() +
                             "'\n" + USAGE);
        // After the refusal scratch must hold just parent, parent just out, and out nothing. The
        // expected counts are therefore 1, 1 and 0; a directory that escaped through ".." would
        // raise the count of parent to 2.
        for (const std::string &dir : {scratch, scratch + "/parent", out}) {
            // The iterator leaves out "." and "..", so an empty directory counts as 0. Counting
            // uses the iterator up, which is why it is made anew for each directory.
            const auto entries = std::filesystem::directory_iterator(dir);
            const auto count =
                std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
            EXPECT_EQ(count, dir == out ? 0 : 1) << dir;
        }
    }
}

// The help and the version stand alone: the first of the two ends the
// reading of the command line, whatever follows.
TEST(CliRun, HelpAndVersion) {
    // Begins with the same usage text that -h prints, but here it is expected on standard output
    // with status 0. A change to USAGE therefore changes this expectation as well.
    const std::string help =
        USAGE +
        "Long options:\n"
        "\t--help             print this help on standard output\n"
        "\t--version          print the versions of discvault and of libdvdread\n"
        "\t--checksums        with a backup mode: write the SHA-256 of every file into "
        "SHA256SUMS\n"
        "\t--verify           with a backup mode: compare the backup with the disc, write "
        "nothing\n"
        "\t--json             with -I: print the report as one JSON document\n"
        "\t--rescue           with a backup mode: read past unreadable blocks, keep a map, "
        "resume\n"
        "\t--image            back up the whole disc, block for block, into <title name>.iso\n"
        "\t--dry-run          with a backup mode: print what it would write and remove, do "
        "nothing\n"
        "\t--eject            with a backup mode: eject the disc after status 0, 3 or 5; not "
        "with --dry-run\n"
        "\t--quick            with --rescue: copy and trim, leave the scraping to a run without "
        "it\n"
        "\t--retries=N        with --rescue: N more passes over the bad blocks (0 to 99, default "
        "0)\n"
        "\t--scrape-unplayed  with --rescue: scrape and retry what the disc never plays "
        "too\n"
        "\t-n name            the title name, the directory under -o; needed for a directory "
        "tree\n"
        "\nThe manual page tells the rest: man discvault (from a checkout: man -l "
        "man/discvault.1)\n";
    // The library versions come from the headers this test is compiled with, so the test and the
    // program must be built against the same ones. The std::string at the front is needed because
    // two char pointers can't be added with +.
    const std::string version = std::string("discvault ") + DISCVAULT_PROJECT_VERSION +
                                "\nbuilt with libdvdread " DVDREAD_VERSION_STRING
                                "\nbuilt with libdvdnav " DVDNAV_VERSION_STRING "\n";
    const std::string &image = discs::sample_disc().image;
    // "help_after_a_refusal" lacks -o, which alone would be refused; that --help still wins shows
    // that such checks wait until the options are read. "--he" works because getopt_long accepts
    // an unambiguous prefix, while "--helpme" is no prefix of any option. getopt_long starts its
    // messages with argv[0], hence DISCVAULT_BIN in the last two cases.
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"help", {"--help"}, 0, help, ""},
        {"help_abbreviated", {"--he"}, 0, help, ""},
        {"help_before_a_mode",
         {"--help", "-i", image, "-o", "/nonexistent/out", "-M"},
         0,
         help,
         ""},
        {"help_after_a_refusal", {"-i", image, "-M", "--help"}, 0, help, ""},
        {"help_then_version", {"--help", "--version"}, 0, help, ""},
        {"version", {"--version"}, 0, version, ""},
        {"version_then_help", {"--version", "--help"}, 0, version, ""},
        {"h", {"-h"}, 1, "", USAGE},
        {"question_mark", {"-?"}, 1, "", USAGE},
        {"h_before_help", {"-h", "--help"}, 1, "", USAGE},
        {"help_with_argument",
         {"--help=all"},
         1,
         "",
         std::string(DISCVAULT_BIN) + ": option '--help' doesn't allow an argument\n" + USAGE},
        {"unknown_long",
         {"--helpme"},
         1,
         "",
         std::string(DISCVAULT_BIN) + ": unrecognized option '--helpme'\n" + USAGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const run_result_t r = run_discvault(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    const std::string dir = make_temp_dir("help");
    for (const char *what : {"help", "version"}) {
        SCOPED_TRACE(what);
        // Writes to /dev/full fail with ENOSPC. Buffered output may not meet that error until it
        // is flushed, so the program has to check the flush as well as the printing to end with
        // 255 here.
        discs::spawn_t full;
        full.argv = {DISCVAULT_BIN, std::string("--") + what};
        full.out_path = "/dev/full";
        // A file for each option keeps the second run's message apart from the first one's.
        full.err_path = dir + "/" + what + ".err";
        EXPECT_EQ(discs::spawn_wait(full), 255);
        EXPECT_EQ(discs::slurp(full.err_path),
                  std::string("Error writing the ") + what + " to standard output\n");
    }
}

// A backup and a report must end alike when the disc can't be opened: status 255, nothing on
// standard output and no target directory.
TEST(CliRun, InputThatDoesNotExist) {
    const std::string dir = make_temp_dir("missing");
    const std::string missing = dir + "/no-disc";
    const std::string out = dir + "/out";
    for (const char *mode : {"-M", "-I"}) {
        SCOPED_TRACE(mode);
        // libdvdread 6.1.3 leaks its context when the open fails; nothing of ours is open.
        const run_result_t r =
            run_discvault({mode, "-i", missing, "-o", out}, "", {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        // The system's error line is expected between two lines of the library, so this pins their
        // order too. No usage text follows, unlike after a refused command line.
        EXPECT_EQ(r.err, "libdvdread: Can't stat " + missing + "\n" + system_line(ENOENT) +
                             "libdvdread: Could not open " + missing + "\n");
        EXPECT_FALSE(exists(out));
    }
}

// Covers a disc given as a directory tree: refused without -n, accepted with it, and the name cut
// when it is too long.
TEST(CliRun, DirectoryTreeNeedsATitleName) {
    const std::string &root = discs::sample_disc().root;
    const std::string dir = make_temp_dir("tree");
    const run_result_t refused = run_discvault({"-M", "-i", root, "-o", dir + "/out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // Status 1 as for a bad command line, but with its own explanation in place of the usage text.
    EXPECT_EQ(refused.err,
              "Can't open secified device " + root + " - check your DVD device\n" + NO_TITLE);
    EXPECT_FALSE(exists(dir + "/out"));

    // The result is ignored on purpose of scope: the directory checked next is enough to show that
    // the name was accepted and used under the target.
    run_discvault({"-T", "0", "-i", root, "-o", dir + "/named", "-n", "NAMED"});
    EXPECT_TRUE(is_dir(dir + "/named/NAMED/VIDEO_TS"));

    // 33 characters: cut to 32, shown by the name the tree step meets.
    const std::string name(32, 'N');
    ASSERT_EQ(mkdir((dir + "/long").c_str(), 0700), 0);
    // This file has the 32-character name. Only if the 33rd character is dropped does the run meet
    // it and end with ENOTDIR; an uncut name would get a directory of its own beside it.
    write_file(dir + "/long/" + name, "");
    const run_result_t cut =
        run_discvault({"-M", "-i", root, "-o", dir + "/long", "-n", name + "X"});
    EXPECT_EQ(cut.status, 255);
    // The warning about the cut comes before the tree step's lines, and the path in those lines
    // already shows the shortened name.
    EXPECT_EQ(cut.err, "The title name specified is longer than 32 charachters, truncating "
                       "the title name\n" +
                           title_is_file(dir + "/long/" + name));
}

// Each accepted label is shown by the title directory the tree step meets:
// an ordinary file of that name stops the run there.
TEST(CliRun, VolumeLabels) {
    const std::string generic = "The DVD-Video title on the disk is DVD_VIDEO which is to generic "
                                "please provide a title with the -n switch\n";
    const std::string no_directory = "The DVD-Video title on the disk can't be used as a "
                                     "directory name please provide a title with the -n switch\n";
    // Fills a label up to the 32 bytes of the field: "dvd_video" has 9 characters and gets 23
    // blanks. The label may not be longer than 32, or the unsigned subtraction would wrap.
    const auto blanks = [](const std::string &label) {
        return label + std::string(32 - label.size(), ' ');
    };
    // Accepted labels show how the field is read: an inner blank stays, padding blanks go, a zero
    // byte ends the name, and 32 characters without padding are kept whole. The closing 'E' after
    // 31 'L's would reveal a lost last character. Refusal as generic looks for upper-case
    // DVD_VIDEO anywhere in the label, so MYDVD_VIDEO_2 is refused and dvd_video is not.
    const struct {
        const char *name;
        std::string image;
        const char *title; // null: refused with status 2 and message err
        std::string err;
    } cases[] = {
        {"genisoimage_inner_blank",
         discs::make_image(discs::copy_tree(discs::sample_disc()), "MY MOVIE"), "MY MOVIE", ""},
        {"genisoimage_generic",
         discs::make_image(discs::copy_tree(discs::sample_disc()), "DVD_VIDEO"), nullptr, generic},
        {"lower_case_accepted", image_with_label(blanks("dvd_video")), "dvd_video", ""},
        {"generic_inside", image_with_label(blanks("MYDVD_VIDEO_2")), nullptr, generic},
        {"zero_bytes", image_with_label("ABC" + std::string(29, '\0')), "ABC", ""},
        {"all_32_kept", image_with_label(std::string(31, 'L') + "E"),
         "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLE", ""},
        {"slash", image_with_label(blanks("A/B")), nullptr, no_directory},
        {"backslash", image_with_label(blanks("A\\B")), nullptr, no_directory},
        {"dot", image_with_label(blanks(".")), nullptr, no_directory},
        {"dot_dot", image_with_label(blanks("..")), nullptr, no_directory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = make_temp_dir("labels") + "/out";
        // Just the accepted labels get a target with a blocking file in it. For the refused ones
        // the target is left unmade, so that the check on it below can show the run stopped before
        // the tree step.
        if (c.title != nullptr) {
            ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
            write_file(out + "/" + c.title, "");
        }
        const run_result_t r = run_discvault({"-M", "-i", c.image, "-o", out});
        EXPECT_EQ(r.out, "");
        if (c.title != nullptr) {
            EXPECT_EQ(r.status, 255);
            // The path in the message carries the title as the program worked it out, so this
            // comparison is what tests the trimming.
            EXPECT_EQ(r.err, title_is_file(out + "/" + c.title));
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, c.err);
            EXPECT_FALSE(exists(out));
        }
    }
    // A label whose first byte is zero names no directory: VIDEO_TS lands in the target.
    const std::string out = make_temp_dir("labels") + "/out";
    // No file stands in the way here, so the tree step goes through and its result can be looked
    // at directly.
    run_discvault({"-T", "0", "-i", image_with_label(std::string(32, '\0')), "-o", out});
    EXPECT_TRUE(is_dir(out + "/VIDEO_TS"));
}

TEST(CliRun, TreeStepFailuresEndWith255) {
    const std::string &image = discs::sample_disc().image;
    const std::string dir = make_temp_dir("treestep");
    // The parent "missing" does not exist, and the program makes just the last directory of the
    // target path, so the call fails with ENOENT.
    const run_result_t parent = run_discvault({"-M", "-i", image, "-o", dir + "/missing/out"});
    EXPECT_EQ(parent.status, 255);
    EXPECT_EQ(parent.err, "Faild creating target directory\n" + system_line(ENOENT) + dir +
                              "/missing/out: can't be created: " + std::strerror(ENOENT) + "\n");

    // Makes target 256 characters long whatever the length of dir: with 20 characters in dir, 20 +
    // 1 + 235. Adding "/SAMPLE" gives 263, over the limit of 259, while target alone stays under
    // it. Its last component stays within the usual 255-character limit for a file name.
    const std::string target = dir + "/" + std::string(255 - dir.size(), 'o');
    const run_result_t long_path = run_discvault({"-M", "-i", image, "-o", target});
    EXPECT_EQ(long_path.status, 255);
    EXPECT_EQ(long_path.err, "The path " + target + "/SAMPLE is longer than 259 characters\n");
    // The target is made before the length of the title path is checked, so it remains after the
    // failure; the title directory does not.
    EXPECT_TRUE(is_dir(target));
    EXPECT_FALSE(exists(target + "/SAMPLE"));
}

TEST(CliRun, ReportStatusAndLibraryLines) {
    const std::string &image = discs::sample_disc().image;
    const std::string dir = make_temp_dir("report");
    // -o and -n are accepted together with -I but have no effect on the file system, as the check
    // on the target below shows.
    const run_result_t quiet = run_discvault({"-I", "-i", image, "-o", dir + "/out", "-n", "X"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_NE(quiet.out, "");
    // Without -v the library's lines must appear in neither stream; in standard output they would
    // spoil the report.
    EXPECT_EQ(quiet.out.find("libdvdread"), std::string::npos);
    EXPECT_EQ(quiet.out.find("css"), std::string::npos);
    EXPECT_EQ(quiet.err.find("libdvdread"), std::string::npos);
    EXPECT_FALSE(exists(dir + "/out"));

    const run_result_t loud = run_discvault({"-I", "-v", "1", "-i", image});
    EXPECT_EQ(loud.status, 0);
    // Verbosity may add lines to standard error but must leave the report itself unchanged to the
    // byte.
    EXPECT_EQ(loud.out, quiet.out);
    // libdvdread prints this line when it can't load libdvdcss, so the test expects an environment
    // where that library is not found.
    EXPECT_NE(loud.err.find("libdvdread: Encrypted DVD support unavailable."), std::string::npos)
        << loud.err;

    // libdvdread opens an empty file; no report can be made from it.
    write_file(dir + "/empty.iso", "");
    const run_result_t empty = run_discvault({"-I", "-i", dir + "/empty.iso", "-o", dir + "/out"});
    EXPECT_EQ(empty.status, 255);
    EXPECT_EQ(empty.out, "");
    EXPECT_FALSE(exists(dir + "/out"));

    // A report that can't be written is no success.
    discs::spawn_t full;
    // The disc is readable and the command valid, so the failed write is the one cause left for
    // status 255.
    full.argv = {DISCVAULT_BIN, "-I", "-i", image};
    full.out_path = "/dev/full";
    full.err_path = dir + "/full.err";
    EXPECT_EQ(discs::spawn_wait(full), 255);
    EXPECT_EQ(discs::slurp(full.err_path), "Error writing the report to standard output\n");
}

// Each mode's driver gets the numbers given and its failure adds the mode's
// line: numbers the disc lacks fail a driver, a failed first block read
// (the fault build) fails any.
TEST(CliRun, DispatchAndModeFailureLines) {
    const std::string &image = discs::sample_disc().image;
    // fault chooses the fault build. The cases without it ask for a title set or title that the
    // disc lacks, so the ordinary program fails by itself. "chapters_of_main" gives just -e 3, and
    // the expected line shows the range starting at chapter 1. Spacing in these lines is compared
    // as it stands, including the two blanks before the 9.
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool fault;
        std::string last_line;
        std::string detail = ""; // after it: the failed read's file and byte
    } cases[] = {
        {"title_set", {"-T", "7"}, false, "Mirror of title set 7 faild\n"},
        {"title", {"-t", "9"}, false, "Mirror of title  9 faild\n"},
        {"chapters",
         {"-t", "9", "-s", "2", "-e", "3"},
         false,
         "Mirror of chapters 2 to 3 in title 9 faild\n"},
        {"mirror", {"-M"}, true, "Mirror of DVD faild\n", "VIDEO_TS.IFO: read error at byte 12287"},
        {"feature",
         {"-F"},
         true,
         "Mirror of main feature film of DVD faild\n",
         "VTS_01_0.IFO: read error at byte 18431"},
        // Without -t: the main feature's title, which the run picked.
        {"chapters_of_main",
         {"-e", "3"},
         true,
         "Mirror of chapters 1 to 3 in title 1 faild\n",
         "VTS_01_1.VOB: read error at byte 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each case keeps files left by one mode from affecting the
        // next.
        std::vector<std::string> args{"-i", image, "-o", make_temp_dir("dispatch")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result_t r =
            c.fault ? run_discvault(args, DISCVAULT_FAULT_BIN,
                                    {"DISCVAULT_FAIL_BYTES=1", "DISCVAULT_FAIL_BLOCK=0"})
                    : run_discvault(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        // With a detail, the full path of the file, the system's text for EIO and the hint about
        // --rescue must follow the mode's line. Without one the string is empty, so the mode's
        // line itself must be the last.
        const std::string detail =
            c.detail.empty() ? ""
                             : image + "/VIDEO_TS/" + c.detail + ": " + std::strerror(EIO) +
                                   "\nrun again with --rescue to read past unreadable blocks\n";
        // Compares just the end, since other lines may come before the mode's own.
        EXPECT_TRUE(ends_with(r.err, c.last_line + detail)) << r.err;
        if (c.fault) {
            // The same arguments and the same target, now with the ordinary program. Success shows
            // that the injected fault caused the failure, and that what the failed run left behind
            // does not block a second run.
            const run_result_t done = run_discvault(args);
            EXPECT_EQ(done.status, 0) << done.err;
            EXPECT_EQ(done.out, "");
        }
    }
}

} // namespace
