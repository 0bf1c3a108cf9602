// What the disc plays: discs authored with decoy titles, trap cells, menus
// and hostile navigation, each walked from first play through -I --json, -t
// played and a backup's record; -t played's VOBs against the blocks that
// title_blocks works out for the real title. The crashing IFOs of
// fuzz/libdvdread_crashes/ walked too. The feature's choice among reached
// titles as a table.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "files.h"
#include "inventory/navigation.h"
#include "run.h"
#include "title_blocks.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The chapter numbers are seconds from the title's start, so they have to fit the clip's length
// times repeats: six chapters from 0.0 to 5.0 go with a 3 s clip played twice.
discs::title_plan_t title_of(std::vector<double> chapters, int repeats) {
    discs::title_plan_t t;
    t.chapters = std::move(chapters);
    t.clip_repeats = repeats;
    return t;
}

// Five titles on one 3 s clip, so all of them play the same sectors: title 1
// plays them three times over (the longest), title 2's first cell jumps to
// title 4 (a trap), title 3 one chapter, title 4 the real one (3 chapters),
// title 5 twice with six chapters (the most).
discs::disc_plan_t decoys_plan(const std::string &name, const std::string &first_play) {
    discs::disc_plan_t plan;
    plan.name = name;
    plan.label = "DECOYS";
    plan.vmg_menu = false;
    plan.first_play = first_play;
    discs::title_set_plan_t ts;
    ts.clip.seconds = 3.0;
    ts.menu = false;
    // Title 1 runs 9 s and title 5 has six chapters over 6 s, so a choice by length or by chapter
    // count would land on one of these and not on title 4.
    ts.titles = {title_of({0.0}, 3), title_of({0.0}, 1), title_of({0.0, 1.0}, 1),
                 title_of({0.0, 1.0, 2.0}, 1), title_of({0.0, 1.0, 2.0, 3.0, 4.0, 5.0}, 2)};
    // The entries follow the titles by position, so index 1 is title 2. Title 1's entry stays
    // empty, and titles 3 to 5 have none.
    ts.commands.resize(2);
    ts.commands[1].first_cell = "jump title 4;";
    plan.title_sets = {ts};
    return plan;
}

// Three titles behind a still menu of three buttons; each title calls the
// menu again at its end.
discs::disc_plan_t menu_plan(const std::string &name, int default_button) {
    discs::disc_plan_t plan;
    plan.name = name;
    plan.label = "MENU";
    plan.vmg_menu = true;
    // The order of the buttons differs from that of the titles, so a button's number can't pass
    // for a title's: button 1 plays title 3, button 2 title 1 and button 3 title 2.
    plan.menu_buttons = {"jump title 3;", "jump title 1;", "jump title 2;"};
    // The default decides which title is reached first. The rows below expect 3, 1, 2 for default
    // 1 and 1, 3, 2 for default 2: the default button's title, then the others in button order.
    plan.menu_default = default_button;
    discs::title_set_plan_t ts;
    ts.clip.seconds = 3.0;
    ts.menu = false;
    ts.titles = {title_of({0.0}, 2), title_of({0.0}, 1), title_of({0.0, 1.0, 2.0}, 1)};
    ts.commands.assign(3, discs::chain_commands_t{"", "call vmgm menu 1;", ""});
    plan.title_sets = {ts};
    return plan;
}

// Two titles whose commands the plan gives, first play as given.
discs::disc_plan_t hostile_plan(const std::string &name, const std::string &first_play,
                                const std::vector<discs::chain_commands_t> &commands) {
    discs::disc_plan_t plan;
    plan.name = name;
    plan.label = "HOSTILE";
    plan.vmg_menu = false;
    plan.first_play = first_play;
    discs::title_set_plan_t ts;
    ts.clip.seconds = 3.0;
    ts.menu = false;
    ts.titles = {title_of({0.0}, 1), title_of({0.0, 1.0}, 1)};
    // The list may be empty, in which case the titles carry no commands and the fault lies in
    // first_play alone.
    ts.commands = commands;
    plan.title_sets = {ts};
    return plan;
}

