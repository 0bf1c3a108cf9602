// What the rescue map and the manifest cost when they are very large: one
// row per record, its time and the process's peak resident memory. Each
// record is made as a file first (not timed), then read back, worked on as a
// run works on it, and written out again:
//   ranges N    a map of one title VOB of N ranges, '+' and '?' by turns, one
//               block each; the resumed run marks each '?' range read in
//               order, and the map is saved
//   names N     a map naming N files of one range each; each is looked up
//               once, as a run settles its targets, and the map is saved
//   manifest N  a SHA256SUMS of N lines in reverse order; a run's 10 files
//               merged in and two dropped, and the manifest is written
// Usage: discvault_big_records_bench <ranges|names|manifest> <N> <workdir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "checks/manifest.h"
#include "rescue/map.h"

namespace {

constexpr int64_t BLOCK = 2048;
const std::string HEAD = "# discvault rescue map\n# disc: BENCH 0123456789abcdef0123456789abcdef\n"
                         "# run: -M\n";

void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "can't write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string range_line(const char *name, int64_t pos, int64_t size, char state) {
    char line[96];
    std::snprintf(line, sizeof line, "%s 0x%08llX 0x%08llX %c\n", name,
                  static_cast<unsigned long long>(pos), static_cast<unsigned long long>(size),
                  state);
    return line;
}

// Makes the record's file.
void make(const std::string &what, long n, const std::string &dir) {
    std::string text;
    char name[48];
    if (what == "ranges") {
        text = HEAD;
        for (long k = 0; k < n; ++k)
            text += range_line("VTS_01_1.VOB", k * BLOCK, BLOCK, k % 2 == 0 ? '+' : '?');
        write_text(dir + "/discvault.map", text);
    } else if (what == "names") {
        text = HEAD;
        for (long k = 0; k < n; ++k) {
            std::snprintf(name, sizeof name, "A%07ld.VOB", k);
            text += range_line(name, 0, BLOCK, '+');
        }
        write_text(dir + "/discvault.map", text);
    } else {
        const std::string hex(64, 'a');
        for (long k = n - 1; k >= 0; --k) {
            std::snprintf(name, sizeof name, "VIDEO_TS/F%08ld.VOB", k);
            text += hex + "  " + name + "\n";
        }
        write_text(dir + "/SHA256SUMS", text);
    }
}

// Works on the record as a run does. Returns 0, or 1 when anything failed.
int work(const std::string &what, long n, const std::string &dir) {
    char name[48];
    if (what == "ranges") {
        const std::string path = dir + "/discvault.map";
        rescue_map_t map;
        if (load_rescue_map(path.c_str(), &map) != 0)
            return 1;
        map_file_t *file = map_find_file(map, "VTS_01_1.VOB");
        for (long k = 1; k < n; k += 2)
            map_mark(*file, k * BLOCK, BLOCK, range_state::read);
        return save_rescue_map(map, path.c_str()) != 0 || file->ranges.size() != 1 ? 1 : 0;
    }
    if (what == "names") {
        const std::string path = dir + "/discvault.map";
        rescue_map_t map;
        if (load_rescue_map(path.c_str(), &map) != 0)
            return 1;
        for (long k = n - 1; k >= 0; --k) {
            std::snprintf(name, sizeof name, "A%07ld.VOB", k);
            if (map_find_file(map, name) == nullptr)
                return 1;
        }
        return save_rescue_map(map, path.c_str());
    }
    const std::string path = dir + "/SHA256SUMS";
    manifest_t m;
    if (read_manifest(path.c_str(), &m) != 0 || m.entries.size() != static_cast<std::size_t>(n))
        return 1;
    std::vector<manifest_digest_t> digests;
    for (int k = 0; k < 10; ++k)
        digests.push_back(
            {"VIDEO_TS/VTS_" + std::to_string(10 + k) + "_1.VOB", std::string(64, 'b')});
    update_manifest(&m, {"VIDEO_TS/F00000000.VOB", "VIDEO_TS/F00000001.VOB"}, digests);
    return write_manifest(path.c_str(), m);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s <ranges|names|manifest> <N> <workdir>\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    const long n = std::strtol(argv[2], nullptr, 10);
    const std::string dir = argv[3];
    if (what != "ranges" && what != "names" && what != "manifest")
        return 2;
    // Made in a child, so that the peak below is the work's alone.
    const pid_t child = fork();
    if (child == 0) {
        make(what, n, dir);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    if (work(what, n, dir) != 0) {
        std::fprintf(stderr, "%s %ld failed\n", what.c_str(), n);
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-9s %9ld %9.3f %10ld\n", what.c_str(), n, seconds, usage.ru_maxrss);
    return 0;
}
