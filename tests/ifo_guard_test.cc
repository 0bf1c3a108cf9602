// IFOs that crash libdvdread's own parser (the inputs kept in
// fuzz/libdvdread_crashes/), put into the sample disc as its VIDEO_TS.IFO/.BUP
// or VTS_01_0.IFO/.BUP: every mode, on the image and on the tree, ends with an
// exit status and no signal, writes the crash line and then exactly what it
// writes when that IFO can't be parsed at all, and reports success only with
// every file it wrote whole. A UDF file system that crashes libdvdread's
// file look-up, put over the image's own, ends every mode as a disc that
// can't be opened. The guard's promises to the process that calls
// it are checked in that process.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <dvdread/dvd_udf.h>

#include "disc/ifo_guard.h"
#include "disc/ifo_open.h"
#include "disc_builder.h"
#include "dvd_open.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

struct crash_input_t {
    std::string name; // "vmg_ifo/double_free_in_tt_srpt"
    std::string ifo;  // the IFO that can't be read: "VIDEO_TS" or "VTS_01_0"
    bool udf;         // the bytes go over the UDF blocks, else into ifo's .IFO and .BUP
    std::string bytes;

    std::string crash_line() const {
        return udf ? "libdvdread crashed while reading the disc's file system; it counts as "
                     "unreadable\n"
                   : "libdvdread crashed while reading " + ifo + ".IFO; it counts as unreadable\n";
    }
};

std::vector<crash_input_t> crash_inputs() {
    std::vector<crash_input_t> inputs;
    const struct {
        std::string target;
        std::string ifo;
        bool udf;
    } targets[] = {
        {"vmg_ifo", "VIDEO_TS", false}, {"vts_ifo", "VTS_01_0", false}, {"udf", "VIDEO_TS", true}};
    for (const auto &[target, ifo, udf] : targets) {
        const fs::path dir = fs::path(DISCVAULT_SOURCE_DIR) / "fuzz/libdvdread_crashes" / target;
        std::vector<fs::path> files;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files)
            inputs.push_back(
                {target + "/" + f.filename().string(), ifo, udf, read_file(f.string())});
    }
    return inputs;
}

// bytes cut or zero-padded to length, as the fuzz targets put them in.
std::string fitted(const std::string &bytes, std::size_t length) {
    std::string out = bytes.substr(0, length);
    out.resize(length, '\0');
    return out;
}

void write_at(const std::string &path, std::uint64_t offset, const std::string &bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f)
        throw std::runtime_error("cannot write into " + path);
}

// A copy of the sample disc, tree or image, in which one IFO and its BUP can
// be overwritten in place: on the image, over the files' own blocks.
class damageable_disc_t {
  public:
    damageable_disc_t(const std::string &ifo, bool as_image) : as_image_(as_image) {
        const discs::disc_t &sample = discs::sample_disc();
        root_ = discs::copy_tree(sample);
        if (as_image_) {
            image_ = fs::path(root_).parent_path().string() + "/disc.iso";
            fs::copy_file(sample.image, image_);
        }
        const disc_ptr dvd = discs::open_disc(sample.image);
        if (!dvd)
            throw std::runtime_error("libdvdread cannot open the sample image");
        for (const char *suffix : {".IFO", ".BUP"}) {
            file_t f{ifo + suffix, 0, 0};
            std::uint32_t length_bytes = 0;
            const std::string udf_name = "/VIDEO_TS/" + f.name;
            f.block = UDFFindFile(dvd->reader.get(), udf_name.c_str(), &length_bytes);
            f.length_bytes = length_bytes;
            if (f.block == 0 || f.length_bytes == 0)
                throw std::runtime_error("no " + f.name + " on the sample image");
            files_.push_back(f);
        }
        if (as_image_)
            find_udf_blocks();
    }

    // The IFO and BUP become bytes, fitted to each file's length.
    void put(const std::string &bytes) const {
        for (const file_t &f : files_) {
            const std::string fitted_bytes = fitted(bytes, f.length_bytes);
            write_at(video_ts() + "/" + f.name, 0, fitted_bytes);
            if (as_image_)
                write_at(image_, std::uint64_t{f.block} * 2048, fitted_bytes);
        }
    }

    // The UDF blocks of the image become bytes, 2048 a block in their order on
    // the image (as the UDF fuzz target lays them), or what they were.
    void put_udf(const std::string &bytes) const {
        for (std::size_t i = 0; i < udf_blocks_.size(); ++i)
            write_at(image_, udf_blocks_[i] * 2048,
                     fitted(i * 2048 < bytes.size() ? bytes.substr(i * 2048) : "", 2048));
    }
    void restore_udf() const { put_udf(udf_bytes_); }

