// --checksums and --verify end to end. Every mode on every authored disc, as
// an image and as a tree: the manifest names each file written with its
// SHA-256, and a verify of the same mode finds every file identical without
// touching the tree. Then the manifest across runs into one title directory,
// and verify's line for each kind of damage.
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "checks/manifest.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "files.h"
#include "power_cut.h"
#include "run.h"
#include "run_limits.h"
#include "scratch.h"
#include "subprocess.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace {

std::string sha256_hex(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += HEX[digest[i] >> 4];
        hex += HEX[digest[i] & 15];
    }
    return hex;
}

// Every regular file under dir (relative path) with its bytes.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec))
        return files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
        const std::string rel = std::filesystem::relative(entry.path(), dir).string();
        files[rel] = entry.is_regular_file() ? read_file(entry.path().string()) : "<dir>";
    }
    return files;
}

// The manifest a backup should carry: "<sha256>  VIDEO_TS/<name>" for each
// file of video_ts, sorted by path.
std::string expected_manifest(const std::string &video_ts) {
    std::string text;
    for (const auto &name : list_files(video_ts))
        text += sha256_hex(read_file(video_ts + "/" + name)) + "  VIDEO_TS/" + name + "\n";
    return text;
}

// sha256sum -c in the title directory; returns its status.
int sha256sum_check(const std::string &title_dir) {
    discs::spawn_t plan;
    plan.argv = {"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS", title_dir};
    const std::string logs = make_temp_dir("sha256sum");
    plan.out_path = logs + "/out";
    plan.err_path = logs + "/err";
    int error = 0;
    return discs::spawn_wait(plan, &error);
}

std::vector<std::vector<std::string>> modes_of(const std::string &root) {
    std::vector<std::vector<std::string>> modes = {{"-M"}, {"-F"}};
    for (int n = 0; n <= backup::title_set_count(root + "/VIDEO_TS"); ++n)
        modes.push_back({"-T", std::to_string(n)});
    const auto titles = title_blocks::vmg_titles(root);
    for (std::size_t i = 0; i < titles.size(); ++i)
        modes.push_back({"-t", std::to_string(i + 1)});
    if (!titles.empty())
        modes.push_back({"-t", "1", "-s", std::to_string(std::min(2, titles[0].chapters)), "-e",
                         std::to_string(std::min(2, titles[0].chapters))});
    return modes;
}

