/*
 * Feeds the progress line from the engine's calls, using the remembered target name to count a
 * title VOB's successive runs as one file.
 */
#include "copy/chunk_observer.h"

#include <cstring>

#include "progress.h"

void progress_observer_t::target_begun(const copy_target_t &target) {
    if (target.job.open == target_open_t::append && std::strcmp(last_, target.targetname) == 0) {
        return;
    }
    // The terminator is copied too; the name must fit in PATH_BYTES, as the engine's own buffer
    // does.
    std::memcpy(last_, target.targetname, std::strlen(target.targetname) + 1);
    progress_begin_file(line_, target.targetname, target.job.target_bytes);
}

void progress_observer_t::chunk_written(const copy_target_t &, int64_t, const unsigned char *,
                                        std::size_t bytes) {
    progress_advance(line_, static_cast<int64_t>(bytes));
}

void progress_observer_t::target_ended(const copy_target_t &, bool) {}
