// Running a call of libdvdread that may crash in a child process first, so
// that a crash there ends the child instead of the program: the IFO guard
// (ifo_guard.h) and the disc opener (disc_open.h) use it.
#pragma once

#include <string>

#include "handles.h"

enum class probe_verdict_t {
    passed,  // probe returned true
    failed,  // probe returned false
    crashed, // the child ended by a signal, or with any other status (a sanitizer's report)
    not_run, // no child could be started or waited for
};

struct probe_result_t {
    probe_verdict_t verdict = probe_verdict_t::not_run;
    std::string library_lines; // what the library logged in the child, line by line
    bool timed_out = false;    // crashed: the child outlived its time limit and was killed
};

// Forks; the child runs probe(dvd, n) with the core limit 0, this process's
// signal handlers reset, standard output sent nowhere and standard error
// into a pipe, and ends with _exit, so that it flushes none of the stdio
// buffers it was given. This process reads the pipe, waits for the child
// (retrying on EINTR, with SIGCHLD at its default meanwhile) and sets the
// offsets of its open files back to where they were before the fork: the
// child shares them and its reads move them.
// Example: if (DVDProbeInChild(dvd, 0, ifo_parses).verdict == probe_verdict_t::crashed) ...
probe_result_t DVDProbeInChild(dvd_reader_t *dvd, int n, bool (*probe)(dvd_reader_t *, int));

// As DVDProbeInChild, for a probe that takes a context of the caller's (a
// copy of this process's memory in the child) and within a time limit: a
// child still running after seconds is killed with SIGKILL and counts as
// crashed, with timed_out set; what it wrote until then is kept. seconds <= 0:
// no limit.
// Example: DVDProbeInChildWithin(walk, &request, 10)
probe_result_t DVDProbeInChildWithin(bool (*probe)(void *), void *context, int seconds);