std::string words(const std::vector<std::string> &mode) {
    std::string text;
    for (const auto &word : mode)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

class ChecksumsEveryMode : public testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(ChecksumsEveryMode, ManifestMatchesTheFilesAndVerifyFindsThemIdentical) {
    const discs::suite_disc_t &entry = discs::suite_discs()[std::get<0>(GetParam())];
    const bool image = std::get<1>(GetParam());
    const discs::disc_t &disc = entry.disc();
    std::vector<std::string> source = {"-i", disc.image};
    if (!image)
        source = {"-i", disc.root, "-n", "TREE"};
    const std::string title = image ? entry.label : "TREE";
    bool checked_with_sha256sum = false;
    for (const auto &mode : modes_of(disc.root)) {
        SCOPED_TRACE(words(mode));
        const std::string target = make_temp_dir("checksums");
        std::vector<std::string> args = mode;
        args.insert(args.end(), source.begin(), source.end());
        args.insert(args.end(), {"-o", target});
        std::vector<std::string> with_checksums = args;
        with_checksums.push_back("--checksums");
        const run_result_t r = run_discvault(with_checksums);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string title_dir = target + "/" + title;
        EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), expected_manifest(title_dir + "/VIDEO_TS"));
        if (!checked_with_sha256sum) {
            EXPECT_EQ(sha256sum_check(title_dir), 0);
            checked_with_sha256sum = true;
        }

        const auto before = snapshot(target);
        std::vector<std::string> verify = args;
        verify.insert(verify.end(), {"--verify", "-v", "1"});
        const run_result_t v = run_discvault(verify);
        EXPECT_EQ(v.status, 0) << v.err;
        const std::size_t files = list_files(title_dir + "/VIDEO_TS").size();
        const std::string summary = std::to_string(files) + " of " + std::to_string(files) +
                                    (files == 1 ? " file" : " files") + " identical\n";
        EXPECT_TRUE(v.err.ends_with(summary)) << v.err;
        EXPECT_EQ(snapshot(target), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Discs, ChecksumsEveryMode,
    testing::Combine(testing::Range<std::size_t>(0, discs::suite_discs().size()), testing::Bool()),
    [](const testing::TestParamInfo<ChecksumsEveryMode::ParamType> &param_info) {
        return discs::suite_discs()[std::get<0>(param_info.param)].name +
               (std::get<1>(param_info.param) ? "_image" : "_tree");
    });

// Runs of different modes into one title directory share its manifest: a
// later run replaces the lines of what it wrote, keeps the others and drops
// the title VOBs a title backup removed; a run that fails leaves the manifest
// as it was.
TEST(Checksums, ManifestAcrossRuns) {
    const discs::disc_t &disc = discs::split_disc();
    const std::string target = make_temp_dir("manifest-runs");
    const std::string title_dir = target + "/SPLIT";
    const std::string video_ts = title_dir + "/VIDEO_TS";
    const std::string manifest = title_dir + "/SHA256SUMS";
    auto run = [&](std::vector<std::string> mode) {
        mode.insert(mode.end(), {"-i", disc.image, "-o", target, "--checksums"});
        return run_discvault(mode);
    };

    run_result_t r = run({"-T", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vmg_lines = read_file(manifest);
    ASSERT_EQ(vmg_lines, expected_manifest(video_ts));

    // -M adds title set 1: both VOB parts.
    r = run({"-M"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(manifest), expected_manifest(video_ts));
    EXPECT_NE(read_file(manifest).find("VIDEO_TS/VTS_01_2.VOB"), std::string::npos);

    // The first chapter alone lies in VTS_01_1.VOB: -t removes VTS_01_2.VOB,
    // and its line goes with it; the IFO and menu lines of -M stay.
    r = run({"-t", "1", "-s", "1", "-e", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(video_ts + "/VTS_01_2.VOB"));
    EXPECT_EQ(read_file(manifest), expected_manifest(video_ts));
    EXPECT_EQ(sha256sum_check(title_dir), 0);

    // A write that fails (the size limit) takes away the line of every file
    // it replaced before replacing it, and gives back the line of each one it
    // then wrote whole; the file whose replacement failed is as it was, and
    // so is its line: every line still vouches for its file.
    const std::string before = read_file(manifest);
    std::vector<std::string> args = {"-M", "-i", disc.image, "-o", target, "--checksums"};
    r = run_discvault_with_file_limit(args, 200 * 1024);
    EXPECT_EQ(r.status, 255) << r.err;
    std::istringstream lines(before);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(read_file(manifest).find(line + "\n"), std::string::npos) << line;
    EXPECT_EQ(sha256sum_check(title_dir), 0);
    const auto names = list_files(title_dir);
    EXPECT_EQ(names, (std::vector<std::string>{"SHA256SUMS", "discvault.log"}))
        << "nothing left beside";
    std::filesystem::remove(manifest);

    // A manifest of the user's own: other lines and files stay.
    write_file(manifest, "# checked 2026-12-01\n" + std::string(64, '0') + "  notes.txt\n");
    r = run({"-T", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(manifest), expected_manifest(video_ts).substr(0, vmg_lines.size()) +
                                       std::string(64, '0') +
                                       "  notes.txt\n# checked 2026-12-01\n");
}

// A run that fails keeps or renews the line of every file it wrote whole;
// only the file it left unfinished loses its line, and the lines of files
// it didn't touch stay: the manifest holds exactly the whole files' digests
// (the record tells which) and the untouched lines, and sha256sum -c passes.
TEST(Checksums, AFailedRunKeepsTheLineOfEveryFileItWroteWhole) {
    const discs::disc_t &disc = discs::split_disc();
    const std::string vob_blocks =
        std::to_string(std::filesystem::file_size(disc.video_ts() + "/VTS_01_1.VOB") / 2048 +
                       std::filesystem::file_size(disc.video_ts() + "/VTS_01_2.VOB") / 2048);
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        bool earlier_backup;          // a complete -M --checksums first
        std::vector<std::string> env; // for the fault build
        std::string unfinished;       // the file the run couldn't finish
        std::vector<std::string> untouched;
        bool unfinished_kept =
            false; // written beside an earlier whole copy, which stays with its line
    };
    const std::vector<row_t> rows = {
        {"the last title VOB can't be written", {"-M"}, false, {}, "VTS_01_2.VOB", {}},
        {"over a backup, the untouched lines stay",
         {"-T", "1"},
         true,
         {},
         "VTS_01_2.VOB",
         {"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VIDEO_TS.VOB"}},
        {"a read fails in the first title VOB",
         {"-M"},
         true,
         {"DISCVAULT_FAIL_BLOCK=100", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + vob_blocks},
         "VTS_01_1.VOB",
         {"VTS_01_2.VOB"},
         true},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("checksums-failed");
        const std::string title_dir = target + "/SPLIT";
        const std::string video_ts = title_dir + "/VIDEO_TS";
        const std::vector<std::string> tail = {"-i", disc.image, "-o", target, "--checksums"};
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), tail.begin(), tail.end());
        std::map<std::string, std::string> before;
        if (row.earlier_backup) {
            std::vector<std::string> first = {"-M"};
            first.insert(first.end(), tail.begin(), tail.end());
            ASSERT_EQ(run_discvault(first).status, 0);
            for (const std::string &name : list_files(video_ts))
                before[name] = sha256_hex(read_file(video_ts + "/" + name));
        }
        if (row.env.empty()) {
            // A directory where the title VOB goes: the run can't write it.
            std::filesystem::remove(video_ts + "/" + row.unfinished);
            std::filesystem::create_directories(video_ts + "/" + row.unfinished);
        }
        const run_result_t r = row.env.empty() ? run_discvault(args)
                                               : run_discvault(args, DISCVAULT_FAULT_BIN, row.env);
        ASSERT_EQ(r.status, 255) << r.err;
        // The record's whole files, and the lines of the files not touched.
        const std::string log = read_file(title_dir + "/discvault.log");
        const nlohmann::json line =
            nlohmann::json::parse(log.substr(log.rfind('\n', log.size() - 2) + 1));
        std::string expected;
        std::map<std::string, std::string> lines;
        for (const auto &file : line["files"])
            if (file["result"] == "written")
                lines[file["name"].get<std::string>()] =
                    sha256_hex(read_file(title_dir + "/" + file["name"].get<std::string>()));
        EXPECT_GE(lines.size(), 3u) << log;
        for (const std::string &name : row.untouched)
            lines["VIDEO_TS/" + name] = before.at(name);
        EXPECT_EQ(lines.count("VIDEO_TS/" + row.unfinished), 0u);
        if (row.unfinished_kept) {
            EXPECT_EQ(sha256_hex(read_file(video_ts + "/" + row.unfinished)),
                      before.at(row.unfinished));
            lines["VIDEO_TS/" + row.unfinished] = before.at(row.unfinished);
        }
        for (const auto &[path, hex] : lines)
            expected += hex + "  " + path + "\n";
        EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), expected);
        EXPECT_EQ(sha256sum_check(title_dir), 0);
    }
}

// A signal while a read of VTS_01_2.VOB waits, in a first run and in one over
// a complete backup (whose files are written beside and renamed into place):
// SHA256SUMS then has the line of every file the record has written whole,
// the other files keep their earlier lines (their bytes stand), the file cut
// off has none in a first run (a rescue's too), and every line holds after a power cut right
// after the run (where the machine can cut one).
TEST(Checksums, ASignalKeepsTheLineOfEveryFileWrittenWhole) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const bool cut = media::power_cut_unavailable().empty();
    const discs::disc_t &disc = discs::split_disc();
    struct row_t {
        const char *name;
        std::vector<std::string> mode;
        bool again; // over a complete backup
    };
    const std::vector<row_t> rows = {
        {"a first run", {"-M", "--checksums"}, false},
        {"over a complete backup", {"-M", "--checksums"}, true},
        {"a rescue's first run", {"-M", "--rescue", "--checksums"}, false},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const bool again = row.again;
        std::unique_ptr<media::ext4_disk_t> disk;
        if (cut)
            disk = std::make_unique<media::ext4_disk_t>();
        const std::string target =
            disk && disk->mounted() ? disk->path() + "/out" : make_temp_dir("checksums-signal");
        const std::string title_dir = target + "/SPLIT";
        std::string before;
        if (again) {
            ASSERT_EQ(run_discvault({"-M", "--checksums", "-i", disc.image, "-o", target}).status,
                      0);
            before = read_file(title_dir + "/SHA256SUMS");
        }
        media::fuse_plan_t plan{disc.image, {}};
        plan.hold = {media::image_file(disc.image, "VTS_01_2.VOB").first_block + 10, 1};
        const media::fuse_image_t served(plan);
        const std::string logs = make_temp_dir("checksums-signal-err");
        std::vector<std::string> args = row.mode;
        args.insert(args.end(), {"-i", served.path(), "-o", target, "-n", "SPLIT"});
        const pid_t pid = start_discvault(args, logs + "/err");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(served.wait_until_held());
        kill(pid, SIGTERM);
        served.open_gate();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << read_file(logs + "/err");
        if (disk && disk->mounted()) {
            ASSERT_TRUE(disk->cut());
        }
        const std::string log = read_file(title_dir + "/discvault.log");
        const nlohmann::json line =
            nlohmann::json::parse(log.substr(log.rfind('\n', log.size() - 2) + 1));
        ASSERT_EQ(line["status"], 143) << log;
        std::map<std::string, std::string> lines;
        if (again) {
            for (const manifest_entry_t &entry : parse_manifest(before).entries)
                lines[std::string(entry.path())] = entry.line.substr(0, 64);
        }
        int whole = 0;
        for (const auto &file : line["files"]) {
            const std::string name = file["name"].get<std::string>();
            if (file["result"] == "written") {
                ++whole;
                lines[name] = sha256_hex(read_file(title_dir + "/" + name));
            }
        }
        EXPECT_GE(whole, 6) << log;
        EXPECT_EQ(lines.count("VIDEO_TS/VTS_01_2.VOB"), again ? 1u : 0u);
        std::string expected;
        for (const auto &[path, hex] : lines)
            expected += hex + "  " + path + "\n";
        EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), expected);
        if (again) {
            EXPECT_EQ(expected, before) << "the same disc's files, each line as it was";
        }
        EXPECT_EQ(sha256sum_check(title_dir), 0);
    }
}

