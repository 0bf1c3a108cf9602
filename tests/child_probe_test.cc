// How the child of DVDProbeInChild ends, read back as its verdict: each way
// a child can end, and what it wrote on standard error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "disc/child_probe.h"

namespace {

bool returns_true(dvd_reader_t *, int) { return true; }
bool returns_false(dvd_reader_t *, int) { return false; }
bool is_seven(dvd_reader_t *, int n) { return n == 7; }
bool segfaults(dvd_reader_t *, int) {
    // As the kernel ends a crashed child, also where a sanitizer would catch it first.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    return true;
}
bool aborts(dvd_reader_t *, int) { std::abort(); }
bool exits_0(dvd_reader_t *, int) { _exit(0); }
bool exits_1(dvd_reader_t *, int) { _exit(1); } // as a sanitizer's report does
bool writes_a_line(dvd_reader_t *, int) {
    std::fputs("libdvdread: a line\n", stderr);
    std::fflush(stderr);
    return true;
}

TEST(ChildProbe, EachWayTheChildEndsItsVerdict) {
    const struct {
        const char *name;
        bool (*probe)(dvd_reader_t *, int);
        int n;
        probe_verdict_t verdict;
        std::string lines;
    } rows[] = {
        {"returns true", returns_true, 0, probe_verdict_t::passed, ""},
        {"returns false", returns_false, 0, probe_verdict_t::failed, ""},
        {"n reaches the probe", is_seven, 7, probe_verdict_t::passed, ""},
        {"n reaches the probe, other n", is_seven, 8, probe_verdict_t::failed, ""},
        {"a signal", segfaults, 0, probe_verdict_t::crashed, ""},
        {"abort", aborts, 0, probe_verdict_t::crashed, ""},
        {"exit status 0", exits_0, 0, probe_verdict_t::crashed, ""},
        {"exit status 1", exits_1, 0, probe_verdict_t::crashed, ""},
        {"the library's lines", writes_a_line, 0, probe_verdict_t::passed, "libdvdread: a line\n"},
    };
    for (const auto &row : rows) {
        const probe_result_t result = DVDProbeInChild(nullptr, row.n, row.probe);
        EXPECT_EQ(result.verdict, row.verdict) << row.name;
        EXPECT_EQ(result.library_lines, row.lines) << row.name;
    }
}

} // namespace
