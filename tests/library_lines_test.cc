// What of libdvdread's own lines reaches the user: each distinct line once,
// its harmless self-checks and the directory tree's device search only from
// -v 1, its other errors always, nothing on standard output.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "run.h"
#include "title_blocks.h"

namespace {

const std::string DEVICE_LINE = "libdvdread: Couldn't find device name.";

// The lines that start with libdvdread's prefix, in order (a line of the
// library may run on over several, unprefixed).
std::vector<std::string> library_lines(const std::string &err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("libdvdread: "))
            lines.push_back(line);
    return lines;
}

// The sample disc with a reserved field of the video manager's and the
// title set's IFO set: ifo_read.c logs a zero check for each whenever it
// parses the file, and a title backup parses VIDEO_TS.IFO three times.
std::string self_check_tree() {
    const std::string root = discs::copy_tree(discs::sample_disc());
    discs::patch_bytes(root, "VIDEO_TS.IFO", 16, {0xc5}); // vmgi_mat->zero_1
    discs::patch_bytes(root, "VTS_01_0.IFO", 16, {0xc5}); // vtsi_mat->zero_1
    return root;
}

TEST(LibraryLines, SelfChecksOnlyFromVerbosityOneAndEachOnce) {
    const std::string root = self_check_tree();
    const std::string image = discs::make_image(root, "SAMPLE");
    for (const bool tree : {false, true}) {
        for (const char *mode : {"-M", "-t"}) {
            SCOPED_TRACE(std::string(tree ? "tree " : "image ") + mode);
            const auto run = [&](const char *verbosity) {
                std::vector<std::string> args = {mode};
                if (mode == std::string("-t"))
                    args.push_back("1");
                args.insert(args.end(), {"-v", verbosity, "-i", tree ? root : image, "-n", "SAMPLE",
                                         "-o", make_temp_dir("library")});
                return run_discvault(args);
            };
            const run_result_t quiet = run("0");
            EXPECT_EQ(quiet.status, 0) << quiet.err;
            EXPECT_EQ(quiet.err, "");
            EXPECT_EQ(quiet.out, "");

            const run_result_t loud = run("1");
            EXPECT_EQ(loud.status, 0) << loud.err;
            EXPECT_EQ(loud.out, "");
            const std::vector<std::string> lines = library_lines(loud.err);
            const std::set<std::string> distinct(lines.begin(), lines.end());
            EXPECT_EQ(distinct.size(), lines.size()) << loud.err;
            // -M reads the title set's IFO without parsing it.
            std::vector<std::string> fields = {"vmgi_mat->zero_1 : 0xc5"};
            if (mode == std::string("-t"))
                fields.push_back("vtsi_mat->zero_1 : 0xc5");
            for (const std::string &field : fields) {
                const auto names_field = [&](const std::string &line) {
                    return line.starts_with("libdvdread: Zero check failed in ") &&
                           line.find(field) != std::string::npos;
                };
                EXPECT_EQ(std::count_if(lines.begin(), lines.end(), names_field), 1) << field;
            }
            EXPECT_EQ(distinct.count(DEVICE_LINE), tree ? 1u : 0u) << loud.err;
        }
    }
}

// One title-set IFO's program chain table claiming three chains where it
// holds one: libdvdread's error about the chains it can't read is no
// self-check, and shows at -v 0, once although each parse of the IFO says it.
TEST(LibraryLines, RealErrorsShowAtEveryVerbosity) {
    const std::string root = discs::copy_tree(discs::sample_disc());
    const std::string ifo = read_file(root + "/VIDEO_TS/VTS_01_0.IFO");
    const std::uint32_t pgcit_sector = title_blocks::be(ifo, 0xcc, 4);
    discs::patch_be16(root, "VTS_01_0.IFO", pgcit_sector * title_blocks::BLOCK, 3);
    const run_result_t r =
        run_discvault({"-t", "1", "-i", root, "-n", "SAMPLE", "-o", make_temp_dir("library")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "libdvdread: Unable to read invalid PCG\n");
    EXPECT_EQ(r.out, "");
}

} // namespace