// A rescue that leaves a block unreadable hashes its files as written, zeros
// in the hole; the run that later reads the hole (writing that block alone)
// gives the manifest of the disc's own bytes.
TEST(Checksums, RescueHashesTheFilesAsWritten) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string target = make_temp_dir("checksums-rescue");
    const std::string title_dir = target + "/LONG";
    const std::string vob = "VTS_01_1.VOB";
    const auto vob_blocks = std::filesystem::file_size(disc.video_ts() + "/" + vob) / 2048;
    const std::vector<std::string> args = {"-M",   "-i",          disc.image, "-o",
                                           target, "--checksums", "--rescue"};
    run_result_t r = run_discvault(
        args, DISCVAULT_FAULT_BIN,
        {"DISCVAULT_FAIL_BLOCK=700", "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_blocks)});
    ASSERT_EQ(r.status, 3) << r.err;
    const std::string written = read_file(title_dir + "/VIDEO_TS/" + vob);
    ASSERT_EQ(written.substr(700 * 2048, 2048), std::string(2048, '\0'));
    EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), expected_manifest(title_dir + "/VIDEO_TS"));

    r = run_discvault(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(title_dir + "/discvault.map"));
    EXPECT_TRUE(same_file(title_dir + "/VIDEO_TS/" + vob, disc.video_ts() + "/" + vob));
    EXPECT_EQ(read_file(title_dir + "/SHA256SUMS"), expected_manifest(title_dir + "/VIDEO_TS"));
    EXPECT_EQ(sha256sum_check(title_dir), 0);
}

