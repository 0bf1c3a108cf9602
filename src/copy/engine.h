// The copy engine: one target file (or one run appended to it) from its
// description, through three seams chosen once per run:
//   reader    (block_reader.h)   how the source's blocks are read
//   sink      (target_sink.h)    where the bytes go
//   observers (chunk_observer.h) who sees each chunk written
// The copiers (DVDCopyIfoBup, DVDCopyMenu, DVDCopyTileVobX, DVDWriteCells)
// describe what to copy and call the engine with the seams they were given;
// they never pick one.
#pragma once

#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/block_reader.h"
#include "copy/chunk_buffer.h"
#include "copy/chunk_observer.h"
#include "copy/copy_job.h"
#include "copy/target_sink.h"
#include "disc/disc.h"

// The seams every copy of a run goes through, chosen once by the caller (main,
// from the run description) and passed to each copy. The engine only borrows
// the objects, which must outlive the copies.
// Example: copy_seams_t seams{&reader, &sink, {&progress, &checksums}};
struct copy_seams_t {
    block_reader_t *reader;
    target_sink_t *sink;
    std::vector<chunk_observer_t *> observers;
    file_failure_t *failure = nullptr; // where the copies note the read or write that failed
    // The progress line the runner's run draws on, or null: none.
    progress_line_t *progress = nullptr;
};

// The seams of a plain backup, owned by whoever runs it: libdvdread's reads,
// the backup tree's files, the progress line's observer (of the line
// borrowed, or none).
// Example: plain_seams_t plain(&line); DVDRunPlan(dvd, plain.seams(), plan, "/backup", "MOVIE");
struct plain_seams_t {
    explicit plain_seams_t(progress_line_t *line = nullptr) : progress(line) {}
    chunked_reader_t reader;
    file_sink_t sink;
    progress_observer_t progress;
    copy_seams_t seams() { return {&reader, &sink, {&progress}, nullptr, progress.line()}; }
};

// Copies job: composes the target's path, opens the sink, reads the source
// with the reader, hands each piece to the sink at its offset in the target
// and then to every observer, and closes the sink with the result checked.
// buffer grows as the source needs (CHUNK_BYTES for blocks, the whole file
// for an IFO or BUP) and may be reused by the caller's next job. Order and
// messages, each the kind's fixed text (copy_texts.h):
//   path too long (compose_path's line); for append the buffer ("Out of
//   memory coping %s\n"); the sink's open (its lines); for replace the
//   buffer; the source domain ("Faild opending ..."); then the reads
//   ("Error reading ...") and writes ("Error writing ..."); the close
//   ("Error writing ..."). Returns 0 when the target got every byte of the
//   job, 1 after the first reported failure; what was written stays.
// Example: if (DVDCopyTarget(dvd, seams, job, buffer)) return 1;
int DVDCopyTarget(disc_t *dvd, const copy_seams_t &seams, const copy_job_t &job,
                  chunk_buffer &buffer);

// Before a title backup's first run: lets the sink take away what an earlier
// backup left under job's name. A name longer than a path can be was never
// written and is skipped. Returns 0, or 1 after the sink's lines.
// Example: if (DVDRemoveStaleTarget(seams, job)) return 1;
int DVDRemoveStaleTarget(const copy_seams_t &seams, const copy_job_t &job);
