// --dry-run against the run it describes: every mode on several discs, as
// image and as tree, into a fresh target, over an earlier backup (with
// names the disc doesn't have) and with a rescue map in place. The dry run
// changes nothing (the tree, its bytes and its timestamps); then the real
// run writes exactly the files it listed, at the sizes listed, removes the
// ones it listed and touches no other; a refusal gives the real run's lines
// and status.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "backup_tree.h"
#include "bad_media.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "rescue/map.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *TITLE = "X";

// Every file under dir: its bytes and its modification time.
std::map<std::string, std::string> tree_of(const std::string &dir) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(dir))
        return tree;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        EXPECT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
        const std::string stamp = std::to_string(st.st_mtim.tv_sec) + "." +
                                  std::to_string(st.st_mtim.tv_nsec) + " " +
                                  std::to_string(st.st_mode) + " ";
        tree[fs::relative(e.path(), dir).string()] =
            stamp + (e.is_regular_file() ? read_file(e.path().string()) : std::string());
    }
    return tree;
}

struct dry_lines_t {
    std::map<std::string, long long> writes; // path: bytes
    std::map<std::string, long long> left;   // path: bytes left to read
    std::set<std::string> removes;
    long long files = -1, bytes = -1; // the last line
};

dry_lines_t parse(const std::string &out, const std::string &what) {
    dry_lines_t lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_EQ(lines.files, -1) << what << ": a line after the last: " << line;
        std::istringstream words(line);
        std::string verb, path;
        words >> verb;
        if (verb == "write") {
            long long size = -1;
            words >> path >> size;
            EXPECT_EQ(lines.writes.count(path), 0u) << what << ": twice: " << line;
            lines.writes[path] = size;
            std::string rest;
            std::getline(words, rest);
            long long left = -1;
            if (!rest.empty() && std::sscanf(rest.c_str(), ", %lld left to read", &left) == 1)
                lines.left[path] = left;
            else
                EXPECT_EQ(rest, "") << what << ": " << line;
        } else if (verb == "remove") {
            words >> path;
            lines.removes.insert(path);
        } else {
            std::string files_word, bytes_word;
            lines.files = std::stoll(verb);
            words >> files_word >> lines.bytes >> bytes_word;
            EXPECT_EQ(files_word + " " + bytes_word,
                      lines.files == 1 ? "file, bytes" : "files, bytes")
                << what << ": " << line;
        }
    }
    return lines;
}

// What the map has untried or unreadable of each file.
std::map<std::string, long long> left_in_map(const std::string &path) {
    rescue_map_t map;
    const char *why = "";
    EXPECT_EQ(parse_rescue_map(read_file(path), &map, &why), 0) << why;
    std::map<std::string, long long> left;
    for (const map_file_t &f : map.files)
        left[f.name] =
            map_count(f, range_state::untried).bytes + map_count(f, range_state::unreadable).bytes;
    return left;
}

std::vector<std::string> with(std::vector<std::string> args, const std::string &source,
                              const std::string &out) {
    args.insert(args.end(), {"-i", source, "-o", out, "-n", TITLE});
    return args;
}

