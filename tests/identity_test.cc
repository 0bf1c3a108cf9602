// Which disc a title directory holds, where the usual witnesses are missing
// or say nothing: a record that names no disc, a directory holding only an
// image, a disc whose identity can't be read. Another disc under the same
// name is refused with the one line of another disc and the backup left byte
// for byte; the same disc goes ahead.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backup_tree.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "files.h"
#include "run.h"
#include "scratch.h"
#include "suite_discs.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = read_file(entry.path().string());
    return files;
}

std::string disc_id_of(const std::string &path) {
    const disc_ptr dvd = discs::open_disc(path);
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

std::string another_disc_line(const std::string &title_dir, const std::string &which) {
    return title_dir + " holds a backup of another disc (" + which +
           "); give this one another name with -n\n";
}

// A copy of image with its UDF anchor (block 256) zeroed: libdvdread finds
// no file on it, so its identity can't be read, while its volume and its
// bytes are there for --image.
std::string image_without_anchor(const std::string &image) {
    const std::string path = make_temp_dir("no-anchor") + "/disc.iso";
    std::string bytes = read_file(image);
    bytes.replace(256 * 2048, 2048, std::string(2048, '\0'));
    write_file(path, bytes);
    return path;
}

// A first -M cut off by kill -9 while it reads the title VOB: the record it
// leaves is the room it set aside, with no line.
void kill_first_run(const std::string &image, const std::string &target) {
    const std::string vob = target + "/SAME/VIDEO_TS/VTS_01_1.VOB";
    const pid_t pid =
        start_discvault({"-M", "-i", image, "-o", target, "-n", "SAME"}, target + "/../err",
                        DISCVAULT_FAULT_BIN, {"DISCVAULT_READ_HOLD=" + vob});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 6000 && !fs::exists(vob); ++i)
        usleep(10000);
    usleep(100000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(read_file(target + "/SAME/discvault.log"), "") << "a record with no line";
}

} // namespace

// Each record that names no disc counts as none: the IFOs decide, so another
// disc of the same name is refused and the disc itself goes ahead.
TEST(IdentityWithoutAHole, ARecordThatNamesNoDiscIsNoRecord) {
    const discs::disc_t &disc = discs::sample_disc();
    const discs::disc_t &other = discs::three_set_disc();
    const std::string garbage = "not a line of the record\n\x01\x02{\"disc\": 7}\n";
    struct row_t {
        const char *name;
        std::function<void(const std::string &target)> make; // the directory, from -M of disc
    };
    const row_t rows[] = {
        {"garbage",
         [&](const std::string &target) { write_file(target + "/SAME/discvault.log", garbage); }},
        {"empty",
         [](const std::string &target) { write_file(target + "/SAME/discvault.log", ""); }},
        {"more than 1 MiB of garbage after the lines",
         [](const std::string &target) {
             const std::string path = target + "/SAME/discvault.log";
             write_file(path, read_file(path) + std::string((1 << 20) + 10, 'x') + "\n");
         }},
        {"a first run killed", [&](const std::string &target) {
             fs::remove_all(target + "/SAME");
             kill_first_run(disc.image, target);
         }}};
    const std::string line_end = "VIDEO_TS/VIDEO_TS.IFO differs";
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("no-disc-line") + "/out";
        ASSERT_EQ(run_discvault({"-M", "-i", disc.image, "-o", target, "-n", "SAME"}).status, 0);
        row.make(target);
        const auto before = snapshot(target + "/SAME");
        for (const std::vector<std::string> &mode :
             std::vector<std::vector<std::string>>{{"-M"}, {"-M", "--rescue"}, {"--image"}}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-i", other.image, "-o", target, "-n", "SAME"});
            const run_result_t r = run_discvault(args);
            EXPECT_EQ(r.status, 255) << mode.back() << "\n" << r.err;
            EXPECT_EQ(r.err, another_disc_line(target + "/SAME", line_end)) << mode.back();
            EXPECT_TRUE(snapshot(target + "/SAME") == before) << mode.back();
        }
        const run_result_t same =
            run_discvault({"-M", "-i", disc.image, "-o", target, "-n", "SAME"});
        EXPECT_EQ(same.status, 0) << same.err;
    }
}

