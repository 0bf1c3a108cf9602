// What the IFO guard costs: for each IFO of a disc, the wall time of one
// guarded parse (DVDOpenIfo with no verdict kept: the child's parse, then
// this process's own) against a plain ifoOpen and ifoClose of the same IFO,
// the medians of interleaved rounds, and the processor time that each takes
// on average (this process's and its children's, user and system): the
// wall time waits for the scheduler on a loaded machine, the processor time
// much less. Prints one row per IFO, and one for the disc's opening: the
// reader and its first file look-up, with the look-up made in a child first
// (open_disc) against without.
// Usage: discvault_ifo_guard_bench <disc> <label> [rounds]
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc/disc_open.h"
#include "disc/ifo_open.h"
#include "handles.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// Processor time used so far by this process and its children that ended.
double cpu_ms() {
    double ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u = {};
        getrusage(who, &u);
        ms += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

// One parse and close; false when the IFO gave no handle.
bool plain_parse(disc_t *dvd, int n) {
    ifo_ptr ifo(ifoOpen(dvd->reader.get(), n));
    return ifo != nullptr;
}

bool guarded_parse(disc_t *dvd, int n) {
    dvd->ifo_verdicts.clear();
    ifo_ptr ifo(DVDOpenIfo(dvd, n));
    return ifo != nullptr;
}

void silent_log(void *, dvd_logger_level_t, const char *, va_list) {}
const dvd_logger_cb silent_logger = {silent_log};

bool first_look_up(dvd_reader_t *dvd) {
    dvd_stat_t stat;
    return DVDFileStat(dvd, 0, DVD_READ_INFO_FILE, &stat) == 0;
}

bool plain_open(const char *device) {
    const dvd_reader_ptr dvd(DVDOpen2(nullptr, &silent_logger, device));
    return dvd && first_look_up(dvd.get());
}

bool guarded_open(const char *device) {
    const disc_ptr dvd(open_disc(device));
    return dvd && first_look_up(dvd->reader.get());
}

// Times both, interleaved, and prints the row; false when either fails.
bool time_row(const char *label, const char *name, int rounds, const std::function<bool()> &plain,
              const std::function<bool()> &guarded) {
    std::vector<double> plain_ms;
    std::vector<double> guarded_ms;
    double plain_cpu_ms = 0;
    double guarded_cpu_ms = 0;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = cpu_ms();
        const double t0 = now_ms();
        const bool plain_ok = plain();
        const double t1 = now_ms();
        const double c1 = cpu_ms();
        const bool guarded_ok = guarded();
        const double t2 = now_ms();
        plain_cpu_ms += c1 - c0;
        guarded_cpu_ms += cpu_ms() - c1;
        if (!plain_ok || !guarded_ok) {
            std::fprintf(stderr, "bench: %s fails\n", name);
            return false;
        }
        plain_ms.push_back(t1 - t0);
        guarded_ms.push_back(t2 - t1);
    }
    const double plain_median = median(plain_ms);
    const double guarded_median = median(guarded_ms);
    std::printf("%-8s %-14s %10.3f %12.3f %14.3f %14.3f\n", label, name, plain_median,
                guarded_median, guarded_median - plain_median,
                (guarded_cpu_ms - plain_cpu_ms) / rounds);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: discvault_ifo_guard_bench <disc> <label> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 201;
    const disc_ptr dvd = open_disc(argv[1]);
    if (!dvd)
        return 1;
    int title_sets = 0;
    {
        const ifo_ptr vmg(ifoOpen(dvd->reader.get(), 0));
        if (!vmg || !vmg->vmgi_mat) {
            std::fprintf(stderr, "bench: no video manager on %s\n", argv[1]);
            return 1;
        }
        title_sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    }
    for (int n = 0; n <= title_sets; ++n) {
        char name[32];
        if (n == 0)
            std::snprintf(name, sizeof name, "VIDEO_TS.IFO");
        else
            std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", n);
        if (!time_row(
                argv[2], name, rounds, [&] { return plain_parse(dvd.get(), n); },
                [&] { return guarded_parse(dvd.get(), n); }))
            return 1;
    }
    if (!time_row(
            argv[2], "file system", rounds, [&] { return plain_open(argv[1]); },
            [&] { return guarded_open(argv[1]); }))
        return 1;
    return 0;
}