// Returns the report's navigation object and appends one flag per title to reached, in the
// report's order. The vector isn't cleared, so the caller passes an empty one for each report.
json navigation_of(const std::string &path, std::vector<bool> *reached) {
    const run_result_t r = run_discvault({"-I", "--json", "-i", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // Output that isn't JSON makes parse throw, which ends the test as a failure.
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["version"], 2);
    for (const json &title : doc["titles"])
        reached->push_back(title["reached"].get<bool>());
    return doc["navigation"];
}

// The tables below write 0 for no title, where the report has null. The menu discs, for instance,
// have no first-play title because a menu comes first.
json title_or_null(int title) { return title == 0 ? json() : json(title); }

// The record's last line in the title directory.
json last_record(const std::string &directory) {
    const std::string log = read_file(directory + "/discvault.log");
    // The search starts one character before the final newline, so that newline isn't taken for
    // the start of the last line. For "a\nb\n" it starts at index 2, finds the newline at 1 and
    // leaves "b\n", whose trailing newline the parser accepts. A log of one line gives npos and is
    // parsed whole.
    const std::size_t start = log.rfind('\n', log.size() - 2);
    return json::parse(log.substr(start == std::string::npos ? 0 : start + 1));
}

// Each disc is reported on from its image and from its tree, which must agree, then backed up with
// -t played. The backup's files, its record and a dry run must all name or hold the same feature
// as the report.
TEST(Navigation, DiscsPlayWhatTheirNavigationReaches) {
    // The titles last seconds, well under FEATURE_MS, so the expected feature is the first title
    // played through. On the trap disc title 2 is reached first but left by its jump, which makes
    // title 4 the feature.
    const struct {
        const char *name;
        discs::disc_plan_t plan;
        int first_play;
        int feature;
        std::vector<int> reached;
    } rows[] = {
        {"first play jumps past the longest and the most chapters",
         decoys_plan("nav_decoys", "jump title 4;"),
         4,
         4,
         {4}},
        {"first play into a trap cell that jumps to the real title",
         decoys_plan("nav_trap", "jump title 2;"),
         2,
         4,
         {2, 4}},
        {"no first-play command of the plan's: dvdauthor's plays title 1",
         decoys_plan("nav_default_first_play", ""),
         1,
         1,
         {1}},
        {"a still menu whose default button plays the feature",
         menu_plan("nav_menu", 1),
         0,
         3,
         {3, 1, 2}},
        {"the same menu, another default", menu_plan("nav_menu_default_2", 2), 0, 1, {1, 3, 2}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const discs::disc_t &disc = discs::build_disc(row.plan);
        for (const std::string &path : {disc.image, disc.root}) {
            SCOPED_TRACE(path == disc.image ? "image" : "tree");
            // Fresh for each path, since navigation_of appends: index t has to stay title t + 1.
            std::vector<bool> reached;
            const json nav = navigation_of(path, &reached);
            EXPECT_EQ(nav["first_play_title"], title_or_null(row.first_play));
            EXPECT_EQ(nav["feature_title"], title_or_null(row.feature));
            EXPECT_EQ(nav["reached_titles"], json(row.reached));
            // Checks the flags both ways: a title in the row's list must be marked as reached, and
            // a title missing from it must not be.
            for (std::size_t t = 0; t < reached.size(); ++t)
                EXPECT_EQ(reached[t], std::count(row.reached.begin(), row.reached.end(),
                                                 static_cast<int>(t + 1)) == 1)
                    << "title " << t + 1;
        }

        // -t played backs up exactly the feature's cells, and its record says which.
        const std::string out = make_temp_dir("played");
        const run_result_t played =
            run_discvault({"-t", "played", "-i", disc.image, "-o", out, "-n", "X"});
        // Without a backup there is nothing to compare, so a failure here ends the test, later
        // rows included.
        ASSERT_EQ(played.status, 0) << played.err;
        const std::vector<title_blocks::vmg_title_t> titles = title_blocks::vmg_titles(disc.root);
        // The row counts titles from 1 across the whole disc and the vector from 0. at() throws on
        // a number the disc doesn't have.
        const title_blocks::vmg_title_t &feature =
            titles.at(static_cast<std::size_t>(row.feature - 1));
        // Chapters 1 to the last cover the whole title. vts_title is the title's number within its
        // own title set, which can differ from its number on the disc.
        const title_blocks::cell_list cells =
            title_blocks::range_cells(title_blocks::tables_of(disc.root, feature.title_set),
                                      feature.vts_title, 1, feature.chapters);
        // The backup was read from the image, while the expected blocks are worked out from the
        // tree of the same disc.
        title_blocks::expect_backup(
            out + "/X/VIDEO_TS",
            title_blocks::expected_files(disc.root, feature.title_set,
                                         title_blocks::sorted_and_trimmed(cells)),
            row.name);
        // On the decoy disc the titles play the same sectors, so the files alone can't tell which
        // title was chosen; the record can.
        const json record = last_record(out + "/X");
        EXPECT_EQ(record["feature_title"], row.feature);
        // The record holds the number that "played" was resolved to, such as "-t 4" for the first
        // row, and not the word itself.
        EXPECT_EQ(record["mode"], "-t " + std::to_string(row.feature));

        // Shows that played can be combined with a chapter range, and that a dry run names the
        // chosen title in its first line.
        const run_result_t dry = run_discvault(
            {"-t", "played", "-s", "1", "-e", "1", "--dry-run", "-i", disc.image, "-o", out});
        EXPECT_EQ(dry.status, 0) << dry.err;
        // The + 1 keeps the newline in the comparison. With no newline in the output, npos + 1 is
        // 0 and the empty string fails the check.
        EXPECT_EQ(dry.out.substr(0, dry.out.find('\n') + 1),
                  "title " + std::to_string(row.feature) +
                      ": the feature the disc's navigation plays\n");
    }
}

// The report's navigation empty, the reason at -v 1 (only there: quiet
// checks a run without -v too), -t played refused before the usage text.
void expect_no_title(const std::string &path, const std::string &reason, bool quiet) {
    // The report itself must still succeed: navigation that reaches no title is a result to
    // report, not an error, even when the reason is a crash of libdvdnav.
    const run_result_t told = run_discvault({"-I", "--json", "-v", "1", "-i", path});
    EXPECT_EQ(told.status, 0) << told.err;
    const json doc = json::parse(told.out);
    // The whole object is compared, so an added or missing key fails as well as a wrong value.
    EXPECT_EQ(doc["navigation"], json::parse(R"({"first_play_title":null,"feature_title":null,
                                                 "reached_titles":[]})"));
    for (const json &title : doc["titles"])
        EXPECT_EQ(title["reached"], false);
    EXPECT_NE(told.err.find("The disc's navigation reaches no title: " + reason + "\n"),
              std::string::npos)
        << told.err;
    if (quiet) {
        const run_result_t r = run_discvault({"-I", "--json", "-i", path});
        EXPECT_EQ(r.err.find("navigation"), std::string::npos) << r.err;
    }
    const std::string out = make_temp_dir("refused");
    const run_result_t played = run_discvault({"-t", "played", "-i", path, "-o", out});
    EXPECT_EQ(played.status, 1);
    // rfind from position 0 can match only at the start, so this is a prefix test. The run has no
    // -v, so the refusal must be the first thing printed, with no reason ahead of it.
    EXPECT_EQ(played.err.rfind("discvault: the disc's navigation reaches no title; give -t a "
                               "number\n\nUsage: discvault",
                               0),
              0u)
        << played.err;
    // The refusal has to come before any title directory is made in the target.
    EXPECT_TRUE(fs::is_empty(out));
}

// Three ways for the walk to fail: it doesn't end, it crashes or libdvdnav reports an error. Each
// has its own reason text but must give the same empty navigation and the same refusal.
TEST(Navigation, HostileNavigationReachesNoTitle) {
    // In the loop, title 1's command jumps to title 2 and title 2's back to title 1, so no block
    // is played and the time limit ends the walk. A first play of "-" makes an empty chain, unlike
    // the empty string in the decoys table, which leaves the command to dvdauthor.
    const struct {
        const char *name;
        discs::disc_plan_t plan;
        const char *reason;
        bool quiet;
    } rows[] = {
        {"a loop of jumps that plays no block",
         hostile_plan("nav_loop", "jump title 1;",
                      {{"jump title 2;", "", ""}, {"jump title 1;", "", ""}}),
         "libdvdnav ran 10 s without ending (a loop of commands?)", false},
        {"a jump to a title the disc lacks", hostile_plan("nav_missing", "jump title 9;", {}),
         "libdvdnav crashed", true},
        {"an empty first-play chain", hostile_plan("nav_empty_first_play", "-", {}),
         "libdvdnav: Encrypted or faulty DVD", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expect_no_title(discs::build_disc(row.plan).image, row.reason, row.quiet);
    }
}

// Each input in the two directories is a case of its own, so a file added there is tested without
// a change here.
TEST(Navigation, CrashingIfosReachNoTitle) {
    for (const char *target : {"vmg_ifo", "vts_ifo"}) {
        // The directory name tells which file the input replaces: the disc's main IFO, or that of
        // title set 1.
        const std::string ifo = std::string(target) == "vmg_ifo" ? "VIDEO_TS" : "VTS_01_0";
        const fs::path dir = fs::path(DISCVAULT_SOURCE_DIR) / "fuzz/libdvdread_crashes" / target;
        for (const fs::directory_entry &input : fs::directory_iterator(dir)) {
            SCOPED_TRACE(input.path().string());
            // A new copy for each input, because the files below are overwritten and the sample
            // disc is shared with other tests.
            const std::string root = discs::copy_tree(discs::sample_disc());
            // libdvdread turns to the .BUP when it can't use the .IFO, so both get the same bytes;
            // otherwise a good backup could hide the bad file.
            for (const char *suffix : {".IFO", ".BUP"}) {
                const std::string path = root + "/VIDEO_TS/" + ifo + suffix;
                std::string bytes = read_file(input.path().string());
                // Cut or padded with zeros to the size of the file it replaces, so that the sizes
                // on the disc stay as they were and only the contents differ.
                bytes.resize(fs::file_size(path), '\0');
                write_file(path, bytes);
            }
            const run_result_t report = run_discvault({"-I", "--json", "-i", root, "-n", "X"});
            // Some inputs may leave a disc that can still be reported on and others one that is
            // refused. Either is an ordinary exit; what must not happen is that the crash takes
            // the program down with it.
            EXPECT_TRUE(report.status == 0 || report.status == 255)
                << "no signal: " << report.status;
            // Only a successful run has a report to parse.
            if (report.status == 0) {
                const json nav = json::parse(report.out)["navigation"];
                EXPECT_EQ(nav["feature_title"], nullptr);
                EXPECT_EQ(nav["reached_titles"], json::array());
            }
            const std::string out = make_temp_dir("crash");
            const run_result_t played =
                run_discvault({"-t", "played", "-v", "1", "-i", root, "-o", out, "-n", "X"});
            EXPECT_EQ(played.status, 1) << played.err;
            // With -v 1 the reason is printed before the refusal, so the text is looked for
            // anywhere in the output and not just at its start. The two lines must still follow
            // each other directly.
            EXPECT_NE(played.err.find("The disc's navigation reaches no title: libdvdnav crashed\n"
                                      "discvault: the disc's navigation reaches no title; give -t "
                                      "a number\n"),
                      std::string::npos)
                << played.err;
        }
    }
}

// Builds a row's entry; through is false for a title that a jump left before its end.
reached_title_t reached(int title, std::int64_t ms, bool through) {
    reached_title_t t;
    t.title = title;
    t.duration_ms = ms;
    t.played_through = through;
    return t;
}

TEST(Navigation, FeatureIsTheFirstLongTitleElseTheFirstPlayedThrough) {
    // Exactly the bound, so the rows that use LONG unchanged also show that a title of this length
    // already counts as long.
    constexpr std::int64_t LONG = FEATURE_MS;
    // The titles stand in the order they were reached, and that order decides between equals. A
    // long title wins first, whether or not it was played through; failing that, the first one
    // played through; failing that, the first reached; and 0 when the list is empty. So LONG + 1
    // beats a later 2 * LONG, and at LONG - 1 title 5 wins by being played through first, not by
    // its length.
    const struct {
        const char *name;
        std::vector<reached_title_t> titles;
        int feature;
    } rows[] = {
        {"none reached", {}, 0},
        {"a warning, then the film", {reached(7, 20000, true), reached(1, LONG, true)}, 1},
        {"two long ones: the first reached",
         {reached(3, LONG + 1, true), reached(2, 2 * LONG, true)},
         3},
        {"just short of the bound", {reached(5, LONG - 1, true), reached(6, 3000, true)}, 5},
        {"a trap left by a jump, then the title",
         {reached(2, 1000, false), reached(4, 3000, true)},
         4},
        {"only traps: the first reached", {reached(2, 1000, false), reached(3, 9000, false)}, 2},
        {"a long title left by a jump still plays long",
         {reached(2, 1000, true), reached(8, LONG, false)},
         8},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DVDChooseFeature(row.titles), row.feature) << row.name;
}

} // namespace
