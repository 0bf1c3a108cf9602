// The record of one backup run: what it was asked, which disc it read, what
// it wrote and how it ended, as the one JSON line it appends to its title
// directory's discvault.log:
//   {"start":"2026-12-26T07:47:12Z","end":"2026-12-26T07:48:02Z",
//    "version":"0.1","libdvdread":"6.1.3","command":["discvault","-M",...],
//    "disc":{"path":"/dev/sr0","label":"MOVIE","id":"0123...cdef"},"feature_title":1,"mode":"-M",
//    "files":[{"name":"VIDEO_TS/VIDEO_TS.IFO","bytes":12288,"result":"written"},...],
//    "unreadable_blocks":null,"status":0,"status_text":"backup complete",
//    "unplayed_unreadable_blocks":null,
//    "target":"/backup","summary":"9 files, 1024.3 MiB in 41.2 s into /backup/MOVIE",
//    "reason":null}
// (one line in the file; the disc's path and the target absolute). The line is laid out in pieces
// ahead of time, so that a signal handler can finish it with async-signal-safe calls alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class record_result_t { written, failed, incomplete, removed };

struct record_file_t {
    std::string name;       // relative to the title directory: "VIDEO_TS/VTS_01_1.VOB"
    std::string targetname; // the path written
    int64_t bytes = 0;      // the file's size once the run is done with it
    record_result_t result = record_result_t::written;
};

struct run_record_t {
    std::string start; // UTC, "2026-12-26T07:47:12Z"
    std::chrono::steady_clock::time_point started;
    std::string version;
    std::string libdvdread;
    std::vector<std::string> command; // argv as given, before the options are read
    std::string disc_path;
    bool has_label = false; // false on a directory tree: the label is null
    std::string label;      // the label's bytes as read, trailing blanks trimmed
    std::string disc_id;    // 32 lower-case hex digits; "" gives null
    std::string mode;       // "-M", "-t 2 -s 1 -e 3", as a rescue map's "# run:" line
    // The feature the disc's navigation plays (before the mode); 0: null.
    int feature_title = 0;
    // --image: 1 when its VOB blocks came through libdvdcss, 0 when every
    // block is as on the disc (after the mode: "image":{"decrypted":true});
    // -1 for the file modes, which write no such field.
    int image_decrypted = -1;
    bool rescue = false; // unreadable_blocks is a number, read from *unreadable_blocks
    const int64_t *unreadable_blocks = nullptr;
    // Of those, the blocks that lie only in what the disc never plays.
    const int64_t *unplayed_unreadable_blocks = nullptr;
    std::vector<record_file_t> files; // in the order first written
    int current = -1;                 // files index of the file being written, or -1
    std::string target;               // the target directory, absolute: "/backup"
    std::string title_directory;      // target/<title name>, as the summary names it
    // The summary line as the run says it, without its '\n'; "" until the
    // run's end, and a line finished without one (a signal) counts it then.
    std::string summary;
    std::string reason; // why a failed run failed, one line; "" gives null
};

// A record whose start is now, with the command line as given.
// Example: run_record_t record = record_begin(argc, argv);
run_record_t record_begin(int argc, char **argv);

// seconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ" in text (21 bytes), with
// arithmetic alone (async-signal-safe).
void utc_text(int64_t seconds, char (&text)[21]);

// The short phrase of an exit status: "backup complete" (0), "blocks
// unreadable" (3), "written, still encrypted" (5), "backup failed" (255),
// "interrupted by SIGINT" (130; SIGHUP 129, SIGTERM 143), else "failed".
const char *record_status_text(int status);

// A relative path made absolute against the working directory, its
// directories resolved and its last component kept as given; path itself
// when that fails. An absolute path stays as given (a symlink such as
// /dev/cdrom, or one in the directories, stays itself), less doubled
// slashes, "." components and a trailing slash.
// Example: absolute_path("disc.iso") is "/home/me/disc.iso"
std::string absolute_path(const std::string &path);

// "<files> files, <MiB> MiB in <seconds> s", the MiB and seconds to a tenth
// (rounded half up): the summary line's counts. elapsed_ns >= 0.
std::string record_summary_counts(int files, int64_t bytes, int64_t elapsed_ns);

// The files of the record that the run wrote (not removed) and their bytes.
void record_written(const run_record_t &record, int *files, int64_t *bytes);

// The record's line laid out for a late finish: the text around the end
// time, the size of the file being written, the unreadable count and the
// status, which the finish fills in.
struct record_pieces_t {
    std::string before_end; // {"start":"...","end":"
    std::string
        before_bytes; // ","version":... up to the bytes of the current file, or past all files
    std::string
        current_path; // the current file's path, whose size is taken at the finish; "" when none
    std::string before_unreadable; // the rest of the files, then ],"unreadable_blocks":
    bool rescue = false;
    const int64_t *unreadable_blocks = nullptr;
    const int64_t *unplayed_unreadable_blocks = nullptr;
    bool lead_newline = false; // the file's last line lacks its end: a '\n' goes first
    std::string target;        // ,"target":"...","summary":
    std::string summary;       // the quoted summary, or "" to count it at the finish:
    int summary_files = 0;     // the files written, the current one included
    int64_t summary_bytes = 0; // their bytes, the current file's left out
    int64_t started_ns = 0;    // the run's start on the steady clock
    std::string summary_into;  // the rest of the summary's string: " into ...\""
    std::string reason;        // ,"reason":...}
};

// Lays out record's line as it stands.
record_pieces_t record_pieces(const run_record_t &record);

// The bytes a finished line of pieces can take, the terminating '\n' included.
std::size_t record_line_room(const record_pieces_t &pieces);

// Writes the finished line into line (record_line_room bytes): the end time
// now, the current file's size (stat), the unreadable count, status and its
// phrase, the summary (counted now when the record had none). Returns the
// line's bytes. Only async-signal-safe calls.
std::size_t record_finish_line(const record_pieces_t &pieces, int status, char *line);

// The whole line of a record that is done (no current file), with '\n'.
std::string record_line(const run_record_t &record, int status);

// The disc of a record line: its label ("" when null) and id ("" when null).
// Returns 0, or 1 when the line is no record line.
int record_line_disc(const std::string &line, std::string *label, std::string *id);