// Runs args with --dry-run, then without, in out, and checks the one against
// the other. Returns the dry run's lines.
dry_lines_t expect_plan_kept(
    const std::vector<std::string> &args, const std::string &out, const std::string &what,
    const std::function<void()> &after_dry = [] {}) {
    const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
    const std::string map_path = out + "/" + TITLE + "/discvault.map";
    const auto before = tree_of(out);
    std::vector<std::string> dry_args = args;
    dry_args.push_back("--dry-run");
    const run_result_t dry = run_discvault(dry_args);
    EXPECT_EQ(tree_of(out), before) << what << ": the dry run changed the target";
    after_dry();
    const std::map<std::string, long long> map_left =
        fs::exists(map_path) ? left_in_map(map_path) : std::map<std::string, long long>{};

    const run_result_t real = run_discvault(args);
    const dry_lines_t lines = parse(dry.out, what);
    if (real.status != 0 && real.status != 3) {
        // Refused (before writing, for every row here): the same lines, the same status.
        EXPECT_EQ(dry.status, real.status) << what << "\n" << dry.err << real.err;
        EXPECT_EQ(backup::program_lines(dry.err), backup::program_lines(real.err)) << what;
        EXPECT_TRUE(lines.writes.empty() && lines.removes.empty()) << what << "\n" << dry.out;
        return lines;
    }
    EXPECT_EQ(dry.status, 0) << what << "\n" << dry.err;
    long long bytes = 0;
    for (const auto &[path, size] : lines.writes) {
        // VIDEO_TS's files, or the image beside it.
        EXPECT_EQ(path.rfind(out + "/" + TITLE + "/", 0), 0u) << what << ": " << path;
        EXPECT_TRUE(fs::is_regular_file(path)) << what << ": " << path;
        EXPECT_EQ(fs::is_regular_file(path) ? static_cast<long long>(fs::file_size(path)) : -1,
                  size)
            << what << ": " << path;
        bytes += size;
        if (!map_left.empty()) {
            const std::string name = fs::path(path).filename().string();
            const auto in_map = map_left.find(name);
            EXPECT_EQ(lines.left.count(path), 1u) << what << ": " << path;
            EXPECT_EQ(lines.left.count(path) ? lines.left.at(path) : -1,
                      in_map != map_left.end() ? in_map->second : size)
                << what << ": " << path;
        }
    }
    if (map_left.empty()) {
        EXPECT_TRUE(lines.left.empty()) << what;
    }
    EXPECT_EQ(lines.files, static_cast<long long>(lines.writes.size())) << what;
    EXPECT_EQ(lines.bytes, bytes) << what;
    for (const std::string &path : lines.removes) {
        EXPECT_TRUE(before.count(fs::relative(path, out).string())) << what << ": " << path;
        if (lines.writes.count(path) == 0) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << what << ": " << path;
        }
    }
    // No file of VIDEO_TS that neither list names changed, came or went.
    const auto after = tree_of(out);
    const std::string prefix = std::string(TITLE) + "/VIDEO_TS/";
    std::set<std::string> names;
    for (const auto &[name, _] : before)
        names.insert(name);
    for (const auto &[name, _] : after)
        names.insert(name);
    for (const std::string &name : names) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string path = out + "/" + name;
        if (lines.writes.count(path) || lines.removes.count(path))
            continue;
        const auto b = before.find(name), a = after.find(name);
        EXPECT_TRUE(b != before.end() && a != after.end() && b->second == a->second)
            << what << ": " << name << " changed without a line";
    }
    return lines;
}

// An earlier backup: a -M of the disc, and title VOBs the disc doesn't have.
void earlier_backup(const std::string &image, const std::string &out) {
    const run_result_t r = run_discvault(with({"-M"}, image, out));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string video_ts = out + "/" + TITLE + "/VIDEO_TS";
    write_file(video_ts + "/VTS_01_7.VOB", std::string(2048, 'x'));
    write_file(video_ts + "/VTS_02_9.VOB", std::string(4096, 'y'));
    fs::create_directory(video_ts + "/VTS_01_8.VOB"); // a directory is no removal
}

TEST(DryRun, EveryModeAsTheRunThenDoesIt) {
    const std::vector<std::vector<std::string>> modes = {
        {"-M"},
        {"-T", "0"},
        {"-T", "1"},
        {"-T", "2"},
        {"-F"},
        {"-t", "1"},
        {"-t", "2"},
        {"-s", "1", "-e", "2"},
        {"-t", "1", "-s", "2"},
        {"-T", "42"},
        {"-t", "42"},
        {"-M", "--checksums"},
    };
    const std::vector<const discs::disc_t *> disc_list = {
        &discs::sample_disc(), &discs::three_set_disc(), &discs::split_disc()};
    int removals = 0;
    for (const discs::disc_t *disc : disc_list) {
        for (const bool tree : {false, true}) {
            const std::string source = tree ? disc->root : disc->image;
            for (const bool earlier : {false, true}) {
                for (const std::vector<std::string> &mode : modes) {
                    std::string what = source + (earlier ? " over a backup:" : ":");
                    for (const std::string &word : mode)
                        what += " " + word;
                    const std::string out = make_temp_dir("dry");
                    if (earlier)
                        earlier_backup(disc->image, out);
                    removals += static_cast<int>(
                        expect_plan_kept(with(mode, source, out), out, what).removes.size());
                }
            }
        }
    }
    EXPECT_GT(removals, 0) << "no row removed anything";
}

