// Runs that must never destroy, mix or misreport data, end to end in one
// table: a backup into the disc itself, title VOBs with a gap, two runs into
// one title directory, closed standard error, disc text on a terminal and
// names cut inside a character. Each row gives the exact output and status,
// and compares every byte of the disc and of the target before and after.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "files.h"
#include "immutable.h"
#include "run.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace fs = std::filesystem;

namespace {

const std::string MIRROR_SET_1 = "Mirror of Title set 1 faild\nMirror of DVD faild\n";
const std::string TITLE_SET_1 = "Mirror of Title set 1 faild\nMirror of title set 1 faild\n";
const std::string FEATURE_1 = "Mirror of main featur file which is title set 1 faild\n"
                              "Mirror of main feature film of DVD faild\n";
const std::string CUT_NAME =
    "The title name specified is longer than 32 charachters, truncating the title name\n";

enum class run_as_t {
    plain,
    closed_stderr,     // descriptor 2 closed, as by 2>&-
    terminal,          // standard output and error on one pseudo-terminal
    beside_a_slow_run, // while a slow run of the same arguments writes
    signalled,         // slowed down, and sent a signal while it writes
};

// One run, set up in a new directory.
struct scenario_t {
    std::string input;               // -i
    std::vector<std::string> args;   // everything but -i
    std::vector<std::string> disc;   // files and trees of the disc, which must not change
    std::string target;              // the directory whose files are compared afterwards
    title_blocks::file_map expected; // exactly its files then, relative paths
    std::string out;                 // the terminal's text, or standard error and output
    int status = 255;
    std::string binary; // the fault build, when set
    std::vector<std::string> env;
    std::string holds;      // when set, the output need only hold this line, once (-v 1 runs)
    bool immutable = false; // the target's VIDEO_TS made immutable for the run
    std::string wait_for;   // in target: the file a slow run creates just before its first read
    int signal_number = 0;
};

struct safety_row_t {
    const char *name;
    std::function<scenario_t(const std::string &dir)> make;
    run_as_t run_as = run_as_t::plain;
};

void PrintTo(const safety_row_t &row, std::ostream *os) { *os << row.name; }

// Every regular file under path (or path itself), by relative path.
title_blocks::file_map snapshot(const std::string &path) {
    title_blocks::file_map files;
    if (fs::is_regular_file(path)) {
        files[""] = read_file(path);
        return files;
    }
    std::error_code ec;
    // The run's record (discvault.log) is left out: its own tests look at it.
    for (const auto &entry : fs::recursive_directory_iterator(path, ec))
        if (entry.is_regular_file() && entry.path().filename() != "discvault.log")
            files[entry.path().lexically_relative(path).string()] =
                read_file(entry.path().string());
    return files;
}

title_blocks::file_map files_of(const std::string &video_ts, const std::vector<std::string> &names,
                                const std::string &prefix = "") {
    title_blocks::file_map files;
    for (const std::string &name : names)
        files[prefix + name] = read_file(video_ts + "/" + name);
    return files;
}

std::string copy_of(const discs::disc_t &disc, const std::string &root) {
    fs::copy(disc.root, root, fs::copy_options::recursive);
    return root;
}

// The long disc with its one title VOB in four parts of 300, 300, 300 and
// 214 blocks, then changed by alter.
std::string four_part_tree(const std::string &dir,
                           const std::function<void(const std::string &)> &alter) {
    const std::string root = copy_of(discs::long_disc(), dir + "/disc");
    for (int vob = 1; vob <= 3; ++vob)
        discs::split_vob(root, 1, vob, 300);
    alter(root);
    return root;
}

std::string gap_line(int vob) {
    return "Title VOB VTS_01_" + std::to_string(vob) +
           ".VOB is missing or empty on the DVD, so title set 1 can't be copied whole\n";
}

const std::vector<std::string> VMG = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB"};
const std::vector<std::string> VTS1 = {"VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_0.VOB"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A whole-file backup of a four-part tree (or its image) that stops at a gap
// after copying names.
scenario_t gap_scenario(const std::string &dir, std::function<void(const std::string &)> alter,
                        bool image, std::vector<std::string> mode,
                        const std::vector<std::string> &names, const std::string &err) {
    scenario_t s;
    const std::string root = four_part_tree(dir, alter);
    s.input = image ? discs::make_image(root, "GAP") : root;
    s.disc = {s.input};
    s.args = mode;
    s.args.insert(s.args.end(), {"-o", dir + "/out", "-n", "X"});
    s.target = dir + "/out/X/VIDEO_TS";
    s.expected = files_of(root + "/VIDEO_TS", names);
    s.out = err;
    return s;
}

// The long disc with its only title VOB empty, or with none at all and its
// IFO and BUP saying so (the title VOBs' first block at the BUP's), as a tree
// or an image; a whole-file backup of it copies names.
scenario_t only_vob_scenario(const std::string &dir, bool says_none, bool image,
                             std::vector<std::string> mode, const std::vector<std::string> &names,
                             const std::string &err, int status) {
    scenario_t s;
    const std::string root = copy_of(discs::long_disc(), dir + "/disc");
    if (says_none) {
        discs::remove_title_vobs(root, 1);
    } else {
        discs::resize_file(root, "VTS_01_1.VOB", 0);
    }
    s.input = image ? discs::make_image(root, "ONE") : root;
    s.disc = {s.input};
    s.args = mode;
    s.args.insert(s.args.end(), {"-o", dir + "/out", "-n", "X"});
    s.target = dir + "/out/X/VIDEO_TS";
    s.expected = files_of(root + "/VIDEO_TS", names);
    s.out = err;
    s.status = status;
    return s;
}

std::string overwrite_line(const std::string &path) {
    return "The backup would overwrite the disc's own " + path + "\n";
}

// A link in the target's VIDEO_TS to a file of a copy of the long disc.
scenario_t linked_target(const std::string &dir, bool hard, const std::string &name,
                         std::vector<std::string> mode) {
    scenario_t s;
    const std::string root = copy_of(discs::long_disc(), dir + "/disc");
    s.target = dir + "/out/X/VIDEO_TS";
    fs::create_directories(s.target);
    const std::string link = s.target + "/" + name;
    if (hard)
        fs::create_hard_link(root + "/VIDEO_TS/" + name, link);
    else
        fs::create_symlink(root + "/VIDEO_TS/" + name, link);
    s.input = root;
    s.disc = {root};
    s.args = mode;
    s.args.insert(s.args.end(), {"-o", dir + "/out", "-n", "X"});
    s.expected = files_of(root + "/VIDEO_TS", {name});
    s.out = overwrite_line(link);
    return s;
}

std::string escaped(const std::string &text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte >= 0x80) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

// Control characters of both kinds: an escape sequence and a C1 control
// introducer, as a UTF-8 character and as a bare byte.
const std::string HOSTILE = "\x1b[7mEVIL\xc2\x9b\x9b";
const std::string HOSTILE_LABEL = HOSTILE + std::string(32 - HOSTILE.size(), ' ');

std::vector<safety_row_t> safety_rows() {
    std::vector<safety_row_t> rows;

    // The disc's own tree as the title directory, named as the directory
    // holding VIDEO_TS and as VIDEO_TS itself.
    for (const bool video_ts_given : {false, true}) {
        rows.push_back({video_ts_given ? "disc_video_ts_as_the_target_under_title"
                                       : "disc_tree_as_the_title_directory_under_title_set",
                        [video_ts_given](const std::string &dir) {
                            scenario_t s;
                            const std::string root = copy_of(discs::long_disc(), dir + "/MOVIE");
                            s.input = video_ts_given ? root + "/VIDEO_TS" : root;
                            s.disc = {root};
                            s.args = {video_ts_given ? "-t" : "-T", "1", "-o", dir, "-n", "MOVIE"};
                            s.target = root;
                            s.expected = snapshot(root);
                            s.out = overwrite_line(root + "/VIDEO_TS");
                            return s;
                        }});
    }
    rows.push_back({"hard_link_to_a_disc_vob_under_mirror", [](const std::string &dir) {
                        return linked_target(dir, true, "VTS_01_1.VOB", {"-M"});
                    }});
    rows.push_back({"symbolic_link_to_a_disc_ifo_under_main_feature", [](const std::string &dir) {
                        return linked_target(dir, false, "VTS_01_0.IFO", {"-F"});
                    }});
    rows.push_back({"image_inside_the_target_under_mirror", [](const std::string &dir) {
                        scenario_t s;
                        s.target = dir + "/out/X/VIDEO_TS";
                        fs::create_directories(s.target);
                        s.input = s.target + "/VIDEO_TS.VOB";
                        fs::copy_file(discs::long_disc().image, s.input);
                        s.disc = {s.input};
                        s.args = {"-M", "-o", dir + "/out", "-n", "X"};
                        s.expected = snapshot(s.target);
                        s.out = overwrite_line(s.input);
                        return s;
                    }});

    // Title VOBs with a gap: what comes before it is copied, then the run fails.
    const auto without_2 = [](const std::string &root) {
        discs::remove_file(root, "VTS_01_2.VOB");
    };
    const auto empty_1 = [](const std::string &root) {
        discs::resize_file(root, "VTS_01_1.VOB", 0);
    };
    const auto empty_2 = [](const std::string &root) {
        discs::resize_file(root, "VTS_01_2.VOB", 0);
    };
    for (const bool image : {false, true}) {
        rows.push_back({image ? "missing_second_vob_image_under_mirror"
                              : "missing_second_vob_tree_under_mirror",
                        [=](const std::string &dir) {
                            return gap_scenario(dir, without_2, image, {"-M"},
                                                plus(plus(VMG, VTS1), {"VTS_01_1.VOB"}),
                                                gap_line(2) + MIRROR_SET_1);
                        }});
    }
    rows.push_back(
        {"empty_first_vob_tree_under_title_set", [=](const std::string &dir) {
             return gap_scenario(dir, empty_1, false, {"-T", "1"}, VTS1, gap_line(1) + TITLE_SET_1);
         }});
    rows.push_back({"empty_first_vob_image_under_main_feature", [=](const std::string &dir) {
                        return gap_scenario(dir, empty_1, true, {"-F"}, VTS1,
                                            gap_line(1) + FEATURE_1);
                    }});
    rows.push_back({"empty_second_vob_tree_under_mirror", [=](const std::string &dir) {
                        return gap_scenario(dir, empty_2, false, {"-M"},
                                            plus(plus(VMG, VTS1), {"VTS_01_1.VOB"}),
                                            gap_line(2) + MIRROR_SET_1);
                    }});

    // The only title VOB empty: on an image libdvdread finds none, but the
    // IFO says the title set has title-VOB blocks; a gap as on a tree.
    for (const bool image : {false, true}) {
        rows.push_back(
            {image ? "empty_only_vob_image_under_mirror" : "empty_only_vob_tree_under_mirror",
             [=](const std::string &dir) {
                 return only_vob_scenario(dir, false, image, {"-M"}, plus(VMG, VTS1),
                                          gap_line(1) + MIRROR_SET_1, 255);
             }});
        rows.push_back(
            {image ? "empty_only_vob_image_under_title_set" : "empty_only_vob_tree_under_title_set",
             [=](const std::string &dir) {
                 return only_vob_scenario(dir, false, image, {"-T", "1"}, VTS1,
                                          gap_line(1) + TITLE_SET_1, 255);
             }});
        rows.push_back({image ? "empty_only_vob_image_under_main_feature"
                              : "empty_only_vob_tree_under_main_feature",
                        [=](const std::string &dir) {
                            return only_vob_scenario(dir, false, image, {"-F"}, VTS1,
                                                     gap_line(1) + FEATURE_1, 255);
                        }});
        // No title VOB, and the IFO says none: copied as it is.
        rows.push_back({image ? "no_title_vob_said_by_the_ifo_image_under_mirror"
                              : "no_title_vob_said_by_the_ifo_tree_under_mirror",
                        [=](const std::string &dir) {
                            return only_vob_scenario(dir, true, image, {"-M"}, plus(VMG, VTS1), "",
                                                     0);
                        }});
    }

    // The second run fails at once; the slow one's backup holds its cells once.
    rows.push_back({"second_run_into_one_title_directory",
                    [](const std::string &dir) {
                        scenario_t s;
                        const discs::disc_t &disc = discs::long_disc();
                        s.input = disc.image;
                        s.disc = {disc.image};
                        s.args = {"-t", "1", "-o", dir + "/out", "-n", "X"};
                        s.target = dir + "/out/X/VIDEO_TS";
                        const title_blocks::vts_tables_t tables =
                            title_blocks::tables_of(disc.root, 1);
                        s.expected = title_blocks::expected_files(
                            disc.root, 1,
                            title_blocks::sorted_and_trimmed(title_blocks::range_cells(
                                tables, 1, 1, static_cast<int>(tables.titles.at(0).size()))));
                        s.out = "Another discvault run is writing " + s.target + "\n";
                        return s;
                    },
                    run_as_t::beside_a_slow_run});

    // A read error's line must not land in the first file the run opens.
    rows.push_back({"read_error_with_standard_error_closed",
                    [](const std::string &dir) {
                        scenario_t s;
                        s.input = discs::sample_disc().image;
                        s.disc = {s.input};
                        s.args = {"-T", "1", "-o", dir + "/out", "-n", "X"};
                        s.target = dir + "/out/X/VIDEO_TS";
                        s.expected = {}; // no empty IFO left
                        s.binary = DISCVAULT_FAULT_BIN;
                        s.env = {"DISCVAULT_FAIL_BYTES=1"};
                        return s;
                    },
                    run_as_t::closed_stderr});

    // On a terminal the label's control characters are escaped; to a pipe
    // (the report's other run here) they stay as they are.
    rows.push_back({"hostile_label_in_the_report_on_a_terminal",
                    [](const std::string &dir) {
                        scenario_t s;
                        s.input = discs::image_with_label(discs::sample_disc(), HOSTILE_LABEL);
                        s.disc = {s.input};
                        s.args = {"-I"};
                        s.target = dir;
                        const run_result_t piped = run_discvault({"-I", "-i", s.input});
                        const std::string raw = "DVD with tile " + HOSTILE + "\n";
                        EXPECT_NE(piped.out.find(raw), std::string::npos) << "piped report";
                        s.out = piped.out;
                        s.out.replace(s.out.find(raw), raw.size(),
                                      "DVD with tile " + escaped(HOSTILE) + "\n");
                        s.status = 0;
                        return s;
                    },
                    run_as_t::terminal});
    rows.push_back({"hostile_label_in_a_message_on_a_terminal",
                    [](const std::string &dir) {
                        scenario_t s;
                        s.target = dir + "/out/" + HOSTILE + "/VIDEO_TS";
                        fs::create_directories(s.target);
                        s.input = s.target + "/VTS_01_1.VOB";
                        fs::copy_file(discs::image_with_label(discs::sample_disc(), HOSTILE_LABEL),
                                      s.input);
                        s.disc = {s.input};
                        s.args = {"-M", "-o", dir + "/out"};
                        s.expected = snapshot(s.target);
                        s.out = overwrite_line(escaped(s.input));
                        return s;
                    },
                    run_as_t::terminal});

    // 31 letters, then a two-byte character: the name keeps the letters only.
    const std::string letters(31, 'A');
    rows.push_back({"name_cut_before_a_character", [letters](const std::string &dir) {
                        scenario_t s;
                        s.input = discs::sample_disc().image;
                        s.disc = {s.input};
                        s.args = {"-T",
                                  "0",
                                  "-o",
                                  dir + "/out",
                                  "-n",
                                  letters + "\xc3\xa9"
                                            "B"};
                        s.target = dir + "/out";
                        s.expected =
                            files_of(discs::sample_disc().video_ts(), VMG, letters + "/VIDEO_TS/");
                        s.out = CUT_NAME;
                        s.status = 0;
                        return s;
                    }});
    rows.push_back({"label_cut_inside_a_character", [letters](const std::string &dir) {
                        scenario_t s;
                        s.input = discs::image_with_label(discs::sample_disc(), letters + "\xc3");
                        s.disc = {s.input};
                        s.args = {"-T", "0", "-o", dir + "/out"};
                        s.target = dir + "/out";
                        s.expected =
                            files_of(discs::sample_disc().video_ts(), VMG, letters + "/VIDEO_TS/");
                        s.status = 0;
                        return s;
                    }});

    // Files of an earlier backup that the disc doesn't have go before the
    // title set is written; other names stay.
    const std::string junk = "an earlier backup's file\n";
    const auto earlier_backup = [junk](const std::string &target,
                                       const std::vector<std::string> &names) {
        fs::create_directories(target);
        for (const std::string &name : plus(names, {"notes.txt", "VTS_01_5.VOB.old"}))
            write_file(target + "/" + name, junk);
    };
    const auto kept = [junk](title_blocks::file_map files) {
        files["notes.txt"] = junk;
        files["VTS_01_5.VOB.old"] = junk;
        return files;
    };
    rows.push_back({"stale_vob_of_the_second_title_set_under_mirror", [=](const std::string &dir) {
                        scenario_t s;
                        const discs::disc_t &disc = discs::mixed_disc();
                        s.input = disc.image;
                        s.disc = {disc.image};
                        s.target = dir + "/out/X/VIDEO_TS";
                        earlier_backup(s.target, {"VTS_02_2.VOB", "VTS_02_10.VOB"});
                        s.args = {"-M", "-o", dir + "/out", "-n", "X"};
                        s.expected =
                            kept(files_of(disc.video_ts(), backup::mirror_files(disc.video_ts())));
                        s.status = 0;
                        return s;
                    }});
    rows.push_back(
        {"stale_fifth_vob_named_under_title_set", [=](const std::string &dir) {
             scenario_t s;
             const std::string root = four_part_tree(dir, [](const std::string &) {});
             s.input = root;
             s.disc = {root};
             s.target = dir + "/out/X/VIDEO_TS";
             earlier_backup(s.target, {"VTS_01_5.VOB"});
             s.args = {"-T", "1", "-v", "1", "-o", dir + "/out", "-n", "X"};
             s.expected =
                 kept(files_of(root + "/VIDEO_TS", backup::title_set_files(root + "/VIDEO_TS", 1)));
             s.holds = "Removed " + s.target + "/VTS_01_5.VOB, which the DVD doesn't have\n";
             s.status = 0;
             return s;
         }});
    rows.push_back({"stale_menus_of_a_menuless_disc_under_mirror", [=](const std::string &dir) {
                        scenario_t s;
                        const discs::disc_t &disc = discs::menuless_disc();
                        s.input = disc.image;
                        s.disc = {disc.image};
                        s.target = dir + "/out/X/VIDEO_TS";
                        earlier_backup(s.target, {"VIDEO_TS.VOB", "VTS_01_0.VOB"});
                        s.args = {"-M", "-o", dir + "/out", "-n", "X"};
                        s.expected =
                            kept(files_of(disc.video_ts(), backup::mirror_files(disc.video_ts())));
                        s.status = 0;
                        return s;
                    }});
    rows.push_back(
        {"stale_vob_that_cannot_be_removed_under_main_feature", [=](const std::string &dir) {
             scenario_t s;
             const discs::disc_t &disc = discs::long_disc();
             s.input = disc.image;
             s.disc = {disc.image};
             s.target = dir + "/out/X/VIDEO_TS";
             earlier_backup(s.target, {"VTS_01_2.VOB"});
             s.args = {"-F", "-o", dir + "/out", "-n", "X"};
             s.expected = kept({{"VTS_01_2.VOB", junk}});
             s.immutable = true;
             s.out = "Error removing " + s.target + "/VTS_01_2.VOB\n" + std::strerror(EPERM) +
                     "\n" + FEATURE_1;
             return s;
         }});

    // Once the slow file exists no block read returns; the signal comes
    // while one waits, so the file being written is still empty, however
    // slowly the test gets to send it.
    const struct {
        const char *name;
        int signal_number;
        std::vector<std::string> mode;
        std::vector<std::string> whole; // copied before the slow file
        const char *slow;
    } interrupted[] = {
        {"sigint_under_title", SIGINT, {"-t", "1"}, {}, "VTS_01_1.VOB"},
        {"sigterm_under_mirror", SIGTERM, {"-M"}, {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}, "VIDEO_TS.VOB"},
        {"sighup_under_title_set",
         SIGHUP,
         {"-T", "1"},
         {"VTS_01_0.IFO", "VTS_01_0.BUP"},
         "VTS_01_0.VOB"},
    };
    for (const auto &c : interrupted) {
        rows.push_back({c.name,
                        [c](const std::string &dir) {
                            scenario_t s;
                            const discs::disc_t &disc = discs::long_disc();
                            s.input = disc.image;
                            s.disc = {disc.image};
                            s.args = c.mode;
                            s.args.insert(s.args.end(), {"-o", dir + "/out", "-n", "X"});
                            s.target = dir + "/out/X/VIDEO_TS";
                            s.expected = files_of(disc.video_ts(), c.whole);
                            s.expected[c.slow] = "";
                            s.binary = DISCVAULT_FAULT_BIN;
                            s.env = {"DISCVAULT_READ_HOLD=" + s.target + "/" + c.slow};
                            s.wait_for = c.slow;
                            s.signal_number = c.signal_number;
                            s.status = 128 + c.signal_number;
                            s.out = "Interrupted: " + s.target + "/" + c.slow + " is incomplete\n";
                            return s;
                        },
                        run_as_t::signalled});
    }
    return rows;
}

std::vector<char *> c_strings(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

int wait_status(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program with descriptor 2 closed and standard output to /dev/null.
run_result_t run_with_stderr_closed(std::vector<std::string> argv,
                                    const std::vector<std::string> &extra_env) {
    std::vector<std::string> env = environment_with(extra_env);
    std::vector<char *> args = c_strings(argv);
    std::vector<char *> envp = c_strings(env);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        close(null_fd);
        close(2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    run_result_t r;
    r.status = wait_status(pid);
    return r;
}

// The program with standard output and error on one pseudo-terminal (no
// output processing, so "\n" stays "\n"); out gets what the terminal got.
run_result_t run_on_terminal(std::vector<std::string> argv) {
    run_result_t r;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        r.err = "no pseudo-terminal";
        return r;
    }
    const std::string slave_name = ptsname(master);
    std::vector<char *> args = c_strings(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        termios mode;
        tcgetattr(slave, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        close(null_fd);
        close(master);
        execv(args[0], args.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            r.out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the child has closed its side
    }
    close(master);
    r.status = wait_status(pid);
    return r;
}

// Starts the program with standard error to err_path and standard input and
// output on /dev/null; returns its process id.
pid_t start_program(std::vector<std::string> argv, const std::vector<std::string> &extra_env,
                    const std::string &err_path) {
    std::vector<std::string> env = environment_with(extra_env);
    std::vector<char *> args = c_strings(argv);
    std::vector<char *> envp = c_strings(env);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(err_fd, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits up to a minute for path to exist.
bool wait_until_exists(const std::string &path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DataSafety : public testing::TestWithParam<safety_row_t> {};

TEST_P(DataSafety, ExactOutputStatusAndBytesOfDiscAndTarget) {
    const safety_row_t &row = GetParam();
    const std::string dir = make_temp_dir("safety");
    scenario_t s = row.make(dir);
    std::vector<title_blocks::file_map> disc_before;
    for (const std::string &path : s.disc)
        disc_before.push_back(snapshot(path));

    std::vector<std::string> args = {"-i", s.input};
    args.insert(args.end(), s.args.begin(), s.args.end());
    std::vector<std::string> argv = {s.binary.empty() ? DISCVAULT_BIN : s.binary};
    argv.insert(argv.end(), args.begin(), args.end());

    immutable_guard_t guard;
    if (s.immutable) {
        if (!set_immutable(s.target, true))
            GTEST_SKIP() << "cannot set the immutable flag on " << s.target << ": "
                         << std::strerror(errno);
        guard.paths.push_back(s.target);
    }
    run_result_t r;
    switch (row.run_as) {
    case run_as_t::plain:
        r = run_discvault(args, s.binary, s.env);
        break;
    case run_as_t::closed_stderr:
        r = run_with_stderr_closed(argv, s.env);
        break;
    case run_as_t::terminal:
        r = run_on_terminal(argv);
        std::swap(r.out, r.err);
        break;
    case run_as_t::signalled: {
        const std::string err_path = dir + "/stderr";
        const pid_t pid = start_program(argv, s.env, err_path);
        EXPECT_TRUE(wait_until_exists(s.target + "/" + s.wait_for)) << s.wait_for;
        kill(pid, s.signal_number);
        r.status = wait_status(pid);
        r.err = read_file(err_path);
        fs::remove(err_path);
        break;
    }
    case run_as_t::beside_a_slow_run: {
        // The first run reads no block until the gate file exists; its first
        // target VOB exists before its first read, and then it holds the lock.
        // The second run starts while the first waits at the gate, however
        // slowly either process starts on a loaded machine.
        const std::string gate = dir + "/gate";
        run_result_t slow;
        std::thread first([&] {
            slow = run_discvault(args, DISCVAULT_FAULT_BIN, {"DISCVAULT_READ_GATE=" + gate});
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(s.target + "/VTS_01_1.VOB") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = run_discvault(args);
        write_file(gate, "");
        first.join();
        EXPECT_EQ(slow.status, 0) << slow.err;
        EXPECT_EQ(slow.err, "");
        break;
    }
    }

    if (s.immutable) {
        set_immutable(s.target, false);
        guard.paths.clear();
    }
    EXPECT_EQ(r.status, s.status) << r.err;
    if (s.holds.empty()) {
        EXPECT_EQ(r.err, s.out);
    } else {
        const std::size_t at = r.err.find(s.holds);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(s.holds, at + 1), std::string::npos) << "twice: " << r.err;
    }
    EXPECT_EQ(r.out, "");
    for (std::size_t i = 0; i < s.disc.size(); ++i)
        EXPECT_TRUE(snapshot(s.disc[i]) == disc_before[i]) << "the disc changed: " << s.disc[i];
    const title_blocks::file_map after = snapshot(s.target);
    EXPECT_EQ(title_blocks::names_of(after), title_blocks::names_of(s.expected));
    EXPECT_TRUE(after == s.expected) << "the target's bytes differ";
}

// A title name with an escape character, on a terminal: every line that
// names a path in the title directory shows it escaped, and no line writes
// the raw byte.
TEST(DataSafety, EveryLineNamingTheTitleDirectoryEscapesItOnATerminal) {
    const std::string name = "X\x1bY";
    struct row_t {
        const char *name;
        std::vector<std::string> args;                  // after -i <disc> -o <dir>/out -n X^[Y
        std::function<void(const std::string &)> setup; // given the title directory
        std::string line;                               // with <title> for the escaped directory
        bool served = false; // the disc through the FUSE rig, blocks of its title VOB bad
    };
    const auto nothing = [](const std::string &) {};
    const std::vector<row_t> rows = {
        {"target_exists",
         {"-T", "0"},
         [](const std::string &title) {
             // The same disc's IFO, cut short by an earlier run.
             fs::create_directories(title + "/VIDEO_TS");
             write_file(
                 title + "/VIDEO_TS/VIDEO_TS.IFO",
                 read_file(discs::sample_disc().video_ts() + "/VIDEO_TS.IFO").substr(0, 100));
         },
         "The IFO file <title>/VIDEO_TS/VIDEO_TS.IFO exists will try to over write it.\n"},
        {"another_disc",
         {"-T", "0"},
         [](const std::string &title) {
             fs::create_directories(title + "/VIDEO_TS");
             write_file(title + "/VIDEO_TS/VIDEO_TS.IFO", "old");
         },
         "<title> holds a backup of another disc (VIDEO_TS/VIDEO_TS.IFO differs); give this one "
         "another name with -n\n"},
        {"target_not_valid",
         {"-T", "0"},
         [](const std::string &title) { fs::create_directories(title + "/VIDEO_TS/VIDEO_TS.IFO"); },
         "The IFO <title>/VIDEO_TS/VIDEO_TS.IFO file is not valid, it may be a directory\n"},
        {"damaged_map",
         {"-M", "--rescue"},
         [](const std::string &title) {
             fs::create_directories(title);
             write_file(title + "/discvault.map", "not a map\n");
         },
         "The map <title>/discvault.map is damaged at line 1: "},
        {"manifest_not_a_file",
         {"-T", "0", "--checksums"},
         [](const std::string &title) { fs::create_directories(title + "/SHA256SUMS"); },
         "<title>/SHA256SUMS is not a regular file\n"},
        {"unread_blocks_of_a_rescue", {"-M", "--rescue"}, nothing, " lists them\n", true},
    };
    for (const row_t &row : rows) {
        if (row.served && !media::fuse_unavailable().empty())
            continue;
        const std::string dir = make_temp_dir("escaped");
        const std::string title = dir + "/out/" + name;
        row.setup(title);
        const std::string image = discs::sample_disc().image;
        const media::image_file_t vob = media::image_file(image, "VTS_01_1.VOB");
        std::unique_ptr<media::fuse_image_t> served;
        if (row.served)
            served = std::make_unique<media::fuse_image_t>(
                media::fuse_plan_t{image, {{vob.first_block + 40, 3}}});
        std::vector<std::string> argv = {
            DISCVAULT_BIN, "-i", served ? served->path() : image, "-o", dir + "/out", "-n", name};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const run_result_t r = run_on_terminal(argv);
        EXPECT_EQ(r.out.find(name), std::string::npos) << row.name << ": " << escaped(r.out);
        std::string line = row.line;
        const std::string shown_title = dir + "/out/X\\033Y";
        for (std::size_t at; (at = line.find("<title>")) != std::string::npos;)
            line.replace(at, 7, shown_title);
        if (row.served && line == " lists them\n")
            line = shown_title + "/discvault.map lists them\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << row.name << ": " << escaped(r.out);
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DataSafety, testing::ValuesIn(safety_rows()),
                         [](const testing::TestParamInfo<safety_row_t> &param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
