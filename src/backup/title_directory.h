// The title directory, <target>/<title name>/: the one object that stands
// for what the program keeps there beside VIDEO_TS. It tells which disc the
// directory holds (title_identity.h), keeps one run at a time in it
// (title_lock.h), appends the run's record to its discvault.log, and is the
// one place that decides when a byte is promised: its durable point flushes
// what the run wrote, then saves the rescue map or the manifest, or appends
// the record's line.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "backup/own_file.h"
#include "backup/run_record.h"
#include "disc/disc.h"
#include "file_report.h"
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
    int lock_fds[2] = {-1, -1}; // VIDEO_TS's and the directory's, from title_directory_lock
    char manifest_path[PATH_BYTES] = {};      // <targetdir>/<title name>/SHA256SUMS
    char manifest_temp_path[PATH_BYTES] = {}; // "<manifest_path>.new"
    // The manifest as a signal that ends the run leaves it
    // (title_directory_hold_manifest); empty: the manifest stays as it is.
    std::vector<char> signal_manifest;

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

// Takes the directory's lock (title_lock.h: VIDEO_TS's and its own, each
// where it is a directory), held until the object goes. Returns 0, or 1
// after "Another discvault run is writing %s\n" (or when the directory has
// no name: its path was too long).
// Example: if (title_directory_lock(dir)) return EXIT_FAILED;
int title_directory_lock(title_directory_t &dir);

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

// What the text of a durable save is, once the flush is made.
enum class durable_text_t {
    save,   // the text is to replace the file
    skip,   // nothing changes: the file stays as it is
    failed, // nothing is saved, after its lines
};

// One of the directory's own files (its rescue map, its manifest) as a
// durable point saves it: written beside as "<path>.new", flushed, renamed
// over path, the directory flushed (replace_own_file).
struct durable_save_t {
    const char *path = nullptr;
    mode_t mode = 0644;         // for the new file, less the umask
    own_room_t *room = nullptr; // room held for its replacements, or null
    // The text, made once the files written since are flushed; failed names
    // every target whose flush failed in the run so far (what the file may
    // claim of them is what it claimed at their last good flush).
    std::function<durable_text_t(const std::vector<std::string> &failed, std::string *text)> text;
    // The lines of a replacement the system refused: the file it refused
    // (path or its temporary), the errno, and the failed write or flush of
    // the temporary, if that was it (file_report.h).
    void (*say_failed)(const char *path, const char *failed_path, int error,
                       const file_failure_t &failure) = nullptr;
};

// What title_directory_durable_point returns, as bits.
constexpr int DURABLE_FLUSH_FAILED = 1;
constexpr int DURABLE_SAVE_FAILED = 2;

// The durable point: every target file the run wrote since the last one
// (dir.written) flushed to the disk, then, with save, the own file saved,
// so that it claims only bytes that are there; without one it comes before
// the record's line. A file whose flush failed, here or at an earlier point
// of the run, is "failed" in the record (the lines came with the flush:
// written_files_t::flush). Every mode reaches a map save, a manifest write
// and the record's line through here. Returns 0, or DURABLE_FLUSH_FAILED
// (the run then ends as a failed write; the save is still made, its text
// knowing what failed) and/or DURABLE_SAVE_FAILED after the save's lines
// (the file is as it was).
// Example: if (title_directory_durable_point(dir) != 0) status = -1;
// Example: if (title_directory_durable_point(dir, &map_save) & DURABLE_SAVE_FAILED) ...
int title_directory_durable_point(title_directory_t &dir, const durable_save_t *save = nullptr);

// The manifest (dir.manifest_path) as a signal that ends the run is to
// leave it: text, with the line of every file the run wrote whole so far
// and no line that a file changed since would belie; empty: the manifest
// stays as it is. From then on the signal flushes the file system and
// replaces the manifest by text (as replace_own_file, with the calls a
// signal handler may make) before the record's line.
// Example: title_directory_hold_manifest(dir, format_manifest(manifest));
void title_directory_hold_manifest(title_directory_t &dir, const std::string &text);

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
