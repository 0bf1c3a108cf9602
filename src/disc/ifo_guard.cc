/*
 * While the guard is on and a child can be run, has a child process parse an IFO first, and this
 * process then parses only what the child got through. The outcome is kept in the disc's
 * ifo_verdicts, and a later open of the same title set goes by that entry without another child.
 * DVDJudgeDiscIfos fills the list for a whole disc from one child, whose marks on standard error
 * split the library's lines by IFO; called first, it spares DVDOpenGuardedIfo its own children.
 */
#include "disc/ifo_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "disc/child_probe.h"
#include "disc/disc_files.h"
#include "disc/disc_open.h"

namespace {

// The handle can't leave the child, so it is closed there and only the yes or no is passed on.
bool ifo_parses(dvd_reader_t *dvd, int title_set) {
    ifo_handle_t *ifo = ifoOpen(dvd, title_set);
    if (ifo == nullptr)
        return false;
    ifoClose(ifo);
    return true;
}

// In a whole disc's parse, each IFO's library lines end at a mark on standard
// error: a zero byte (which no line holds), the verdict and the title set.
constexpr char MARK = '\0';
constexpr char MARK_PASSED = 'P';
constexpr char MARK_FAILED = 'F';

// Uses write rather than stdio, since the child ends with _exit and would lose buffered bytes. A
// pass of title set 2 gives the bytes 0, 'P', 2.
void mark(int title_set, bool passed) {
    const char bytes[3] = {MARK, passed ? MARK_PASSED : MARK_FAILED, static_cast<char>(title_set)};
    ssize_t written;
    do
        written = write(STDERR_FILENO, bytes, sizeof bytes);
    while (written < 0 && errno == EINTR);
}

// The video manager's IFO, then every title set's that it declares.
bool disc_ifos_parse(dvd_reader_t *dvd, int) {
    ifo_handle_t *vmg = ifoOpen(dvd, 0);
    mark(0, vmg != nullptr);
    if (vmg == nullptr)
        return false;
    // The cap of 99 also keeps each title set number within the mark's one byte.
    const int title_sets =
        vmg->vmgi_mat == nullptr ? 0 : std::min<int>(vmg->vmgi_mat->vmg_nr_of_title_sets, 99);
    ifoClose(vmg);
    for (int n = 1; n <= title_sets; n++)
        mark(n, ifo_parses(dvd, n));
    return true;
}

// The pointer goes into the vector, so adding a verdict can invalidate it.
ifo_verdict_t *known_verdict(disc_t &disc, int title_set) {
    ifo_verdict_t *known = nullptr;
    for (ifo_verdict_t &v : disc.ifo_verdicts)
        if (v.title_set == title_set)
            known = &v;
    return known;
}

void keep_verdict(disc_t &disc, int title_set, probe_verdict_t verdict, std::string lines) {
    // An IFO judged earlier keeps its first verdict, along with its told flag.
    if (known_verdict(disc, title_set) == nullptr)
        disc.ifo_verdicts.push_back({title_set, verdict, std::move(lines)});
}

} // namespace

ifo_handle_t *DVDOpenGuardedIfo(disc_t *dvd, int title_set) {
    dvd_reader_t *reader = dvd->reader.get();
    if (!dvd->ifo_guard)
        return ifoOpen(reader, title_set);
    ifo_verdict_t *known = known_verdict(*dvd, title_set);
    if (known == nullptr) {
        probe_result_t judged = DVDProbeInChild(reader, title_set, ifo_parses);
        if (judged.verdict == probe_verdict_t::not_run)
            return ifoOpen(reader, title_set);
        dvd->ifo_verdicts.push_back({title_set, judged.verdict, std::move(judged.library_lines)});
        known = &dvd->ifo_verdicts.back();
    }
    switch (known->verdict) {
    case probe_verdict_t::passed:
        return ifoOpen(reader, title_set);
    case probe_verdict_t::failed:
        write_library_lines(*dvd, known->library_lines);
        return nullptr;
    case probe_verdict_t::crashed:
        if (!known->told && !dvd->quiet) {
            std::fprintf(stderr, "libdvdread crashed while reading %s; it counts as unreadable\n",
                         disc_file_name(title_set, DVD_READ_INFO_FILE).c_str());
            known->told = true;
        }
        return nullptr;
    case probe_verdict_t::not_run:
        return nullptr;
    }
    return nullptr;
}

void DVDJudgeDiscIfos(disc_t *dvd) {
    if (!dvd->ifo_guard || known_verdict(*dvd, 0) != nullptr)
        return;
    const probe_result_t judged = DVDProbeInChild(dvd->reader.get(), 0, disc_ifos_parse);
    if (judged.verdict == probe_verdict_t::not_run)
        return;
    // What follows the last mark belongs to the IFO that the child was
    // parsing when it crashed; the IFOs after that one are judged when opened.
    const std::string &text = judged.library_lines;
    std::size_t from = 0;
    int next = 0; // the title set after the last mark
    // A mark counts only with all three bytes there. The step of 3 also passes the title set byte,
    // which for title set 0 is itself zero and would otherwise be taken for the start of a mark.
    for (std::size_t at; (at = text.find(MARK, from)) != std::string::npos && at + 2 < text.size();
         from = at + 3) {
        const int title_set = static_cast<unsigned char>(text[at + 2]);
        const bool passed = text[at + 1] == MARK_PASSED;
        keep_verdict(*dvd, title_set, passed ? probe_verdict_t::passed : probe_verdict_t::failed,
                     passed ? std::string() : text.substr(from, at - from));
        next = title_set + 1;
    }
    // With marks for 0, 1 and 2 read, next is 3, the IFO that the child died on; with no mark at
    // all it is 0.
    if (judged.verdict == probe_verdict_t::crashed)
        keep_verdict(*dvd, next, probe_verdict_t::crashed, std::string());
}
