/*
 * Works out from a disc's own VIDEO_TS which files a backup should hold, and compares a target
 * directory with them. Title sets are counted first, the names of each set are built in copy
 * order, and the whole disc is those lists joined. The remaining functions deal with the program's
 * messages: one builds the lines expected for existing targets, the other filters what was
 * printed.
 */
#include "backup_tree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "run.h"

namespace backup {

namespace {

bool exists(const std::string &video_ts, const std::string &name) {
    return std::filesystem::is_regular_file(video_ts + "/" + name);
}

std::string vts(int title_set, int part, const char *suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", title_set, part, suffix);
    return name;
}

} // namespace

int title_set_count(const std::string &video_ts) {
    int n = 0;
    // Counting stops at the first gap: with sets 1, 2 and 4 the result is 2. The limit is 99
    // because the name has two digits for the set.
    while (n < 99 && exists(video_ts, vts(n + 1, 0, "IFO")))
        ++n;
    return n;
}

std::vector<std::string> title_set_files(const std::string &video_ts, int title_set) {
    std::vector<std::string> names;
    if (title_set == 0) {
        // The IFO and BUP are listed without a look at the disc, so a missing one shows up as a
        // failure later; only VOBs are optional.
        names = {"VIDEO_TS.IFO", "VIDEO_TS.BUP"};
        if (exists(video_ts, "VIDEO_TS.VOB"))
            names.push_back("VIDEO_TS.VOB");
        return names;
    }
    names = {vts(title_set, 0, "IFO"), vts(title_set, 0, "BUP")};
    if (exists(video_ts, vts(title_set, 0, "VOB")))
        names.push_back(vts(title_set, 0, "VOB"));
    // Parts have one digit, 1 to 9, and end at the first one missing.
    for (int part = 1; part <= 9 && exists(video_ts, vts(title_set, part, "VOB")); ++part)
        names.push_back(vts(title_set, part, "VOB"));
    return names;
}

std::vector<std::string> mirror_files(const std::string &video_ts) {
    std::vector<std::string> names;
    const int n = title_set_count(video_ts);
    for (int title_set = 0; title_set <= n; ++title_set) {
        const auto files = title_set_files(video_ts, title_set);
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

std::string overwrite_lines(const std::string &target_video_ts,
                            const std::vector<std::string> &names) {
    std::string lines;
    for (const auto &name : names) {
        const std::string path = target_video_ts + "/" + name;
        // Takes the last three characters, so a name needs at least that many.
        const std::string ext = name.substr(name.size() - 3);
        const bool menu = name == "VIDEO_TS.VOB" || name.ends_with("_0.VOB");
        const char *kind = ext == "IFO" ? "IFO" : ext == "BUP" ? "BUP" : menu ? "Menu" : "Title";
        lines +=
            std::string("The ") + kind + " file " + path + " exists will try to over write it.\n";
    }
    return lines;
}

std::string program_lines(const std::string &err) {
    std::istringstream in(err);
    std::string kept, line;
    // Puts back the newline that getline removes, which also gives one to a last line that had
    // none.
    while (std::getline(in, line))
        if (!line.starts_with("libdvdread: "))
            kept += line + "\n";
    return kept;
}

void expect_exact_copy(const std::string &disc_video_ts, const std::string &target_video_ts,
                       std::vector<std::string> names) {
    // The names arrive in copy order but are compared with a directory listing, so the caller's
    // order doesn't matter.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_files(target_video_ts), names) << "files in " << target_video_ts;
    for (const auto &name : names)
        EXPECT_TRUE(same_file(disc_video_ts + "/" + name, target_video_ts + "/" + name))
            << name << " differs from the disc's";
}

} // namespace backup
