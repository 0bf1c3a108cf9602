// The target files a run wrote since its last durable point (a save of the
// rescue map, the manifest): each held by a descriptor of its own until it
// is flushed, so that an error the system met writing it back reaches the
// flush, and so that a map or a manifest only vouches for bytes on the disk.
// The sink notes each target it opens; the title directory's durable point
// (title_directory_durable_point) flushes them all first.
#pragma once

#include <string>
#include <vector>

#include "backup/title_directory.h"
#include "copy/copy_job.h"
#include "progress.h"

class written_files_t final : public unflushed_files_t {
  public:
    written_files_t() = default;
    ~written_files_t() override; // closes what is still held, unflushed
    written_files_t(const written_files_t &) = delete;
    written_files_t &operator=(const written_files_t &) = delete;

    // The sink opened target as fd (which it keeps and closes itself): a
    // descriptor of the same file is held until a flush. Returns 0, or 1
    // after "Error opening %s" and the system's text (no descriptor left).
    int opened(const copy_target_t &target, int fd);

    // The sink closed target: it is flushed at the next flush and let go.
    void closed(const copy_target_t &target);

    // fdatasync for every file held. A file that fails gets the kind's
    // write line (as a failed write of it gives) and "Error flushing %s: %s"
    // with the system's text, once (a file that failed before fails
    // silently); its name joins failed(). Files the sink has closed are let
    // go, the open one stays held. Returns 0, or 1 when a file failed.
    // Example: if (written.flush()) return -1; // then the manifest
    int flush() override;

    // The progress line that shows each file as it is flushed (null: none).
    void show_on(progress_line_t *line) { line_ = line; }

    // The target names of every file whose flush failed, in the run so far:
    // what they were said to hold since their last good flush is not there.
    const std::vector<std::string> &failed() const override { return failed_; }

  private:
    struct held_t {
        copy_job_t job;         // for the kind's write line
        std::string targetname; // the path the sink wrote
        int fd = -1;            // held for the flush
        bool open = true;       // the sink still writes it
        int failed_errno = 0;   // a flush ahead of the point failed (fd is then -1)
    };
    void flush_closed_early();
    std::vector<held_t> held_; // one per name, in the order first opened
    std::vector<std::string> failed_;
    progress_line_t *line_ = nullptr;
};
