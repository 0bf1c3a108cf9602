// A backup that ends with status 0 holds everything it was asked for. Every
// mode runs on every authored disc of the suite, as an image and as a tree;
// whenever the status is 0, what was written is compared with the disc: whole
// files for -M, -T and -F, and for -t and a chapter range the blocks that
// title_blocks works out from the IFO bytes. These discs are all sound, so a
// failure is reported too.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "backup_tree.h"
#include "disc_builder.h"
#include "run.h"
#include "suite_discs.h"
#include "title_blocks.h"

namespace {

struct mode_run_t {
    std::vector<std::string> mode;
    std::function<void(const std::string &video_ts, const std::string &what)> check;
};

std::string words(const std::vector<std::string> &mode) {
    std::string text;
    for (const auto &word : mode)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The title set whose IFO a main-feature backup wrote, 0 when none or several.
int written_title_set(const std::string &video_ts) {
    int title_set = 0;
    for (const auto &name : list_files(video_ts)) {
        if (name.size() == 12 && name.starts_with("VTS_") && name.ends_with("_0.IFO")) {
            if (title_set != 0)
                return 0;
            title_set = std::stoi(name.substr(4, 2));
        }
    }
    return title_set;
}

std::vector<mode_run_t> mode_runs(const std::string &root) {
    const std::string disc_video_ts = root + "/VIDEO_TS";
    std::vector<mode_run_t> runs;
    runs.push_back({{"-M"}, [=](const std::string &video_ts, const std::string &) {
                        backup::expect_exact_copy(disc_video_ts, video_ts,
                                                  backup::mirror_files(disc_video_ts));
                    }});
    for (int n = 0; n <= backup::title_set_count(disc_video_ts); ++n)
        runs.push_back(
            {{"-T", std::to_string(n)}, [=](const std::string &video_ts, const std::string &) {
                 backup::expect_exact_copy(disc_video_ts, video_ts,
                                           backup::title_set_files(disc_video_ts, n));
             }});
    runs.push_back({{"-F"}, [=](const std::string &video_ts, const std::string &) {
                        const int n = written_title_set(video_ts);
                        ASSERT_GE(n, 1) << "no single title set written";
                        backup::expect_exact_copy(disc_video_ts, video_ts,
                                                  backup::title_set_files(disc_video_ts, n));
                    }});

    // Chapters start to end of title number title (from 1).
    const auto titles = title_blocks::vmg_titles(root);
    auto chapters = [=](int title, int start, int end) {
        return [=](const std::string &video_ts, const std::string &what) {
            const title_blocks::vmg_title_t &t = titles.at(static_cast<std::size_t>(title - 1));
            const auto cells = title_blocks::range_cells(title_blocks::tables_of(root, t.title_set),
                                                         t.vts_title, start, end);
            title_blocks::expect_backup(
                video_ts,
                title_blocks::expected_files(root, t.title_set,
                                             title_blocks::sorted_and_trimmed(cells)),
                what);
        };
    };
    std::size_t most = 0; // the title with the most chapters, the first of equals
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const int title = static_cast<int>(i) + 1;
        runs.push_back({{"-t", std::to_string(title)}, chapters(title, 1, titles[i].chapters)});
        if (titles[i].chapters > titles[most].chapters)
            most = i;
    }
    if (!titles.empty()) {
        // The second chapter alone, or the only one.
        const int title = static_cast<int>(most) + 1;
        const int chapter = std::min(2, titles[most].chapters);
        runs.push_back({{"-t", std::to_string(title), "-s", std::to_string(chapter), "-e",
                         std::to_string(chapter)},
                        chapters(title, chapter, chapter)});
    }
    return runs;
}

class SuccessMeansComplete : public testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(SuccessMeansComplete, EveryModeThatSucceedsWroteAllOfIt) {
    const discs::suite_disc_t &entry = discs::suite_discs()[std::get<0>(GetParam())];
    const bool image = std::get<1>(GetParam());
    const discs::disc_t &disc = entry.disc();
    const std::vector<mode_run_t> runs = mode_runs(disc.root);
    ASSERT_GE(runs.size(), 5u);
    for (const mode_run_t &run : runs) {
        const std::string what = words(run.mode);
        SCOPED_TRACE(what);
        const std::string target = make_temp_dir("complete");
        std::vector<std::string> args = run.mode;
        if (image)
            args.insert(args.end(), {"-i", disc.image});
        else
            args.insert(args.end(), {"-i", disc.root, "-n", "TREE"});
        args.insert(args.end(), {"-o", target});
        const run_result_t r = run_discvault(args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status == 0)
            run.check(target + "/" + (image ? entry.label : "TREE") + "/VIDEO_TS", what);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Discs, SuccessMeansComplete,
    testing::Combine(testing::Range<std::size_t>(0, discs::suite_discs().size()), testing::Bool()),
    [](const testing::TestParamInfo<SuccessMeansComplete::ParamType> &param_info) {
        return discs::suite_discs()[std::get<0>(param_info.param)].name +
               (std::get<1>(param_info.param) ? "_image" : "_tree");
    });

} // namespace