// A directory holding an image and no record is checked against the image
// in every mode: its map's disc line, else its own IFOs and volume.
TEST(IdentityWithoutAHole, ADirectoryHoldingAnImageIsCheckedAgainstIt) {
    const discs::disc_t &disc = discs::sample_disc();
    const discs::disc_t &other = discs::three_set_disc();
    const std::string id = disc_id_of(disc.image);
    struct row_t {
        const char *name;
        std::function<void(const std::string &title_dir)> make; // after --image of disc, no record
        std::string which;
    };
    const row_t rows[] = {
        {"the image alone", [](const std::string &) {}, "SAMPLE " + id},
        {"its map names the disc, the image holds nothing yet",
         [&](const std::string &title_dir) {
             fs::resize_file(title_dir + "/SAME.iso", 0);
             fs::resize_file(title_dir + "/SAME.iso", 4 << 20);
             write_file(title_dir + "/SAME.iso.map", "# Mapfile. Created by discvault\n"
                                                     "# disc: SAMPLE " +
                                                         id + "\n# run: --image\n");
         },
         "SAMPLE " + id},
        {"an image whose identity can't be read",
         [&](const std::string &title_dir) {
             fs::copy_file(image_without_anchor(disc.image), title_dir + "/SAME.iso",
                           fs::copy_options::overwrite_existing);
         },
         "SAME.iso differs"}};
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("image-only") + "/out";
        const std::string title_dir = target + "/SAME";
        ASSERT_EQ(run_discvault({"--image", "-i", disc.image, "-o", target, "-n", "SAME"}).status,
                  0);
        fs::remove(title_dir + "/discvault.log");
        row.make(title_dir);
        const auto before = snapshot(title_dir);
        for (const std::vector<std::string> &mode : std::vector<std::vector<std::string>>{
                 {"--image"}, {"--image", "--rescue"}, {"-M"}, {"-t", "1"}}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-i", other.image, "-o", target, "-n", "SAME"});
            const run_result_t r = run_discvault(args);
            EXPECT_EQ(r.status, 255) << mode.back() << "\n" << r.err;
            EXPECT_EQ(r.err, another_disc_line(title_dir, row.which)) << mode.back();
            EXPECT_TRUE(snapshot(title_dir) == before) << mode.back();
        }
    }
    // The disc itself goes ahead over its own image.
    const std::string target = make_temp_dir("image-only") + "/out";
    ASSERT_EQ(run_discvault({"--image", "-i", disc.image, "-o", target, "-n", "SAME"}).status, 0);
    fs::remove(target + "/SAME/discvault.log");
    for (const std::vector<std::string> &mode :
         std::vector<std::vector<std::string>>{{"--image"}, {"-M"}}) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-i", disc.image, "-o", target, "-n", "SAME"});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 0) << mode[0] << "\n" << r.err;
    }
}

// A disc whose identity can't be read goes into an empty directory, never
// into one holding another disc's backup.
TEST(IdentityWithoutAHole, ADiscWithoutAnIdentityNeverGoesOverAnotherBackup) {
    const discs::disc_t &disc = discs::sample_disc();
    const std::string unknown = image_without_anchor(discs::three_set_disc().image);
    const std::string id = disc_id_of(disc.image);
    struct row_t {
        const char *name;
        std::vector<std::string> first; // the backup of disc there
        std::function<void(const std::string &title_dir)> then;
        std::string which;
    };
    const row_t rows[] = {
        {"an image and its record", {"--image"}, [](const std::string &) {}, "SAMPLE " + id},
        {"an image alone",
         {"--image"},
         [](const std::string &title_dir) { fs::remove(title_dir + "/discvault.log"); },
         "SAMPLE " + id},
        {"a VIDEO_TS alone",
         {"-M"},
         [](const std::string &title_dir) { fs::remove(title_dir + "/discvault.log"); },
         "VIDEO_TS/VIDEO_TS.IFO differs"}};
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = make_temp_dir("unknown-id") + "/out";
        const std::string title_dir = target + "/SAME";
        std::vector<std::string> first = row.first;
        first.insert(first.end(), {"-i", disc.image, "-o", target, "-n", "SAME"});
        ASSERT_EQ(run_discvault(first).status, 0);
        row.then(title_dir);
        const auto before = snapshot(title_dir);
        const run_result_t r =
            run_discvault({"--image", "-i", unknown, "-o", target, "-n", "SAME"});
        EXPECT_EQ(r.status, 255) << r.err;
        // The library says first what it can't find on the disc.
        EXPECT_EQ(backup::program_lines(r.err), another_disc_line(title_dir, row.which));
        EXPECT_TRUE(snapshot(title_dir) == before);
    }
    const std::string target = make_temp_dir("unknown-id") + "/out";
    const run_result_t fresh = run_discvault({"--image", "-i", unknown, "-o", target, "-n", "X"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(read_file(target + "/X/X.iso"), read_file(unknown));
    // Its own image, of the same volume, is no other backup.
    const run_result_t again = run_discvault({"--image", "-i", unknown, "-o", target, "-n", "X"});
    EXPECT_EQ(again.status, 0) << again.err;
}
