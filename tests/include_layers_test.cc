// The folders of src/ are layers, and a file includes only from its own
// folder or from one below it: cli, modes, image, rescue, checks, copy,
// backup, inventory, disc, then the leaves in src/ itself. Since every
// include between folders points down that order, no circle can run between
// folders either. A new folder needs its place here first. Inside a folder,
// no two concepts (a .h and its .cc) use each other, directly or around a
// circle, beyond the ones listed to be broken.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the top; "" is src/ itself. The image is built beside the file modes
// and uses the rescue, the checks and the copy.
const std::vector<std::string> LAYERS = {"cli",  "modes",  "image",     "rescue", "checks",
                                         "copy", "backup", "inventory", "disc",   ""};

// The layer of a folder of src/, counted from the bottom; -1 when it has none.
int layer_of(const std::string &folder) {
    for (std::size_t i = 0; i < LAYERS.size(); ++i)
        if (LAYERS[i] == folder)
            return static_cast<int>(LAYERS.size() - i);
    return -1;
}

// The folder of a path under src/ ("copy/engine.h": "copy"; "path.h": "").
std::string folder_of(const std::string &relative) {
    const std::size_t slash = relative.find('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string shown_folder(const std::string &folder) {
    return folder.empty() ? "src/" : folder + "/";
}

struct include_t {
    std::string file; // relative to src/
    int line;
    std::string included; // as written, relative to src/
};

// Every quoted include of the program's own files in the .h and .cc files of src.
std::vector<include_t> includes_under(const fs::path &src) {
    std::vector<include_t> found;
    const std::regex quoted("\\s*#\\s*include\\s*\"([^\"]+)\".*");
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(src)) {
        const fs::path &path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cc"))
            continue;
        const std::string file = fs::relative(path, src).generic_string();
        std::ifstream in(path);
        int number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            std::smatch m;
            if (std::regex_match(text, m, quoted) && fs::exists(src / m[1].str()))
                found.push_back({file, number, m[1].str()});
        }
    }
    return found;
}

// The includes that break the order of LAYERS, one line each.
std::vector<std::string> upward_includes(const std::vector<include_t> &includes) {
    std::vector<std::string> wrong;
    for (const include_t &include : includes) {
        const std::string from = folder_of(include.file);
        const std::string to = folder_of(include.included);
        const std::string where = include.file + ":" + std::to_string(include.line) + ": ";
        if (layer_of(from) < 0)
            wrong.push_back(where + "the folder " + shown_folder(from) + " has no layer");
        else if (layer_of(to) < 0)
            wrong.push_back(where + "the folder " + shown_folder(to) + " has no layer");
        else if (from != to && layer_of(to) >= layer_of(from))
            wrong.push_back(where + "includes " + include.included + " from " + shown_folder(to) +
                            ", not below " + shown_folder(from));
    }
    return wrong;
}

// The concept of a file: its path under src/ without the extension.
std::string concept_of(const std::string &relative) {
    return relative.substr(0, relative.rfind('.'));
}

// The circles among concepts (each a sorted list of two or more that reach
// one another through includes), found as the strongly connected parts of
// the graph of includes (Tarjan).
std::set<std::vector<std::string>> circles_of(const std::vector<include_t> &includes) {
    std::map<std::string, std::set<std::string>> uses;
    for (const include_t &include : includes) {
        const std::string from = concept_of(include.file);
        const std::string to = concept_of(include.included);
        uses[to];
        if (from != to)
            uses[from].insert(to);
    }
    struct state_t {
        int index = -1;
        int low = 0;
        bool on_stack = false;
    };
    std::map<std::string, state_t> state;
    std::vector<std::string> stack;
    std::set<std::vector<std::string>> circles;
    int next = 0;
    auto visit = [&](auto &self, const std::string &v) -> void {
        state[v].index = state[v].low = next++;
        stack.push_back(v);
        state[v].on_stack = true;
        for (const std::string &w : uses[v]) {
            if (state[w].index < 0) {
                self(self, w);
                state[v].low = std::min(state[v].low, state[w].low);
            } else if (state[w].on_stack) {
                state[v].low = std::min(state[v].low, state[w].index);
            }
        }
        if (state[v].low != state[v].index)
            return;
        std::vector<std::string> part;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            state[w].on_stack = false;
            part.push_back(w);
        } while (w != v);
        if (part.size() > 1) {
            std::sort(part.begin(), part.end());
            circles.insert(part);
        }
    };
    for (const auto &[concept_name, used] : uses)
        if (state[concept_name].index < 0)
            visit(visit, concept_name);
    return circles;
}