// verify after a -M backup of the long disc, with one kind of damage a row.
TEST(Verify, EachKindOfDamageItsLine) {
    const discs::disc_t &disc = discs::long_disc();
    const std::string vob = "VTS_01_1.VOB";
    const auto vob_bytes =
        static_cast<long long>(std::filesystem::file_size(disc.video_ts() + "/" + vob));
    const long long middle = vob_bytes / 2 + 3;
    const long long bad_block = 700; // in the second chunk of the title VOB
    struct row_t {
        const char *name;
        std::function<void(const std::string &video_ts)> damage;
        std::vector<std::string> env; // for the fault build
        std::string lines;            // expected, before the summary
        int identical;                // of 7
    };
    const std::vector<row_t> rows = {
        {"flipped byte in the middle",
         [&](const std::string &v) {
             std::string bytes = read_file(v + "/" + vob);
             bytes[static_cast<std::size_t>(middle)] ^= 0x01;
             write_file(v + "/" + vob, bytes);
         },
         {},
         vob + ": differs from byte " + std::to_string(middle) + "\n",
         6},
        {"flipped first byte",
         [&](const std::string &v) {
             std::string bytes = read_file(v + "/" + vob);
             bytes[0] ^= 0x01;
             write_file(v + "/" + vob, bytes);
         },
         {},
         vob + ": differs from byte 0\n",
         6},
        {"truncated",
         [&](const std::string &v) {
             std::filesystem::resize_file(v + "/" + vob, static_cast<std::uintmax_t>(middle));
         },
         {},
         vob + ": " + std::to_string(middle) + " bytes instead of " + std::to_string(vob_bytes) +
             "\n",
         6},
        {"an extra byte at the end",
         [&](const std::string &v) { write_file(v + "/" + vob, read_file(v + "/" + vob) + "x"); },
         {},
         vob + ": " + std::to_string(vob_bytes + 1) + " bytes instead of " +
             std::to_string(vob_bytes) + "\n",
         6},
        {"a truncated file that differs too",
         [&](const std::string &v) {
             std::string bytes = read_file(v + "/" + vob).substr(0, 5000);
             bytes[4000] = static_cast<char>(bytes[4000] ^ 0x40);
             write_file(v + "/" + vob, bytes);
         },
         {},
         vob + ": differs from byte 4000\n" + vob + ": 5000 bytes instead of " +
             std::to_string(vob_bytes) + "\n",
         6},
        {"a missing file",
         [&](const std::string &v) { std::filesystem::remove(v + "/" + vob); },
         {},
         vob + ": missing\n",
         6},
        {"no VIDEO_TS",
         [&](const std::string &v) { std::filesystem::remove_all(v); },
         {},
         "VIDEO_TS.IFO: missing\nVIDEO_TS.BUP: missing\nVIDEO_TS.VOB: missing\n"
         "VTS_01_0.IFO: missing\nVTS_01_0.BUP: missing\nVTS_01_0.VOB: missing\n" +
             vob + ": missing\n",
         0},
        {"an unreadable block on the disc",
         [](const std::string &) {},
         {"DISCVAULT_FAIL_BLOCK=" + std::to_string(bad_block),
          "DISCVAULT_FAIL_DOMAIN_BLOCKS=" + std::to_string(vob_bytes / 2048)},
         vob + ": unreadable on the disc at byte " + std::to_string(bad_block * 2048) + "\n",
         6},
    };
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("verify");
        run_result_t r = run_discvault({"-M", "-i", disc.image, "-o", target});
        ASSERT_EQ(r.status, 0) << r.err;
        row.damage(target + "/LONG/VIDEO_TS");
        const auto before = snapshot(target);
        const std::vector<std::string> args = {"-M", "-i", disc.image, "-o", target, "--verify"};
        r = row.env.empty() ? run_discvault(args)
                            : run_discvault(args, DISCVAULT_FAULT_BIN, row.env);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(backup::program_lines(r.err),
                  row.lines + std::to_string(row.identical) + " of 7 files identical\n");
        EXPECT_EQ(snapshot(target), before) << "verify changed the tree";
    }
}

