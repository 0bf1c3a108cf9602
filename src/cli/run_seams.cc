#include "cli/run_seams.h"

run_seams_t::run_seams_t(disc_t *dvd, const run_description_t &run, const char *title_name,
                         run_record_t &record, title_directory_t &directory,
                         rescue_session_t &session, progress_line_t *line,
                         const own_rescue_seams_t *own_rescue)
    : written(run.rescue && own_rescue == nullptr ? &session.written : &plain_written),
      plain_reader(run.mode == run_mode_t::image),
      direct(run.rescue && own_rescue == nullptr ? DVDOpenDirectRescue(dvd) : direct_rescue_t{}),
      rescue_reader(session, dvd, &direct), rescue_sink(session),
      reads(own_rescue != nullptr ? own_rescue->reader
            : run.rescue          ? static_cast<block_reader_t *>(&rescue_reader)
                                  : &plain_reader),
      stale_manifest(run.targetdir, title_name,
                     run.mode != run_mode_t::image && !run.checksums && run.verbose >= 1),
      stale_map(directory.path),
      touched(&stale_manifest, run.rescue || run.mode == run_mode_t::image ? nullptr : &stale_map),
      recorded(own_rescue != nullptr ? *own_rescue->sink
               : run.rescue          ? static_cast<target_sink_t &>(rescue_sink)
                                     : plain_sink,
               record, &touched, title_directory_refresh, &directory),
      telling(recorded, checksums),
      progress(line), seams{&reads, &recorded, {&progress, &scrambled, &copied}, &failure, line} {
    plain_written.show_on(line);
    if (!run.rescue)
        plain_sink.note_written(&plain_written);
    directory.written = written;
    // --checksums: the files hashed as they are written, then the manifest.
    if (run.checksums) {
        seams.sink = &telling;
        seams.observers.push_back(&checksums);
    }
}
