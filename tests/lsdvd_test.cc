// The report checked against a peer: lsdvd's view of the same authored discs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc_builder.h"
#include "dvd_open.h"
#include "inventory_discs.h"
#include "run.h"
#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

// One title as lsdvd's XML shows it. The counts start at 0 and grow with each block read, so a
// title without audio ends with 0 streams and 0 channels.
struct peer_title_t {
    int title_set = 0;
    int chapters = 0;
    int audio_streams = 0;
    int max_channels = 0;
    int sub_pictures = 0;
    int angles = 0;
    std::string aspect; // "16/9" or "4/3"
};

std::string trimmed(const std::string &line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first);
}

// The text of <tag>text</tag>, or "" when the line is not that element.
std::string element(const std::string &line, const std::string &tag) {
    // The length test keeps the two tags from overlapping and the substr length from wrapping
    // below zero. With tag vts and text 1 the line has 12 characters, 5 in open and 6 in close,
    // which leaves the 1.
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size() ||
        line.compare(line.size() - close.size(), close.size(), close) != 0)
        return "";
    return line.substr(open.size(), line.size() - open.size() - close.size());
}

// lsdvd -x -Ox: one <track> per title, holding <audio>, <chapter>, <subp>,
// <cell>... blocks; the title's own fields lie outside those blocks.
std::vector<peer_title_t> lsdvd_titles(const std::string &image) {
    const std::string out = make_temp_dir("lsdvd") + "/out.xml";
    // A failed run is only recorded, since gtest's ASSERT macros need a void function. compare
    // then stops if the number of titles differs.
    const int status = discs::spawn_wait({{"lsdvd", "-x", "-Ox", image}, {}, out, "/dev/null"});
    EXPECT_EQ(status, 0) << "lsdvd on " << image;
    std::vector<peer_title_t> titles;
    std::istringstream in(discs::slurp(out));
    std::string block; // the open block inside a track, "" at the track's level
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trimmed(raw);
        // Must come before the test for other opening tags, which would take track for a block and
        // so skip the title's own fields.
        if (line == "<track>") {
            titles.emplace_back();
            block.clear();
            continue;
        }
        if (titles.empty())
            continue;
        peer_title_t &title = titles.back();
        // An opening tag alone on its line starts a block; a field has its closing tag on the same
        // line and falls through. Each comparison adds 0 or 1 to its count.
        if (line.size() > 2 && line[0] == '<' && line[1] != '/' && line.back() == '>' &&
            line.find("</") == std::string::npos) {
            block = line.substr(1, line.size() - 2);
            title.audio_streams += block == "audio";
            title.chapters += block == "chapter";
            title.sub_pictures += block == "subp";
            continue;
        }
        if (line.rfind("</", 0) == 0) {
            block.clear();
            continue;
        }
        if (block == "audio" && !element(line, "channels").empty())
            title.max_channels = std::max(title.max_channels, std::stoi(element(line, "channels")));
        // Fields inside a block are passed over, so one that shares a name with a title field
        // can't overwrite it.
        if (!block.empty())
            continue;
        // The test for an empty text comes first since std::stoi throws on one.
        if (!element(line, "vts").empty())
            title.title_set = std::stoi(element(line, "vts"));
        if (!element(line, "angles").empty())
            title.angles = std::stoi(element(line, "angles"));
        if (!element(line, "aspect").empty())
            title.aspect = element(line, "aspect");
    }
    return titles;
}

// A count still at -1 means that the report had no line for it, which keeps a missing line apart
// from a printed 0.
struct report_set_t {
    std::string aspect; // "16:9", "4:3" or "unknown"
    int angles = -1, audio_tracks = -1, sub_pictures = -1;
};

struct report_t {
    std::map<std::string, long long> files; // name in VIDEO_TS to size
    std::map<int, report_set_t> title_sets;
    std::map<int, int> title_set_of;             // title to title set
    std::map<int, int> chapters, audio_channels; // of each title
};

// Takes literal off the front of s.
bool take(std::string_view &s, std::string_view literal) {
    if (s.substr(0, literal.size()) != literal)
        return false;
    s.remove_prefix(literal.size());
    return true;
}

// Takes a decimal number, a '-' allowed first, off the front of s.
bool number(std::string_view &s, long long &value) {
    // A leading minus makes digits start at 1. For -12 x it ends at 3, giving -12 and leaving the
    // blank and the x; a lone minus has no digits, so the call fails and s stays whole.
    size_t digits = !s.empty() && s[0] == '-';
    const size_t first = digits;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
        digits++;
    if (digits == first)
        return false;
    value = std::stoll(std::string(s.substr(0, digits)));
    s.remove_prefix(digits);
    return true;
}