// What a run cut off while it wrote beside (kill -9) leaves: "<name>.new" of a
// file the run writes is listed as a removal and goes, in a rescue (which
// writes in place) as in the other modes and for the image as for VIDEO_TS's
// files, never written through (a hard link); one of a file the mode doesn't
// write stays. A directory there refuses the run and its dry run alike,
// before the first block.
TEST(DryRun, ALeftoverTemporaryIsListedAndGoes) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::vector<std::vector<std::string>> modes = {
        {"-M"},      {"-M", "--rescue"}, {"-M", "--checksums"},  {"-T", "1"},
        {"-t", "1"}, {"--image"},        {"--image", "--rescue"}};
    for (const std::vector<std::string> &mode : modes) {
        std::string what = "leftovers:";
        for (const std::string &word : mode)
            what += " " + word;
        SCOPED_TRACE(what);
        const std::string out = make_temp_dir("dry-leftover");
        earlier_backup(disc.image, out);
        const std::string title_dir = out + "/" + TITLE;
        const std::string video_ts = title_dir + "/VIDEO_TS";
        const std::string outside = out + "/outside";
        write_file(outside, "not the program's");
        write_file(video_ts + "/VTS_01_1.VOB.new", std::string(4096, 'z'));
        fs::create_hard_link(outside, video_ts + "/VIDEO_TS.IFO.new");
        fs::create_hard_link(outside, title_dir + "/" + TITLE + ".iso.new");
        const dry_lines_t lines = expect_plan_kept(with(mode, disc.image, out), out, what);
        int listed = 0;
        for (const std::string &path : {video_ts + "/VTS_01_1.VOB", video_ts + "/VIDEO_TS.IFO",
                                        title_dir + "/" + TITLE + ".iso"}) {
            const bool written = lines.writes.count(path) != 0;
            EXPECT_EQ(lines.removes.count(path + ".new"), written ? 1u : 0u) << path;
            EXPECT_EQ(fs::exists(fs::symlink_status(path + ".new")), !written) << path;
            listed += written ? 1 : 0;
        }
        EXPECT_GE(listed, 1);
        EXPECT_EQ(read_file(outside), "not the program's");
    }
    struct refused_t {
        std::vector<std::string> mode;
        std::string temporary; // in the title directory
        std::string failed;    // the mode's last line
    };
    const std::string iso = std::string(TITLE) + ".iso.new";
    for (const refused_t &row :
         std::vector<refused_t>{{{"-M"}, "VIDEO_TS/VTS_01_1.VOB.new", "Mirror of DVD faild\n"},
                                {{"--image"}, iso, ""},
                                {{"--image", "--rescue"}, iso, ""}}) {
        std::string what = "a directory at " + row.temporary + " with";
        for (const std::string &word : row.mode)
            what += " " + word;
        const std::string out = make_temp_dir("dry-leftover");
        earlier_backup(disc.image, out);
        const std::string temporary = out + "/" + TITLE + "/" + row.temporary;
        fs::create_directory(temporary);
        expect_plan_kept(with(row.mode, disc.image, out), out, what);
        const run_result_t r = run_discvault(with(row.mode, disc.image, out));
        EXPECT_EQ(r.status, 255) << what;
        EXPECT_EQ(backup::program_lines(r.err), temporary + " is not a regular file\n" + row.failed)
            << what;
    }
}

// A map in place: each file's bytes left to read, as the map has them.
TEST(DryRun, WithAMapInPlaceTheBytesLeftToRead) {
    if (const std::string why = media::fuse_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const discs::disc_t &disc = discs::long_disc();
    const media::image_file_t vob = media::image_file(disc.image, "VTS_01_1.VOB");
    const media::fuse_image_t served({disc.image, {{vob.first_block + 700, 3}}});
    for (const std::vector<std::string> &mode : {std::vector<std::string>{"-M", "--rescue"},
                                                 {"-t", "1", "--rescue"},
                                                 {"-F", "--rescue", "--checksums"}}) {
        std::string what = "map in place:";
        for (const std::string &word : mode)
            what += " " + word;
        const std::string out = make_temp_dir("dry-map");
        const run_result_t first = run_discvault(with(mode, served.path(), out));
        ASSERT_EQ(first.status, 3) << what << "\n" << first.err;
        served.clear_reads();
        const dry_lines_t lines = expect_plan_kept(with(mode, served.path(), out), out, what, [&] {
            for (const int reads : served.reads_of(vob.first_block, vob.size_bytes / 2048))
                ASSERT_EQ(reads, 0) << what << ": the dry run read a block of the title VOB";
        });
        const std::string vob_path = out + "/" + TITLE + "/VIDEO_TS/VTS_01_1.VOB";
        EXPECT_EQ(lines.left.count(vob_path) ? lines.left.at(vob_path) : -1, 3 * 2048) << what;
    }
    // A map of another run is refused as the run refuses it.
    const std::string out = make_temp_dir("dry-map");
    ASSERT_EQ(run_discvault(with({"-M", "--rescue"}, served.path(), out)).status, 3);
    expect_plan_kept(with({"-T", "1", "--rescue"}, served.path(), out), out, "another run's map");
}

} // namespace
