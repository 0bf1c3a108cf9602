// What a title directory's rescue map and the run's record tell each other.
#pragma once

#include "backup/run_record.h"
#include "copy/record_sink.h"
#include "path.h"
#include "rescue/map.h"
#include "rescue/session.h"

// After a rescue run: every file of the record that the map lists with
// ranges not read (bad, or left by a quick run) is "incomplete" (its holes
// hold zeros).
void rescue_mark_incomplete(const rescue_session_t &session, run_record_t &record);

// A run without --rescue: a map that an earlier rescue left in the title
// directory loses the lines of a file before the run first writes or
// removes it, since it no longer describes the file's bytes; the map is
// saved at once (flushed, renamed, the directory flushed) or removed when
// no file is left in it (the directory flushed), so that no cut of the run
// leaves the map claiming bytes the file no longer holds.
class stale_map_t final : public touch_hook_t {
  public:
    explicit stale_map_t(const char *title_dir);
    // Returns 0 (also when there is no map, or it doesn't list targetname),
    // or 1 after the line of a map that can't be read, saved or removed.
    int touching(const char *targetname) override;

  private:
    char path_[PATH_BYTES] = {};
    bool read_ = false; // the map was read (or found missing)
    rescue_map_t map_;
};
