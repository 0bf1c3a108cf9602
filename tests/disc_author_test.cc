// The one authoring tool: plans read back from their text, disc_author makes
// the tests' own discs for the scripts, and the benchmark's extension of a
// title stays a disc the program backs up whole.
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "handles.h"
#include "run.h"
#include "suite_discs.h"

namespace fs = std::filesystem;

namespace {

// Each call starts the authoring tool as a process of its own, with the subcommand as the first
// argument, so the tests judge it by exit status, output and error text alone.
run_result_t run_author(const std::vector<std::string> &args) {
    return run_discvault(args, DISCVAULT_AUTHOR_BIN);
}

} // namespace

// Plans are compared through their text: write, read back, write again, and the two texts must
// match. A field that plan_text leaves out would not show up as a difference here.
TEST(DiscPlan, TextReadsBackAsTheSamePlan) {
    for (const discs::disc_plan_t &plan : {discs::sample_plan(), discs::variety_plan()}) {
        SCOPED_TRACE(plan.name);
        const std::string text = discs::plan_text(plan);
        EXPECT_EQ(discs::plan_text(discs::read_plan(text)), text);
    }
    // Audio languages, one left without, are written only where a plan has them.
    discs::disc_plan_t languages = discs::variety_plan();
    // The first track is the one without a language. Its empty entry must survive as the bare
    // comma in "=,ja,en,", or "ja" would move from the second track to the first.
    languages.title_sets[1].clip.audio_languages = {"", "ja", "en"};
    const std::string with_languages = discs::plan_text(languages);
    EXPECT_NE(with_languages.find(" audio=1,2,6, audio_languages=,ja,en,\n"), std::string::npos)
        << with_languages;
    EXPECT_EQ(discs::plan_text(discs::read_plan(with_languages)), with_languages);
    // Navigation commands, blanks as '_', written only where a plan has them.
    discs::disc_plan_t commands = discs::sample_plan();
    commands.first_play = "jump title 1;";
    commands.menu_buttons = {"jump title 1;", "exit;"};
    commands.menu_default = 2;
    // The three commands come out as pre, post and first_cell, in this order. Fields on a title
    // line are separated by blanks, so "g0 = 1;" has to be written as "g0_=_1;" to stay one value.
    commands.title_sets[0].commands = {{"g0 = 1;", "call vmgm menu 1;", "jump title 1;"}};
    const std::string with_commands = discs::plan_text(commands);
    EXPECT_NE(with_commands.find("first_play=jump_title_1;\nmenu_buttons=jump_title_1;,exit;,\n"
                                 "menu_default=2\n"),
              std::string::npos)
        << with_commands;
    EXPECT_NE(with_commands.find(" pre=g0_=_1; post=call_vmgm_menu_1; first_cell=jump_title_1;\n"),
              std::string::npos)
        << with_commands;
    EXPECT_EQ(discs::plan_text(discs::read_plan(with_commands)), with_commands);
    // Short forms: fields left out keep their defaults; comments, blank lines.
    const discs::disc_plan_t brief = discs::read_plan("# a comment\n\nname=brief\nlabel=A B\n"
                                                      "title_set seconds=1 audio=6,2\n"
                                                      "title_set menu=0\n  title chapters=0,1\n");
    // The first title set has no title line and still gets one title with a chapter at 0. The
    // second gives neither seconds nor audio and gets 2.000 and "2,", while its chapters=0,1
    // becomes 0.000,1.000. The label keeps its blank.
    EXPECT_EQ(discs::plan_text(brief), "name=brief\nlabel=A B\nvmg_menu=1\n"
                                       "title_set seconds=1.000 wide=0 pal=0 sub_pictures=0 "
                                       "menu=1 audio=6,2,\n"
                                       "  title repeats=1 chapters=0.000,\n"
                                       "title_set seconds=2.000 wide=0 pal=0 sub_pictures=0 "
                                       "menu=0 audio=2,\n"
                                       "  title repeats=1 chapters=0.000,1.000,\n");
    // The plans the fuzz build and the benchmark author.
    for (const char *file : {"/fuzz/disc.plan", "/bench/disc.plan"}) {
        SCOPED_TRACE(file);
        // Reading and checking both happen inside the macro, so a plan that no longer parses fails
        // here just as one that check_plan rejects.
        EXPECT_NO_THROW(discs::check_plan(
            discs::read_plan(read_file(std::string(DISCVAULT_SOURCE_DIR) + file))));
    }
}

