// The title directory, <target>/<title name>/: the one object that stands
// for what the program keeps there beside VIDEO_TS. It tells which disc the
// directory holds (title_identity.h), keeps one run at a time in it
// (title_lock.h), and appends the run's record to its discvault.log.
#pragma once

#include <string>
#include <vector>

#include "backup/run_record.h"
#include "disc/disc.h"
#include "path.h"
#include "said_lines.h"

// The target files a run wrote since its last durable point, which the next
// one flushes (copy/written_files.h keeps them for the sink).
class unflushed_files_t {
  public:
    virtual ~unflushed_files_t() = default;
    // Flushes every file to the disk. Returns 0, or 1 after the lines of
    // each file whose flush failed.
    virtual int flush() = 0;
    // The target names of every file whose flush failed in the run so far.
    virtual const std::vector<std::string> &failed() const = 0;
};

struct title_directory_t {
    char path[PATH_BYTES] = {};        // <targetdir>/<title name>
    char record_path[PATH_BYTES] = {}; // <targetdir>/<title name>/discvault.log
    int record_fd = -1;                // open from title_directory_open_record on
    run_record_t *record = nullptr;    // borrowed, from the same call on
    record_pieces_t pieces;            // the record's line as a signal would end it
    std::vector<char> line;            // room for that line, ready before the signal
    bool lead_newline = false;         // the record's last line lacked its '\n'
    said_lines_t said;                 // the run's lines, for a failed run's reason
    std::string summary_lead;          // the summary up to its path: "9 files, ... into "
    // What the run copied from the disc, for the summary; -1: the files' bytes.
    int64_t copied_bytes = -1;
    unflushed_files_t *written = nullptr; // borrowed: what the run wrote, for the durable point

    title_directory_t() = default;
    ~title_directory_t();
    title_directory_t(const title_directory_t &) = delete;
    title_directory_t &operator=(const title_directory_t &) = delete;
};

// Names the title directory of title_name in targetdir. A path
// too long leaves the names empty, with nothing to check and no record
// (making the tree says why).
// Example: title_directory_t dir; title_directory_name(dir, "/backup", "MOVIE");
void title_directory_name(title_directory_t &dir, const char *targetdir, const char *title_name);

// Refuses the disc when the directory holds another one's backup (see
// refuse_another_disc). Returns 0 to go ahead, 1 after its line.
int title_directory_check_disc(const title_directory_t &dir, disc_t *dvd, const char *disc_id);

// Once the directory exists: opens (creating) its discvault.log to append,
// never through a symlink, and sets aside room for one line on the disk, so
// that the record of a run that filled the disk still fits. The record gets
// the target and title directory as absolute paths, and from then on keeps
// the lines the run says on standard error (said_lines.h); a record whose
// last line lacks its '\n' gets one before the run's line. From then on a
// signal that ends the run appends record's line (status 128+n, the file
// being written "incomplete") before the program ends. record is borrowed
// until title_directory_close_record. Returns 0 (also when the record's
// path is too long to have one), or 1 after
// "Error creating %s\n" and the system's text.
int title_directory_open_record(title_directory_t &dir, run_record_t &record);

// Lays out the record's line anew after a change of the record, with the
// signals held. A context for record_sink_t: title_directory_refresh(&dir).
void title_directory_refresh(void *dir);

// The durable point before the record's line: every file the run wrote
// since the last one (dir.written) flushed to the disk, so that the line
// claims only bytes that are there. A file whose flush failed, here or at
// an earlier point of the run, is "failed" in the record (the lines came
// with the flush: written_files_t::flush). Returns 0,
// or 1 after such a failure: the run then ends as a failed write.
// Example: if (title_directory_durable_point(dir) != 0) status = -1;
int title_directory_durable_point(title_directory_t &dir);

// Appends the record's line with the run's exit status (-1 counts as 255)
// in one write and flushes it to the disk. The line holds the record's
// summary, the files line (as title_directory_say_summary says it) when it
// has none, and for a failed run (no status 0, 3 or 5) its reason: the
// record's, else said_reason of the lines said since the record opened; a line that could not be
// written whole is taken away again. Returns 0, or 1 after "Error writing %s\n" and the system's
// text. Nothing is appended when no record was opened.
int title_directory_close_record(title_directory_t &dir, int status);

// The line of a backup that ended well, as its record holds it:
//   "<files> files, <MiB> MiB in <seconds> s into <title directory>\n"
// (the files the run wrote; the MiB the run copied from the disc, less than
// the files hold when it resumed a rescue, as copied_bytes gave them, else
// the files' bytes; the seconds from the record's start to its close; the
// title directory's absolute path), on a terminal at every verbosity,
// elsewhere from -v 1.
void title_directory_say_summary(const title_directory_t &dir, int verbosity);