// The circles there are today, each to be broken (none left; the list only
// shrinks).
const std::set<std::vector<std::string>> KNOWN_CIRCLES = {};

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : " <-> ") + name;
    return text;
}

TEST(IncludeLayers, EveryIncludeBetweenFoldersPointsDown) {
    const std::vector<include_t> includes = includes_under(fs::path(DISCVAULT_SOURCE_DIR) / "src");
    ASSERT_GT(includes.size(), 100u) << "the includes of src/ were not found";
    for (const std::string &line : upward_includes(includes))
        ADD_FAILURE() << line;
}

TEST(IncludeLayers, NoNewCircleOfIncludes) {
    const std::set<std::vector<std::string>> circles =
        circles_of(includes_under(fs::path(DISCVAULT_SOURCE_DIR) / "src"));
    for (const std::vector<std::string> &circle : circles)
        if (KNOWN_CIRCLES.count(circle) == 0)
            ADD_FAILURE() << "a circle of includes: " << joined(circle);
    for (const std::vector<std::string> &circle : KNOWN_CIRCLES)
        if (circles.count(circle) == 0)
            ADD_FAILURE() << "no longer a circle, take it off KNOWN_CIRCLES: " << joined(circle);
}

// The rules themselves, on includes made up for them.
TEST(IncludeLayers, TheRulesTellDownFromUpAndFindCircles) {
    struct row_t {
        const char *name;
        include_t include;
        bool allowed;
    };
    const row_t rows[] = {
        {"down", {"cli/main.cc", 1, "copy/engine.h"}, true},
        {"to a leaf", {"disc/disc.h", 1, "path.h"}, true},
        {"same folder", {"copy/engine.cc", 1, "copy/engine.h"}, true},
        {"leaf to leaf", {"progress.cc", 1, "path.h"}, true},
        {"up", {"backup/record_files.h", 1, "copy/target_sink.h"}, false},
        {"leaf up", {"path.cc", 1, "disc/disc.h"}, false},
        {"modes up to cli", {"modes/titles.cc", 1, "cli/options.h"}, false},
        {"unknown folder", {"gadgets/gadget.cc", 1, "disc/disc.h"}, false},
        {"into an unknown folder", {"cli/main.cc", 1, "gadgets/gadget.h"}, false},
    };
    for (const row_t &row : rows)
        EXPECT_EQ(upward_includes({row.include}).empty(), row.allowed) << row.name;

    // a.cc uses b, b.cc uses c, c.h uses a: one circle of three; d only uses a.
    const std::set<std::vector<std::string>> circles = circles_of({{"x/a.cc", 1, "x/b.h"},
                                                                   {"x/b.cc", 1, "x/c.h"},
                                                                   {"x/c.h", 1, "x/a.h"},
                                                                   {"x/a.cc", 2, "x/a.h"},
                                                                   {"x/d.cc", 1, "x/a.h"}});
    EXPECT_EQ(circles, (std::set<std::vector<std::string>>{{"x/a", "x/b", "x/c"}}));
    EXPECT_TRUE(circles_of({{"x/a.cc", 1, "x/b.h"}, {"x/b.cc", 1, "x/c.h"}}).empty());
}

} // namespace