// A title backup's VOB is made of cells: verify compares the same cells, and
// a target directory that isn't there stays so.
TEST(Verify, TitleBackupAndNoTargetAtAll) {
    const discs::disc_t &disc = discs::split_disc();
    const std::string target = make_temp_dir("verify-title");
    run_result_t r = run_discvault({"-t", "1", "-i", disc.image, "-o", target});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vob = target + "/SPLIT/VIDEO_TS/VTS_01_2.VOB";
    std::string bytes = read_file(vob);
    bytes[10] = static_cast<char>(bytes[10] ^ 0x40);
    write_file(vob, bytes);
    r = run_discvault({"-t", "1", "-i", disc.image, "-o", target, "--verify", "-v", "1"});
    EXPECT_EQ(r.status, 4);
    // After -v 1's size listing.
    EXPECT_TRUE(r.err.ends_with("\nVTS_01_1.VOB: identical\nVTS_01_2.VOB: differs from byte 10\n"
                                "1 of 2 files identical\n"))
        << r.err;

    const std::string nowhere = make_temp_dir("verify-none") + "/absent";
    r = run_discvault({"-F", "-i", disc.image, "-o", nowhere, "--verify"});
    EXPECT_EQ(r.status, 4);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // A disc without a readable structure (an empty directory): the mode's usual failure.
    const std::string empty = make_temp_dir("verify-empty-disc");
    r = run_discvault({"-M", "-i", empty, "-n", "X", "-o", target, "--verify"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_TRUE(r.err.ends_with("Mirror of DVD faild\n")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(target + "/X"));
}

} // namespace