    // What -i names.
    std::string path() const { return as_image_ ? image_ : root_; }
    // The tree whose files the backup must hold, the damaged ones included.
    std::string video_ts() const { return root_ + "/VIDEO_TS"; }

  private:
    struct file_t {
        std::string name;
        std::uint32_t block; // of the image
        std::uint32_t length_bytes;
    };
    // Every block before the first file's that begins with a valid UDF
    // descriptor tag: a known identifier, and a checksum byte that sums the
    // tag's other fifteen bytes.
    void find_udf_blocks() {
        const std::string image = read_file(image_);
        std::uint64_t first_file_block = UINT64_MAX;
        for (const file_t &f : files_)
            first_file_block = std::min<std::uint64_t>(first_file_block, f.block);
        for (std::uint64_t b = 0; b < first_file_block && (b + 1) * 2048 <= image.size(); ++b) {
            const auto *tag = reinterpret_cast<const std::uint8_t *>(image.data() + b * 2048);
            const unsigned id = tag[0] | unsigned{tag[1]} << 8;
            unsigned sum = 0;
            for (int i = 0; i < 16; ++i)
                sum += i == 4 ? 0 : tag[i];
            if (((id >= 1 && id <= 9) || (id >= 256 && id <= 266)) && (sum & 0xFF) == tag[4]) {
                udf_blocks_.push_back(b);
                udf_bytes_ += image.substr(b * 2048, 2048);
            }
        }
    }

    bool as_image_;
    std::string root_;
    std::string image_;
    std::vector<file_t> files_;
    std::vector<std::uint64_t> udf_blocks_;
    std::string udf_bytes_; // the blocks as authored
};

