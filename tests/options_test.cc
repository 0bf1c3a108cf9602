/*
 * Feeds command lines to read_options and checks whether they are accepted, which mode and numbers
 * result, and, for the numeric options, the exact message of a refusal. Rows of a table become
 * words, command_line_t turns the words into an argv, and read_options fills an options_t whose
 * fields are then compared. A return of 1 means refused and 0 accepted, and option values are
 * compared only after an accepted read. The rescue test goes one step further and turns the
 * options into the text that describes the run. Several reads happen in one process, so each has
 * to start free of what the last one left.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_description.h"

namespace {

// What an accepted command line reduces to; mode 0 means refused.
struct expected_t {
    // The row tables also use 'i', the letter mode_of gives for --image; 'I' stands for -I alone.
    char mode; // 'M', 'T', 'F', 't' (title), 'c' (chapters), 'I'
    int titles = 0;
    int start_chapter = 0;
    // Chapter modes have both ends filled in even when one was given: -s 5 expects 5 to 99, and -e
    // 5 expects 1 to 5.
    int end_chapter = 0;
    int title_set = 0;
    int verbose = 0;
    // The value expected when no -a is given, so a row that leaves it out also checks the default.
    int aspect = 3;
    // Being last, it can be set only by writing out the fields before it: {'I', 0, 0, 0, 0, 0, 3,
    // 1} repeats the aspect default 3 to reach json 1.
    int json = 0;
};

// One row of the table. The name goes into the failure trace, so it should be enough to find the
// row.
struct option_case_t {
    const char *name;
    std::vector<std::string> args; // after the program name
    expected_t expected;
};

// Mode 0 is no letter mode_of can return, so it can't be confused with an accepted line. The other
// fields of a refused row are not compared.
constexpr expected_t REFUSED{0};

// A command line kept alive for as long as the texts that options point to.
class command_line_t {
  public:
    // The program name comes first because getopt starts at argv[1]; without it the first option
    // would be skipped.
    explicit command_line_t(const std::vector<std::string> &args) : words_{"discvault"} {
        words_.insert(words_.end(), args.begin(), args.end());
    }
    // Reads a fresh mutable argv each time, as getopt may reorder it.
    int read(options_t *options) {
        argv_.clear();
        // The pointers lead into the strings of words_, which must not grow or change after the
        // constructor, or both argv_ and the texts kept in the options would point to freed
        // memory.
        for (auto &word : words_)
            argv_.push_back(word.data());
        // An argv ends in a null pointer, which is not counted: the size passed below is that of
        // words_, not of argv_.
        argv_.push_back(nullptr);
        return read_options(static_cast<int>(words_.size()), argv_.data(), options);
    }

  private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

// The command line is a temporary that ends with this call, so text pointers left in the options
// must not be followed afterwards. Numbers and null checks are fine; a test that reads the texts
// keeps its own command_line_t, as KeepsTheTextsAndReadsAgain does.
int read_args(const std::vector<std::string> &args, options_t *options) {
    return command_line_t(args).read(options);
}

// Reduces the separate mode flags to one letter, and checks on the way that they exclude each
// other.
char mode_of(const options_t &o) {
    const int modes = o.do_mirror + o.do_title_set + o.do_feature + o.do_titles + o.do_chapter +
                      o.do_info + o.do_image;
    // With no flag or more than one the answer is '?', which no row expects, so the comparison
    // fails. For -t 2 -s 3 this means that do_chapter must be set alone, with do_titles back at 0
    // although the title number 2 is kept.
    if (modes != 1)
        return '?';
    return o.do_image       ? 'i'
           : o.do_mirror    ? 'M'
           : o.do_title_set ? 'T'
           : o.do_feature   ? 'F'
           : o.do_titles    ? 't'
           : o.do_chapter   ? 'c'
                            : 'I';
}

// Many rows come in pairs around a limit: -T 0 and -T 99 pass but -T 100 does not, while -t starts
// at 1 and has no limit of 99. A range of one chapter, 4 to 4, is accepted and 5 to 4 is refused.
// The same value can depend on the mode: -a 1 is refused with -F and -M but accepted with -I. A
// new row should differ from an accepted one in a single point, so that a refusal has one cause.
const option_case_t CASES[] = {
    {"no_i", {"-o", "out", "-M"}, REFUSED},
    {"no_o_without_I", {"-i", "d", "-M"}, REFUSED},
    {"no_mode", {"-i", "d", "-o", "out"}, REFUSED},
    {"I_without_o", {"-i", "d", "-I"}, {'I'}},
    {"I_ignores_o_and_n", {"-i", "d", "-I", "-o", "out", "-n", "x"}, {'I'}},
    {"M", {"-i", "d", "-o", "out", "-M"}, {'M'}},
    {"M_M_is_one_mode", {"-i", "d", "-o", "out", "-M", "-M"}, {'M'}},
    {"M_F_two_modes", {"-i", "d", "-o", "out", "-M", "-F"}, REFUSED},
    {"M_I_two_modes", {"-i", "d", "-o", "out", "-M", "-I"}, REFUSED},
    {"image", {"-i", "d", "-o", "out", "--image"}, {'i'}},
    {"image_with_I", {"-i", "d", "-o", "out", "--image", "-I"}, REFUSED},
    {"image_with_M", {"-i", "d", "-o", "out", "-M", "--image"}, REFUSED},
    {"image_with_t", {"-i", "d", "-o", "out", "--image", "-t", "1"}, REFUSED},
    {"image_with_s", {"-i", "d", "-o", "out", "--image", "-s", "1"}, REFUSED},
    {"image_without_o", {"-i", "d", "--image"}, REFUSED},
    {"image_with_json", {"-i", "d", "-o", "out", "--image", "--json"}, REFUSED},
    {"t1_T1_two_modes", {"-i", "d", "-o", "out", "-t", "1", "-T", "1"}, REFUSED},
    {"M_s3_two_modes", {"-i", "d", "-o", "out", "-M", "-s", "3"}, REFUSED},
    {"s5_alone", {"-i", "d", "-o", "out", "-s", "5"}, {'c', 0, 5, 99}},
    {"e5_alone", {"-i", "d", "-o", "out", "-e", "5"}, {'c', 0, 1, 5}},
    {"t2_s3", {"-i", "d", "-o", "out", "-t", "2", "-s", "3"}, {'c', 2, 3, 99}},
    {"t2_e4", {"-i", "d", "-o", "out", "-t", "2", "-e", "4"}, {'c', 2, 1, 4}},
    {"s4_e4", {"-i", "d", "-o", "out", "-s", "4", "-e", "4"}, {'c', 0, 4, 4}},
    {"t2_s5_e4_backwards", {"-i", "d", "-o", "out", "-t", "2", "-s", "5", "-e", "4"}, REFUSED},
    {"s0", {"-i", "d", "-o", "out", "-s", "0"}, REFUSED},
    {"s100", {"-i", "d", "-o", "out", "-s", "100"}, REFUSED},
    {"e0", {"-i", "d", "-o", "out", "-e", "0"}, REFUSED},
    {"e100", {"-i", "d", "-o", "out", "-e", "100"}, REFUSED},
    {"s100_with_M", {"-i", "d", "-o", "out", "-M", "-s", "100"}, REFUSED},
    {"e100_with_F", {"-i", "d", "-o", "out", "-F", "-e", "100"}, REFUSED},
    {"s0_with_T", {"-i", "d", "-o", "out", "-T", "1", "-s", "0"}, REFUSED},
    {"t1_title_mode", {"-i", "d", "-o", "out", "-t", "1"}, {'t', 1}},
    {"t500_no_upper_bound", {"-i", "d", "-o", "out", "-t", "500"}, {'t', 500}},
    {"t1_t2_last_wins", {"-i", "d", "-o", "out", "-t", "1", "-t", "2"}, {'t', 2}},
    {"t0", {"-i", "d", "-o", "out", "-t", "0"}, REFUSED},
    {"t_abc", {"-i", "d", "-o", "out", "-t", "abc"}, REFUSED},
    {"t_leading_blank", {"-i", "d", "-o", "out", "-t", " 7x"}, REFUSED},
    {"T0", {"-i", "d", "-o", "out", "-T", "0"}, {'T', 0, 0, 0, 0}},
    {"T_abc", {"-i", "d", "-o", "out", "-T", "abc"}, REFUSED},
    {"T99", {"-i", "d", "-o", "out", "-T", "99"}, {'T', 0, 0, 0, 99}},
    {"T100", {"-i", "d", "-o", "out", "-T", "100"}, REFUSED},
    {"T_minus1_dash", {"-i", "d", "-o", "out", "-T", "-1"}, REFUSED},
    {"T_blank_minus1_range", {"-i", "d", "-o", "out", "-T", " -1"}, REFUSED},
    {"F", {"-i", "d", "-o", "out", "-F"}, {'F'}},
    {"F_a0", {"-i", "d", "-o", "out", "-F", "-a", "0"}, {'F', 0, 0, 0, 0, 0, 0}},
    {"F_a1", {"-i", "d", "-o", "out", "-F", "-a", "1"}, REFUSED},
    {"M_a1_also_refused", {"-i", "d", "-o", "out", "-M", "-a", "1"}, REFUSED},
    {"I_a1", {"-i", "d", "-I", "-a", "1"}, {'I', 0, 0, 0, 0, 0, 1}},
    {"v_abc", {"-i", "d", "-I", "-v", "abc"}, REFUSED},
    {"v2", {"-i", "d", "-I", "-v", "2"}, {'I', 0, 0, 0, 0, 2}},
    {"i_takes_next_word", {"-i", "-M", "-o", "out"}, REFUSED},
    {"o_dash_argument", {"-i", "d", "-M", "-o", "-"}, REFUSED},
    {"n_dash_argument", {"-i", "d", "-M", "-o", "out", "-n", "-x"}, REFUSED},
    {"missing_argument", {"-i", "d", "-M", "-o"}, REFUSED},
    {"unknown_letter", {"-i", "d", "-o", "out", "-M", "-x"}, REFUSED},
    {"h", {"-i", "d", "-o", "out", "-M", "-h"}, REFUSED},
    {"question_mark", {"-i", "d", "-o", "out", "-M", "-?"}, REFUSED},
    {"clustered_switches", {"-IMi", "d"}, REFUSED},
    {"clustered_argument", {"-Ii", "d", "-v1"}, {'I', 0, 0, 0, 0, 1}},
    {"I_json", {"-i", "d", "--json", "-I"}, {'I', 0, 0, 0, 0, 0, 3, 1}},
    {"I_json_prefix", {"-i", "d", "-I", "--js"}, {'I', 0, 0, 0, 0, 0, 3, 1}},
    {"json_without_mode", {"-i", "d", "--json"}, REFUSED},
    {"json_with_M", {"-i", "d", "-o", "out", "-M", "--json"}, REFUSED},
    {"json_with_t", {"-i", "d", "-o", "out", "-t", "1", "--json"}, REFUSED},
    {"json_takes_no_value", {"-i", "d", "-I", "--json=1"}, REFUSED},
};

// Walks the table and compares the reduced form of each accepted line, field by field.
TEST(CliOptions, ChecksAndModeReduction) {
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.name);
        options_t o;
        const int refused = read_args(c.args, &o);
        // Refused rows stop here, since the options hold nothing to rely on after a refusal.
        if (c.expected.mode == 0) {
            EXPECT_EQ(refused, 1);
            continue;
        }
        // Fatal on purpose of order: the fields below mean something only after an accepted read.
        // A failure here also ends the loop, so later rows are not run.
        ASSERT_EQ(refused, 0);
        EXPECT_EQ(mode_of(o), c.expected.mode);
        EXPECT_EQ(o.titles, c.expected.titles);
        // The chapter fields are compared in chapter mode alone; the zeros that other rows carry
        // for them claim nothing.
        if (c.expected.mode == 'c') {
            EXPECT_EQ(o.start_chapter, c.expected.start_chapter);
            EXPECT_EQ(o.end_chapter, c.expected.end_chapter);
        }
        EXPECT_EQ(o.title_set, c.expected.title_set);
        EXPECT_EQ(o.verbose, c.expected.verbose);
        EXPECT_EQ(o.aspect, c.expected.aspect);
        EXPECT_EQ(o.json, c.expected.json);
    }
}

// Checks that --checksums and --verify need a backup mode and exclude each other, and that long
// options may be shortened while they stay unique: --veri is taken as --verify, --ver fits more
// than one option and is refused.
TEST(CliOptions, ChecksumsAndVerify) {
    const struct {
        const char *name;
        std::vector<std::string> args;
        // The refused value is what read_options returns, 1 or 0, and has no default, so a row has
        // to state it; a refused row can leave out the other two.
        int refused, checksums = 0, verify = 0;
    } cases[] = {
        {"checksums with M", {"-i", "d", "-o", "out", "-M", "--checksums"}, 0, 1, 0},
        {"verify with a chapter range", {"--verify", "-i", "d", "-o", "out", "-s", "2"}, 0, 0, 1},
        {"neither", {"-i", "d", "-o", "out", "-T", "1"}, 0, 0, 0},
        {"verify with checksums", {"-i", "d", "-o", "out", "-M", "--verify", "--checksums"}, 1},
        {"checksums with I", {"-i", "d", "-I", "--checksums"}, 1},
        {"verify with I", {"-i", "d", "-I", "--verify"}, 1},
        {"checksums without a mode", {"-i", "d", "-o", "out", "--checksums"}, 1},
        {"verify without o", {"-i", "d", "-M", "--verify"}, 1},
        {"checksums takes no value", {"-i", "d", "-o", "out", "-M", "--checksums=yes"}, 1},
        {"an abbreviation", {"-i", "d", "-o", "out", "-M", "--veri"}, 0, 0, 1},
        {"an ambiguous abbreviation", {"-i", "d", "-o", "out", "-M", "--ver"}, 1},
    };
    for (const auto &c : cases) {
        options_t o;
        const int refused = read_args(c.args, &o);
        EXPECT_EQ(refused, c.refused) << c.name;
        // Guarded by the real result and not the expected one, so a line refused by mistake gives
        // one failure and no comparison of unset fields.
        if (refused == 0) {
            EXPECT_EQ(o.checksums, c.checksums) << c.name;
            EXPECT_EQ(o.verify, c.verify) << c.name;
        }
    }
}

// Covers the text options, and one options_t used for several reads. Of two -i the later one
// counts.
TEST(CliOptions, KeepsTheTextsAndReadsAgain) {
    options_t o;
    // A named object, because the three texts compared below are read through pointers into its
    // words.
    command_line_t named({"-i", "first", "-i", "/dev/sr0", "-o", "out", "-n", "NAME", "-M"});
    ASSERT_EQ(named.read(&o), 0);
    EXPECT_STREQ(o.dvd, "/dev/sr0");
    EXPECT_STREQ(o.targetdir, "out");
    EXPECT_STREQ(o.provided_title_name, "NAME");
    // A second read starts from scratch, also after one that stopped inside a cluster.
    EXPECT_EQ(read_args({"-Mh", "-i", "d"}, &o), 1);
    // getopt keeps its position in global state between calls, so this succeeds only if the reader
    // resets it after the refused -Mh.
    ASSERT_EQ(read_args({"-i", "d", "-I"}, &o), 0);
    // The same o held "out" and "NAME" after the first read; null here shows that a read clears
    // what its own command line doesn't give.
    EXPECT_EQ(o.targetdir, nullptr);
    EXPECT_EQ(o.provided_title_name, nullptr);
    // A mirror flag left from the earlier reads would make two modes, and the answer would be '?'.
    EXPECT_EQ(mode_of(o), 'I');
}

// Checks which modes take --rescue, and the text that stands for the run. That text holds the mode
// and its numbers with defaults filled in, so -s 4 becomes "-s 4 -e 99", and leaves out --rescue
// and --checksums.
TEST(CliOptions, RescueGoesWithEveryBackupModeAndRecordsIt) {
    struct row_t {
        const char *name;
        std::vector<std::string> args;
        const char *run; // nullptr: refused
    };
    const row_t rows[] = {
        {"M", {"-M", "--rescue"}, "-M"},
        {"before the mode", {"--rescue", "-T", "0"}, "-T 0"},
        {"F", {"-F", "--rescue"}, "-F"},
        {"t", {"-t", "2", "--rescue"}, "-t 2"},
        {"chapters of a title", {"-t", "2", "-s", "1", "-e", "3", "--rescue"}, "-t 2 -s 1 -e 3"},
        {"chapters, end filled in", {"--rescue", "-s", "4"}, "-s 4 -e 99"},
        {"with -I", {"-I", "--rescue"}, nullptr},
        {"with --checksums", {"-M", "--rescue", "--checksums"}, "-M"},
        {"with --verify", {"-M", "--verify", "--rescue"}, nullptr},
        {"alone", {"--rescue"}, nullptr},
        {"with an argument", {"-M", "--rescue=1"}, nullptr},
        {"a prefix of it", {"-M", "--resc"}, "-M"},
        {"with --image", {"--image", "--rescue"}, "--image"},
    };
    for (const row_t &row : rows) {
        // Source and target are given for all rows, so a row such as --rescue alone is refused for
        // its missing mode and not for a missing -o.
        std::vector<std::string> args = {"-i", "d", "-o", "out"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        options_t o;
        const int refused = read_args(args, &o);
        if (row.run == nullptr) {
            EXPECT_EQ(refused, 1) << row.name;
            continue;
        }
        ASSERT_EQ(refused, 0) << row.name;
        EXPECT_EQ(o.rescue, 1) << row.name;
        // The text is written into the caller's buffer, which must have RUN_TEXT_BYTES.
        char run[RUN_TEXT_BYTES];
        rescue_run_text(describe_run(o), run);
        EXPECT_STREQ(run, row.run) << row.name;
    }
    options_t o;
    // The counterpart of the rows: without the option the flag is 0.
    ASSERT_EQ(read_args({"-i", "d", "-o", "out", "-M"}, &o), 0);
    EXPECT_EQ(o.rescue, 0);
}

// Every number is whole and decimal, within its option's range, never
// wrapped; a refusal names the option, the range and the text.
TEST(CliOptions, NumbersAreWholeDecimalsInRange) {
    struct row_t {
        std::vector<std::string> args; // after -i d -o out
        // A pointer to member, so one loop can check a different field for each row.
        int options_t::*field;
        std::optional<int> value; // nullopt: refused with reason
        const char *reason = "";
    };
    // The large numbers are picked for what they would become in 32 bits: 4294967297 is 2^32 + 1
    // and would wrap to the valid title set 1, 4294967298 to chapter 2, and 4294967299 to 3, which
    // -a allows. 99999999999 would wrap to 1215752191, a valid title. A reader that narrows before
    // it checks the range would accept them. Blanks and plus signs are here because strtol alone
    // would let them pass at the front.
    const row_t rows[] = {
        {{"-T", "4294967297"},
         &options_t::title_set,
         {},
         "-T takes a title set from 0 to 99, not 4294967297"},
        {{"-T", "1e1"}, &options_t::title_set, {}, "-T takes a whole number, not '1e1'"},
        {{"-T", "99"}, &options_t::title_set, 99},
        {{"-T", "100"}, &options_t::title_set, {}, "-T takes a title set from 0 to 99, not 100"},
        {{"-T", "007"}, &options_t::title_set, 7},
        {{"-T", "+1"}, &options_t::title_set, {}, "-T takes a whole number, not '+1'"},
        {{"-T", " 1"}, &options_t::title_set, {}, "-T takes a whole number, not ' 1'"},
        {{"-T", "-0"}, &options_t::title_set, {}, "-T needs a value; '-0' looks like an option"},
        {{"-t", "4294967297"},
         &options_t::titles,
         {},
         "-t takes a title from 1 to 2147483647, not 4294967297"},
        {{"-t", "99999999999"},
         &options_t::titles,
         {},
         "-t takes a title from 1 to 2147483647, not 99999999999"},
        {{"-t", "1x"}, &options_t::titles, {}, "-t takes a whole number, not '1x'"},
        {{"-t", "21474836470"},
         &options_t::titles,
         {},
         "-t takes a title from 1 to 2147483647, not 21474836470"},
        {{"-t", "2147483647"}, &options_t::titles, 2147483647},
        {{"-t", "2147483648"},
         &options_t::titles,
         {},
         "-t takes a title from 1 to 2147483647, not 2147483648"},
        {{"-t", "0"}, &options_t::titles, {}, "-t takes a title from 1 to 2147483647, not 0"},
        {{"-t", ""}, &options_t::titles, {}, "-t takes a whole number, not ''"},
        {{"-t", "1", "-s", "4294967298"},
         &options_t::start_chapter,
         {},
         "-s takes a chapter from 1 to 99, not 4294967298"},
        {{"-t", "1", "-s", "99"}, &options_t::start_chapter, 99},
        {{"-t", "1", "-s", "100"},
         &options_t::start_chapter,
         {},
         "-s takes a chapter from 1 to 99, not 100"},
        {{"-t", "1", "-s", "2 "},
         &options_t::start_chapter,
         {},
         "-s takes a whole number, not '2 '"},
        {{"-e", "99"}, &options_t::end_chapter, 99},
        {{"-e", "100"}, &options_t::end_chapter, {}, "-e takes a chapter from 1 to 99, not 100"},
        {{"-e", "1e1"}, &options_t::end_chapter, {}, "-e takes a whole number, not '1e1'"},
        {{"-M", "-v", "2147483647"}, &options_t::verbose, 2147483647},
        {{"-M", "-v", "2147483648"},
         &options_t::verbose,
         {},
         "-v takes a level from 0 to 2147483647, not 2147483648"},
        {{"-M", "-v", "+1"}, &options_t::verbose, {}, "-v takes a whole number, not '+1'"},
        {{"-F", "-a", "4294967296"}, &options_t::aspect, {}, "-a takes 0 or 3"},
        {{"-F", "-a", "4294967299"}, &options_t::aspect, {}, "-a takes 0 or 3"},
        {{"-F", "-a", "0x"}, &options_t::aspect, {}, "-a takes 0 or 3"},
        {{"-F", "-a", "03"}, &options_t::aspect, 3},
        {{"-I", "-a", "2147483647"}, &options_t::aspect, 2147483647},
        {{"-I", "-a", "2147483648"},
         &options_t::aspect,
         {},
         "-a takes a code from 0 to 2147483647, not 2147483648"},
        {{"-I", "-a", "1e1"}, &options_t::aspect, {}, "-a takes a whole number, not '1e1'"},
    };
    for (const row_t &row : rows) {
        std::vector<std::string> args = {"-i", "d", "-o", "out"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string name;
        for (const std::string &arg : row.args)
            name += " '" + arg + "'";
        SCOPED_TRACE(name);
        options_t o;
        // The capture surrounds the read alone and is ended before any assertion. GoogleTest
        // allows one capture of standard error at a time, so leaving the loop body with it open
        // would break the next row.
        testing::internal::CaptureStderr();
        const int refused = read_args(args, &o);
        const std::string err = testing::internal::GetCapturedStderr();
        // Asks whether a value is present, not whether it is nonzero, so a row expecting 0 would
        // work too.
        if (row.value) {
            ASSERT_EQ(refused, 0) << err;
            EXPECT_EQ(o.*row.field, *row.value);
            // An accepted line must also be silent.
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(refused, 1);
            // Compares the whole of standard error, so a second line, such as a usage text, would
            // fail the row.
            EXPECT_EQ(err, std::string("discvault: ") + row.reason + "\n");
        }
    }
}

} // namespace

namespace {

// -t played: the mode of -t or of -s/-e, its number left to the disc.
TEST(CliOptions, TitlePlayed) {
    // The word must match exactly, case included, with nothing after it. As with numbers, the last
    // -t counts, so -t played -t 2 ends with played_title 0 and title 2.
    const struct {
        const char *name;
        std::vector<std::string> args;
        char mode; // 0: refused
        int played;
    } rows[] = {
        {"title", {"-i", "d", "-o", "out", "-t", "played"}, 't', 1},
        {"chapters", {"-i", "d", "-o", "out", "-t", "played", "-s", "2", "-e", "3"}, 'c', 1},
        {"a number given later wins", {"-i", "d", "-o", "out", "-t", "played", "-t", "2"}, 't', 0},
        {"spelled otherwise", {"-i", "d", "-o", "out", "-t", "Played"}, 0, 0},
        {"more after it", {"-i", "d", "-o", "out", "-t", "played1"}, 0, 0},
        {"with another mode", {"-i", "d", "-o", "out", "-t", "played", "-M"}, 0, 0},
        {"with -I", {"-i", "d", "-t", "played", "-I"}, 0, 0},
    };
    for (const auto &row : rows) {
        options_t o;
        const int refused = read_args(row.args, &o);
        EXPECT_EQ(refused, row.mode == 0 ? 1 : 0) << row.name;
        if (row.mode == 0)
            continue;
        EXPECT_EQ(mode_of(o), row.mode) << row.name;
        EXPECT_EQ(o.played_title, row.played) << row.name;
        // With played the title number stays 0. The 2 belongs to the one accepted row that ends in
        // a number; another such row with a different number would need its own expected value.
        EXPECT_EQ(o.titles, row.played ? 0 : 2) << row.name;
    }
}

} // namespace
