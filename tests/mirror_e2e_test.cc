// Whole-file backups (-M, -T X, -F) of authored discs, read as an image and
// as a tree: every file written is the disc's file, byte for byte, and
// nothing else is written.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backup_tree.h"
#include "copy_discs.h"
#include "disc_builder.h"
#include "run.h"

namespace {

struct disc_case_t {
    const char *name;
    std::function<const discs::disc_t &()> disc;
    const char *label;  // the image's volume label, the title name of an image backup
    int main_title_set; // what -F is expected to copy
};

const std::vector<disc_case_t> &disc_cases() {
    static const std::vector<disc_case_t> cases = {
        {"sample", discs::sample_disc, "SAMPLE", 1},
        {"three_sets", discs::three_set_disc, "THREESETS", 2},
        {"no_menus", discs::menuless_disc, "NOMENUS", 1},
        {"split_title_vob", discs::split_disc, "SPLIT", 1},
    };
    return cases;
}

struct source_t {
    std::string video_ts;         // the disc's files, to compare with
    std::vector<std::string> how; // -i and, for a tree, -n
    std::string title;            // the directory the backup lands in
};

class CopyMirrorDisc : public testing::TestWithParam<std::tuple<std::size_t, bool>> {
  protected:
    void SetUp() override {
        const auto &c = disc_cases()[std::get<0>(GetParam())];
        const discs::disc_t &disc = c.disc();
        main_title_set_ = c.main_title_set;
        source_.video_ts = disc.video_ts();
        if (std::get<1>(GetParam())) {
            source_.how = {"-i", disc.image};
            source_.title = c.label;
        } else {
            source_.how = {"-i", disc.root, "-n", "TREE"};
            source_.title = "TREE";
        }
    }

    // Runs the mode into a fresh target; returns its VIDEO_TS.
    std::string backup(std::vector<std::string> mode, run_result_t &result,
                       const std::string &target = "") {
        const std::string dir = target.empty() ? make_temp_dir("mirror") : target;
        mode.insert(mode.end(), source_.how.begin(), source_.how.end());
        mode.insert(mode.end(), {"-o", dir});
        result = run_discvault(mode);
        return dir + "/" + source_.title + "/VIDEO_TS";
    }

    source_t source_;
    int main_title_set_ = 0;
};

TEST_P(CopyMirrorDisc, MirrorHoldsExactlyTheDiscsFilesAndARerunRewritesThem) {
    run_result_t r;
    const std::string target = make_temp_dir("mirror");
    const std::string video_ts = backup({"-M"}, r, target);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backup::program_lines(r.err), "");
    EXPECT_EQ(r.out, "");
    const auto names = backup::mirror_files(source_.video_ts);
    EXPECT_EQ(list_files(video_ts), list_files(source_.video_ts));
    backup::expect_exact_copy(source_.video_ts, video_ts, names);

    // Every old file made longer than the disc's: the rerun must empty it.
    for (const auto &name : names) {
        std::ofstream(video_ts + "/" + name, std::ios::app) << "left over from an earlier run";
    }
    backup({"-M"}, r, target);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backup::program_lines(r.err), backup::overwrite_lines(video_ts, names));
    backup::expect_exact_copy(source_.video_ts, video_ts, names);
}

TEST_P(CopyMirrorDisc, EachTitleSetAloneWritesOnlyItsFiles) {
    const int n = backup::title_set_count(source_.video_ts);
    for (int title_set = 0; title_set <= n; ++title_set) {
        SCOPED_TRACE("-T " + std::to_string(title_set));
        run_result_t r;
        const std::string video_ts = backup({"-T", std::to_string(title_set)}, r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(backup::program_lines(r.err), "");
        backup::expect_exact_copy(source_.video_ts, video_ts,
                                  backup::title_set_files(source_.video_ts, title_set));
    }
}

TEST_P(CopyMirrorDisc, MainFeatureWritesOnlyTheMainTitleSet) {
    run_result_t r;
    const std::string video_ts = backup({"-F"}, r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backup::program_lines(r.err), "");
    backup::expect_exact_copy(source_.video_ts, video_ts,
                              backup::title_set_files(source_.video_ts, main_title_set_));
}

INSTANTIATE_TEST_SUITE_P(Discs, CopyMirrorDisc,
                         testing::Combine(testing::Range<std::size_t>(0, 4), testing::Bool()),
                         [](const testing::TestParamInfo<CopyMirrorDisc::ParamType> &param_info) {
                             return std::string(disc_cases()[std::get<0>(param_info.param)].name) +
                                    (std::get<1>(param_info.param) ? "_image" : "_tree");
                         });

} // namespace