// Standard error without the library's own lines, which tell how far its
// parser got and so differ between two damaged IFOs.
std::string own_lines(const std::string &err) {
    std::istringstream in(err);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("libdvdread: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

struct mode_row_t {
    const char *name;
    std::vector<std::string> args_for_vmg; // the mode when the video manager is damaged
    std::vector<std::string> args_for_vts; // ... when title set 1 is
    bool parses_vts;                       // does the mode parse VTS_01_0.IFO at all
};

const mode_row_t MODES[] = {
    {"info", {"-I"}, {"-I"}, false},
    {"info_json", {"-I", "--json"}, {"-I", "--json"}, true},
    {"mirror", {"-M"}, {"-M"}, false},
    {"title_set", {"-T", "0"}, {"-T", "1"}, false},
    {"main_feature", {"-F"}, {"-F"}, false},
    {"title", {"-t", "1"}, {"-t", "1"}, true},
    {"chapters", {"-t", "1", "-s", "2", "-e", "3"}, {"-t", "1", "-s", "2", "-e", "3"}, true},
};

struct crash_case_t {
    crash_input_t input;
    bool as_image;
};

void PrintTo(const crash_case_t &c, std::ostream *os) {
    *os << c.input.name << (c.as_image ? " image" : " tree");
}

class CrashingIfo : public testing::TestWithParam<crash_case_t> {};

TEST_P(CrashingIfo, EveryModeEndsAsForAnUnparseableIfo) {
    const crash_case_t &c = GetParam();
    const bool vmg = c.input.ifo == "VIDEO_TS";
    const damageable_disc_t disc(c.input.ifo, c.as_image);
    const std::string dir = make_temp_dir("ifo_guard");

    for (const mode_row_t &m : MODES) {
        SCOPED_TRACE(m.name);
        std::vector<std::string> args = vmg ? m.args_for_vmg : m.args_for_vts;
        args.insert(args.end(), {"-i", disc.path(), "-o", dir, "-n", "NAMED"});
        const std::string backup = dir + "/NAMED/VIDEO_TS";

        if (c.input.udf) {
            // A file system that can't be read is a disc that can't be opened.
            disc.put_udf(c.input.bytes);
            const run_result_t crashed = run_discvault(args);
            disc.restore_udf();
            EXPECT_EQ(crashed.status, 255) << crashed.err;
            EXPECT_EQ(own_lines(crashed.err), c.input.crash_line());
            EXPECT_EQ(crashed.out, "");
            EXPECT_FALSE(fs::exists(dir + "/NAMED"));
            continue;
        }
        // The same paths both times, so that every line can be compared.
        disc.put(std::string(1, '\0'));
        fs::remove_all(dir + "/NAMED");
        const run_result_t refused = run_discvault(args);
        const std::vector<std::string> refused_files = list_files(backup);

        disc.put(c.input.bytes);
        fs::remove_all(dir + "/NAMED");
        const run_result_t crashed = run_discvault(args);

        EXPECT_TRUE(crashed.status <= 128 || crashed.status == 255) << "a signal: " << crashed.err;
        EXPECT_EQ(crashed.status, refused.status) << crashed.err;
        const bool parsed = vmg || m.parses_vts;
        EXPECT_EQ(own_lines(crashed.err),
                  (parsed ? c.input.crash_line() : "") + own_lines(refused.err));
        EXPECT_EQ(crashed.out, refused.out);
        EXPECT_EQ(list_files(backup), refused_files);
        if (crashed.status == 0) {
            for (const std::string &name : list_files(backup))
                EXPECT_TRUE(same_file(backup + "/" + name, disc.video_ts() + "/" + name)) << name;
        }
    }
}

std::vector<crash_case_t> crash_cases() {
    std::vector<crash_case_t> cases;
    for (const crash_input_t &input : crash_inputs())
        for (const bool as_image : {true, false})
            if (as_image || !input.udf) // a tree has no UDF file system
                cases.push_back({input, as_image});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, CrashingIfo, testing::ValuesIn(crash_cases()),
                         [](const testing::TestParamInfo<crash_case_t> &row) {
                             std::string name =
                                 row.param.input.name + (row.param.as_image ? "_image" : "_tree");
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

std::string find_valgrind() {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/valgrind").c_str(), X_OK) == 0)
            return dir + "/valgrind";
    return "";
}

// Under memcheck the child's double free or wild write is an error that it
// reports and steps over, so the child must end with --error-exitcode's
// status to count as crashed; the parent must stay clean and release all.
class CrashingIfoUnderValgrind : public testing::TestWithParam<crash_input_t> {};

TEST_P(CrashingIfoUnderValgrind, ParentIsCleanAndReleasesEverything) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build";
#endif
    const std::string valgrind = find_valgrind();
    if (valgrind.empty())
        GTEST_SKIP() << "valgrind is not installed";
    const crash_input_t &input = GetParam();
    const damageable_disc_t disc(input.ifo, true);
    if (input.udf)
        disc.put_udf(input.bytes);
    else
        disc.put(input.bytes);
    const std::string dir = make_temp_dir("ifo_guard_valgrind");
    const std::string log = dir + "/valgrind.log";
    std::vector<std::string> args = {"--leak-check=full", "--error-exitcode=1",
                                     "--child-silent-after-fork=yes", "--log-file=" + log,
                                     DISCVAULT_BIN};
    if (input.ifo == "VIDEO_TS")
        args.insert(args.end(), {"-I", "-i", disc.path()});
    else
        args.insert(args.end(), {"-t", "1", "-i", disc.path(), "-o", dir, "-n", "NAMED"});

    const run_result_t r = run_discvault(args, valgrind);
    const std::string report = read_file(log);
    EXPECT_EQ(r.status, 255) << r.err << report;
    EXPECT_NE(r.err.find(input.crash_line()), std::string::npos) << r.err;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
    EXPECT_NE(report.find("All heap blocks were freed"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, CrashingIfoUnderValgrind, testing::ValuesIn(crash_inputs()),
                         [](const testing::TestParamInfo<crash_input_t> &row) {
                             std::string name = row.param.name;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

// The descriptor of the image that libdvdread opened.
int image_fd(const std::string &image) {
    for (const fs::directory_entry &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(e.path(), error) == fs::canonical(image))
            return std::stoi(e.path().filename().string());
    }
    return -1;
}

// What the guard writes on standard error while f runs.
template <typename F> std::string stderr_of(F f) {
    std::fflush(stderr);
    const std::string path = make_temp_dir("stderr") + "/err";
    const int saved = dup(STDERR_FILENO);
    const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, STDERR_FILENO);
    close(to);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return read_file(path);
}

const crash_input_t &vmg_crash() {
    static const crash_input_t input = crash_inputs().front();
    return input;
}

TEST(IfoGuard, CrashedIfoLeavesTheCallersFilePositionsAndIsJudgedOnce) {
    const damageable_disc_t disc(vmg_crash().ifo, true);
    disc.put(vmg_crash().bytes);
    const disc_ptr dvd = discs::open_disc(disc.path());
    ASSERT_TRUE(dvd);
    const int fd = image_fd(disc.path());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 12345, SEEK_SET), 12345);

    const std::string err = stderr_of([&] {
        EXPECT_EQ(DVDOpenIfo(dvd.get(), 0), nullptr);
        EXPECT_EQ(DVDOpenIfo(dvd.get(), 0), nullptr);
    });
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 12345);
    EXPECT_EQ(err, "libdvdread crashed while reading VIDEO_TS.IFO; it counts as unreadable\n");
}

TEST(IfoGuard, ChildFlushesNoneOfTheCallersBufferedOutput) {
    const disc_ptr dvd = discs::open_disc(discs::sample_disc().image);
    ASSERT_TRUE(dvd);
    std::fflush(stdout);
    const std::string path = make_temp_dir("stdout") + "/out";
    const int saved = dup(STDOUT_FILENO);
    const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, STDOUT_FILENO);
    close(to);
    std::fputs("buffered before the guard ran", stdout);
    const ifo_ptr vmg(DVDOpenIfo(dvd.get(), 0));
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(vmg);
    EXPECT_EQ(read_file(path), "buffered before the guard ran");
}

// The verdict stands for the disc's life, even when the IFO changes under
// it; another disc opened on the same path starts with none.
TEST(IfoGuard, VerdictHoldsForTheDisc) {
    const damageable_disc_t disc(vmg_crash().ifo, true);
    disc.put(vmg_crash().bytes);
    const disc_ptr dvd = discs::open_disc(disc.path());
    ASSERT_TRUE(dvd);
    (void)stderr_of([&] { EXPECT_EQ(DVDOpenIfo(dvd.get(), 0), nullptr); });
    disc.put(read_file(discs::sample_disc().video_ts() + "/VIDEO_TS.IFO"));
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(DVDOpenIfo(dvd.get(), 0), nullptr); }), "");
    const disc_ptr again = discs::open_disc(disc.path());
    ASSERT_TRUE(again);
    EXPECT_TRUE(ifo_ptr(DVDOpenIfo(again.get(), 0)));
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(DVDOpenIfo(dvd.get(), 0), nullptr); }), "");
}

