// The seams of a backup, built in one place from its run description: the
// reader, the sink and the observers that the runner carries every plan
// through, for the file modes and the image alike.
#pragma once

#include "backup/run_record.h"
#include "backup/title_directory.h"
#include "checks/byte_count.h"
#include "checks/checksum_observer.h"
#include "checks/read_watch.h"
#include "checks/scramble_count.h"
#include "checks/stale_manifest.h"
#include "cli/run_description.h"
#include "copy/engine.h"
#include "copy/record_sink.h"
#include "copy/written_files.h"
#include "rescue/map_record.h"
#include "rescue/reader.h"
#include "rescue/session.h"
#include "rescue/sink.h"

// Chained in this order, each borrowing the ones before it:
//   reader: libdvdread's chunks in order (for the image the blocks before a
//     bad one still go in), or with --rescue the rescue's reader (from a
//     drive reading a failed area again past the page cache); the read watch
//     in front;
//   sink: the backup tree's files (noting what they wrote, for the durable
//     points), or with --rescue the rescue's; the record's sink around it,
//     whose hooks drop a file's manifest line and (without --rescue, in the
//     file modes) its map lines before it first changes; with --checksums
//     the sink that tells the checksums of removals, outermost;
//   observers: the progress line, the scrambled count, the bytes copied,
//     and with --checksums the checksums.
// The title directory's durable point flushes what the sink wrote
// (directory.written). Borrows everything it is given; lives as long as
// the run's copies.
// Example: run_seams_t built(dvd, run, title_name, record, directory, session, &line);
//          DVDRunPlan(dvd, built.seams, plan, run.targetdir, title_name);
// The reader and sink of a rescue that keeps a map of its own format (the
// image's, GNU ddrescue's mapfile) in place of the file modes' session.
struct own_rescue_seams_t {
    block_reader_t *reader;
    target_sink_t *sink;
};

class run_seams_t {
  public:
    // For the image (run.mode image) the map's lines are its own (the
    // image's run keeps them), and no dropped manifest line is told; with
    // own_rescue (borrowed) its reader and sink stand for the rescue's.
    // line (borrowed, or null) is the run's progress line: the runner's run,
    // the progress observer and the flushes draw on it.
    run_seams_t(disc_t *dvd, const run_description_t &run, const char *title_name,
                run_record_t &record, title_directory_t &directory, rescue_session_t &session,
                progress_line_t *line, const own_rescue_seams_t *own_rescue = nullptr);
    run_seams_t(const run_seams_t &) = delete;
    run_seams_t &operator=(const run_seams_t &) = delete;

    // The files the run wrote: flushed before the manifest and the record's line.
    written_files_t *written;
    file_failure_t failure; // the read or write that failed, for the run's last lines

    chunked_reader_t plain_reader;
    file_sink_t plain_sink;
    written_files_t plain_written;
    direct_rescue_t direct;
    rescue_reader_t rescue_reader;
    rescue_sink_t rescue_sink;
    read_watch_t reads;
    stale_manifest_t stale_manifest;
    stale_map_t stale_map;
    touch_hooks_t touched;
    record_sink_t recorded;
    checksum_observer_t checksums;
    removal_telling_sink_t telling;
    progress_observer_t progress;
    scramble_observer_t scrambled;
    byte_count_observer_t copied;

    copy_seams_t seams; // the chain, for the runner
};