// Recognises each line by its tabs and exact wording and ignores the others. Title lines don't
// name their title set, so set carries the last heading seen down to them.
report_t parse_report(const std::string &out) {
    report_t report;
    std::istringstream in(out);
    int set = 0;
    for (std::string line; std::getline(in, line);) {
        long long n = 0, value = 0;
        std::string_view s = line;
        // Each test starts again from the whole line, because a branch that failed halfway has
        // already taken text off s.
        auto line_is = [&](std::string_view literal) {
            s = line;
            return take(s, literal);
        };
        if (line_is("\tTitle set ") && number(s, n) && s.empty()) {
            set = static_cast<int>(n);
            // The bare lookup creates the entry, so a title set is counted even if no detail line
            // follows.
            report.title_sets[set];
        } else if (line_is("\t\tThe aspect ratio of title set ") && number(s, n) &&
                   take(s, " is ")) {
            report.title_sets[static_cast<int>(n)].aspect = s;
        } else if (line_is("\t\tTitle set ") && number(s, n) && take(s, " has ") &&
                   number(s, value) && take(s, " ")) {
            report_set_t &entry = report.title_sets[static_cast<int>(n)];
            if (s == "angle(s)")
                entry.angles = static_cast<int>(value);
            else if (s == "audio_track(s)")
                entry.audio_tracks = static_cast<int>(value);
            else if (s == "subpicture channel(s)")
                entry.sub_pictures = static_cast<int>(value);
        } else if (line_is("\t\t\tTitle ") && number(s, n) && s == ":") {
            report.title_set_of[static_cast<int>(n)] = set;
        } else if (line_is("\t\t\t\tTitle ") && number(s, n) && take(s, " has ") &&
                   number(s, value) && take(s, " ")) {
            // The nouns are matched letter for letter with the report's output; if the two differ,
            // the map stays empty and at() in compare throws.
            if (s == "chapter(s)")
                report.chapters[static_cast<int>(n)] = static_cast<int>(value);
            else if (s == "audio channle(s)")
                report.audio_channels[static_cast<int>(n)] = static_cast<int>(value);
        } else if (line_is("\t") && !s.empty() && s[0] != '\t') {
            // A file line is a name, a tab and a size. Without a tab size is empty, number fails
            // and nothing is stored.
            const size_t tab = s.find('\t');
            std::string_view size = s.substr(tab == s.npos ? s.size() : tab + 1);
            if (tab != s.npos && number(size, value) && size.empty())
                report.files[std::string(s.substr(0, tab))] = value;
        }
    }
    return report;
}

// Sub-picture streams of title set n as the title set's own IFO declares them.
int declared_sub_pictures(const std::string &path, int n) {
    // vts is declared after dvd and so is destroyed before it. If either fails to open,
    // EXPECT_TRUE records it and the result is -1.
    auto dvd = discs::open_disc(path);
    ifo_ptr vts(dvd ? ifoOpen(dvd->reader.get(), n) : nullptr);
    EXPECT_TRUE(vts && vts->vtsi_mat) << "title set " << n;
    return vts && vts->vtsi_mat ? vts->vtsi_mat->nr_of_vts_subp_streams : -1;
}

std::string peer_aspect(const std::string &report_aspect) {
    return report_aspect == "16:9" ? "16/9" : report_aspect == "4:3" ? "4/3" : report_aspect;
}

// An ASSERT here leaves only compare, so the caller goes on to its next disc.
void compare(const discs::disc_t &disc, int title_sets) {
    const run_result_t r = run_discvault({"-I", "-i", disc.image});
    ASSERT_EQ(r.status, 0);
    const report_t report = parse_report(r.out);
    const std::vector<peer_title_t> peer = lsdvd_titles(disc.image);

    // Titles are paired by position, track i with title i + 1, so the counts must agree before the
    // loop.
    ASSERT_EQ(report.title_set_of.size(), peer.size());
    ASSERT_EQ(static_cast<int>(report.title_sets.size()), title_sets);
    for (size_t i = 0; i < peer.size(); i++) {
        const int title = static_cast<int>(i) + 1;
        SCOPED_TRACE("title " + std::to_string(title));
        const peer_title_t &p = peer[i];
        ASSERT_EQ(report.title_set_of.at(title), p.title_set);
        const report_set_t &set = report.title_sets.at(p.title_set);
        EXPECT_EQ(report.chapters.at(title), p.chapters);
        EXPECT_EQ(report.audio_channels.at(title), p.max_channels);
        EXPECT_EQ(set.audio_tracks, p.audio_streams);
        EXPECT_EQ(set.angles, p.angles);
        EXPECT_EQ(peer_aspect(set.aspect), p.aspect);
        // lsdvd counts only the streams the program chains use; the report
        // prints the title set's declared count.
        EXPECT_EQ(set.sub_pictures, declared_sub_pictures(disc.image, p.title_set));
        EXPECT_LE(p.sub_pictures, set.sub_pictures);
    }

    // Comparing whole maps shows a missing file, an extra one and a wrong size alike.
    std::map<std::string, long long> files;
    for (const std::string &name : list_files(disc.video_ts()))
        files[name] = static_cast<long long>(fs::file_size(disc.video_ts() + "/" + name));
    EXPECT_EQ(report.files, files);
}

} // namespace

TEST(InventoryLsdvd, ReportAgreesWithPeerAndFiles) {
    {
        // The braces end this trace label before the loop sets its own.
        SCOPED_TRACE("sample");
        compare(discs::sample_disc(), 1);
    }
    for (const inventory_discs::case_t &c : inventory_discs::cases()) {
        SCOPED_TRACE(c.plan.name);
        compare(discs::build_disc(c.plan), static_cast<int>(c.plan.title_sets.size()));
    }
}