TEST(DiscPlan, UnreadableLinesAreNamed) {
    struct row_t {
        const char *name;
        std::string text;
        std::string message;
    };
    const std::vector<row_t> rows{
        {"unknown record", "name=a\ndisc x=1\n", "plan line 2: no such record: disc x=1"},
        {"title first", "title chapters=0\n", "plan line 1: a title before any title_set"},
        {"bad number", "title_set seconds=2s\n", "plan line 1: not a number '2s'"},
        {"bad flag", "vmg_menu=yes\n", "plan line 1: not 0 or 1 'yes'"},
        {"unknown field", "title_set colour=1\n", "plan line 1: no title set field 'colour'"},
        {"no value", "title_set wide\n", "plan line 1: not key=value 'wide'"},
    };
    for (const auto &row : rows) {
        try {
            // Reaching the statement after this call means the bad line was accepted, which is the
            // failure.
            discs::read_plan(row.text);
            ADD_FAILURE() << row.name << ": read";
        } catch (const std::runtime_error &e) {
            // rfind with position 0 matches only at the start, so a message may go on after the
            // expected words.
            EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u)
                << row.name << ": " << e.what();
        }
    }
}

TEST(DiscAuthor, AuthorsTheTestsDiscOnceAndRefusesOtherDirectories) {
    const std::string dir = make_temp_dir("author") + "/disc";
    const run_result_t made = run_author({"author", "sample", dir});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    const discs::disc_t &sample = discs::sample_disc();
    // Comparing the name lists first catches an extra file, which the loop over the sample's own
    // names would miss.
    EXPECT_EQ(list_files(dir + "/root/VIDEO_TS"), list_files(sample.video_ts()));
    for (const auto &name : list_files(sample.video_ts()))
        EXPECT_TRUE(same_file(dir + "/root/VIDEO_TS/" + name, sample.video_ts() + "/" + name))
            << name;
    EXPECT_TRUE(fs::is_regular_file(dir + "/disc.iso"));

    const auto written = fs::last_write_time(dir + "/disc.iso");
    const run_result_t again = run_author({"author", "sample", dir});
    EXPECT_EQ(again.status, 0) << again.err;
    // An unchanged modification time shows that the second call left the finished image alone
    // instead of writing it again.
    EXPECT_EQ(fs::last_write_time(dir + "/disc.iso"), written);

    const std::string other = make_temp_dir("author") + "/other";
    fs::create_directory(other);
    write_file(other + "/keep", "not a disc");
    const run_result_t refused = run_author({"author", "sample", other});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "disc_author: author_disc: " + other + " holds something other than a disc\n");
    EXPECT_EQ(read_file(other + "/keep"), "not a disc");

    EXPECT_EQ(run_author({"plan", "sample"}).out, discs::plan_text(discs::sample_plan()));
    // Wrong usage ends with 2, apart from the 1 of a refused directory.
    EXPECT_EQ(run_author({"extend"}).status, 2);
}

TEST(DiscAuthor, ExtendedTitleIsBackedUpWhole) {
    // The extension changes the VOB in place, so it works on a copy; the sample disc is used by
    // other tests too.
    const std::string root = discs::copy_tree(discs::sample_disc());
    const std::string vob = root + "/VIDEO_TS/VTS_01_1.VOB";
    const std::uint64_t before = fs::file_size(vob);
    // Adds 1000 sectors of 2048 bytes, 2,048,000 bytes in all.
    const std::uint64_t after = before + 1000 * 2048;
    const std::string head = read_file(vob);
    const run_result_t extended = run_author({"extend", root, "1", std::to_string(after)});
    ASSERT_EQ(extended.status, 0) << extended.err;
    EXPECT_EQ(fs::file_size(vob), after);
    EXPECT_EQ(read_file(vob).substr(0, before), head);
    // A size 100 bytes past a sector boundary must be refused.
    EXPECT_EQ(run_author({"extend", root, "1", std::to_string(after + 100)}).status, 1);

    // The image is made from the tree after the extension, so both forms must show the longer
    // title.
    for (const std::string &path : {root, discs::make_image(root, "EXTENDED")}) {
        SCOPED_TRACE(path);
        auto dvd = discs::open_disc(path);
        ASSERT_TRUE(dvd);
        // Declared after dvd, so the IFO is closed before the reader it came from.
        ifo_ptr vts(ifoOpen(dvd->reader.get(), 1));
        ASSERT_TRUE(vts && vts->vts_pgcit && vts->vts_pgcit->pgci_srp[0].pgc);
        const pgc_t *pgc = vts->vts_pgcit->pgci_srp[0].pgc;
        // With no cells the index below would be -1, so the test stops here.
        ASSERT_GT(pgc->nr_of_cells, 0);
        // Sectors count from 0 and last_sector is inclusive: a VOB of 1500 sectors ends at 1499.
        EXPECT_EQ(pgc->cell_playback[pgc->nr_of_cells - 1].last_sector, after / 2048 - 1);
    }
    const std::string target = make_temp_dir("author");
    const run_result_t r = run_discvault({"-t", "1", "-i", root, "-n", "LONG", "-o", target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_file(target + "/LONG/VIDEO_TS/VTS_01_1.VOB", vob));
}
