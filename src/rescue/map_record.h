// What a title directory's rescue map and the run's record tell each other.
#pragma once

#include "backup/run_record.h"
#include "rescue/session.h"

// After a rescue run: every file of the record that the map lists with
// unreadable ranges is "incomplete" (its holes hold zeros).
void rescue_mark_incomplete(const rescue_session_t &session, run_record_t &record);

// After a run without --rescue: a map that an earlier rescue left in
// title_dir loses the lines of every file this run wrote or removed, whose
// bytes it no longer describes; the map is removed when no file is left in
// it. Returns 0 (also when there is no map), or 1 after the line of a map
// that can't be read, saved or removed.
// Example: if (forget_rewritten_files("/backup/MOVIE", record)) status = -1;
int forget_rewritten_files(const char *title_dir, const run_record_t &record);