// Judged all at once ahead, the disc's IFOs open as they do judged one by
// one: the same handles or nulls, the same lines, a crash named once.
TEST(IfoGuard, WholeDiscJudgedInOneChildAsOneByOne) {
    const std::vector<crash_input_t> inputs = crash_inputs();
    const auto vts = std::find_if(inputs.begin(), inputs.end(), [](const crash_input_t &i) {
        return i.ifo == "VTS_01_0" && !i.udf;
    });
    ASSERT_NE(vts, inputs.end());
    const crash_input_t &vts_crash = *vts;
    const struct {
        const char *name;
        std::string ifo, bytes;
    } cases[] = {
        {"video manager crashes", vmg_crash().ifo, vmg_crash().bytes},
        {"title set crashes", vts_crash.ifo, vts_crash.bytes},
        {"title set refused", "VTS_01_0", std::string(1, '\0')},
        {"nothing wrong", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const damageable_disc_t disc(c.ifo.empty() ? "VTS_01_0" : c.ifo, true);
        if (!c.ifo.empty())
            disc.put(c.bytes);
        std::string opened[2];
        for (const bool ahead : {false, true}) {
            const disc_ptr dvd = discs::open_disc(disc.path());
            ASSERT_TRUE(dvd);
            opened[ahead] = stderr_of([&] {
                if (ahead)
                    DVDJudgeDiscIfos(dvd.get());
                for (int round = 0; round < 2; round++)
                    for (int n = 0; n <= 1; n++) {
                        const ifo_ptr ifo(DVDOpenIfo(dvd.get(), n));
                        std::fprintf(stderr, "IFO %d: %s\n", n, ifo ? "parsed" : "none");
                    }
            });
        }
        EXPECT_EQ(opened[true], opened[false]);
    }

    // The title set's verdict came from the one child: it stands when the IFO
    // is mended before it is opened.
    const damageable_disc_t disc(vts_crash.ifo, true);
    disc.put(vts_crash.bytes);
    const disc_ptr dvd = discs::open_disc(disc.path());
    ASSERT_TRUE(dvd);
    DVDJudgeDiscIfos(dvd.get());
    disc.put(read_file(discs::sample_disc().video_ts() + "/VTS_01_0.IFO"));
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(DVDOpenIfo(dvd.get(), 1), nullptr); }),
              vts_crash.crash_line());
    EXPECT_TRUE(ifo_ptr(DVDOpenIfo(dvd.get(), 0)));
}

} // namespace
