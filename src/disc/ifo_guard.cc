#include "disc/ifo_guard.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "disc/child_probe.h"
#include "disc/disc_open.h"

namespace {

struct ifo_verdict_t {
    dvd_reader_t *dvd;
    int title_set;
    probe_verdict_t verdict;   // passed: ifoOpen gave a handle; failed: it gave none
    std::string library_lines; // what the child's parse logged, for failed
};

std::vector<ifo_verdict_t> verdicts; // a handful: one per IFO of the open disc
bool guard_on = true;

bool ifo_parses(dvd_reader_t *dvd, int title_set) {
    ifo_handle_t *ifo = ifoOpen(dvd, title_set);
    if (ifo == nullptr)
        return false;
    ifoClose(ifo);
    return true;
}

} // namespace

ifo_handle_t *DVDOpenIfo(dvd_reader_t *dvd, int title_set) {
    if (!guard_on)
        return ifoOpen(dvd, title_set);
    const ifo_verdict_t *known = nullptr;
    for (const ifo_verdict_t &v : verdicts)
        if (v.dvd == dvd && v.title_set == title_set)
            known = &v;
    if (known == nullptr) {
        probe_result_t judged = DVDProbeInChild(dvd, title_set, ifo_parses);
        if (judged.verdict == probe_verdict_t::not_run)
            return ifoOpen(dvd, title_set);
        if (judged.verdict == probe_verdict_t::crashed) {
            char name[sizeof "VTS_nn_0.IFO" + 8];
            if (title_set == 0)
                std::snprintf(name, sizeof name, "VIDEO_TS.IFO");
            else
                std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", title_set);
            std::fprintf(stderr, "libdvdread crashed while reading %s; it counts as unreadable\n",
                         name);
        }
        verdicts.push_back({dvd, title_set, judged.verdict, std::move(judged.library_lines)});
        known = &verdicts.back();
    }
    switch (known->verdict) {
    case probe_verdict_t::passed:
        return ifoOpen(dvd, title_set);
    case probe_verdict_t::failed:
        write_library_lines(known->library_lines);
        return nullptr;
    case probe_verdict_t::crashed:
    case probe_verdict_t::not_run:
        return nullptr;
    }
    return nullptr;
}

void DVDForgetIfoVerdicts(dvd_reader_t *dvd) {
    std::erase_if(verdicts, [dvd](const ifo_verdict_t &v) { return v.dvd == dvd; });
}

void DVDSetIfoGuard(bool on) { guard_on = on; }
