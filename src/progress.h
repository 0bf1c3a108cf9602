// One progress line on standard error while a backup copies, when standard
// error is a terminal:
//   VTS_01_1.VOB  45%  460.5/1023.9 MiB  92.3 MiB/s  0:06 left  all 38% 0:54 left
// redrawn in place at most ten times a second as bytes come, and by a thread
// of its own at least once a second while none do (a read blocked on a bad
// block), the speed then giving way to the time since the last bytes:
//   VTS_01_1.VOB  45%  460.5/1023.9 MiB  no data for 7 s  all 38% -:-- left
// and, while the files written are flushed to the disk, the file flushed:
//   VTS_01_1.VOB  flushing for 2 s  all 100%
// A time left is shown only when progress_time_left_known says so; "-:--"
// stands for it before. A line wider than the terminal loses its least
// important parts first (progress_fit_line) and never wraps.
// When standard error is not a terminal (one check as a run begins),
// nothing is written, no thread is started, and every call returns at once.
//
// The line is an object, progress_line_t, that the run holds and lends to
// whatever draws on it or measures for it: the progress observer, the
// rescue session and its reader, the flush of the files written. Every
// call takes it as its first argument; a null line draws and measures
// nothing. What a signal handler must reach (that its line is on its way)
// is the interrupt's (interrupt.h).
//
// While a run shows progress, stderr is a stream that clears the line before
// each write, so every message of the program, perror's and the library
// logger's lines included, stands whole on its own line with no call at the
// message sites. Output comes out unbuffered, as it does through the real
// stderr, which is restored when the run ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct progress_shared_t; // progress.cc: what the line's drawing thread shares with the run

// One progress line. Begins drawing only with progress_begin_run; ends a run
// still begun when it goes. The line's calls may come from any thread.
// Example: progress_line_t line; const progress_run_t run(&line, plan_bytes(plan));
class progress_line_t {
  public:
    progress_line_t();
    ~progress_line_t();
    progress_line_t(const progress_line_t &) = delete;
    progress_line_t &operator=(const progress_line_t &) = delete;
    progress_shared_t &shared() { return *shared_; }

  private:
    std::unique_ptr<progress_shared_t> shared_;
};

// Starts a run that will copy run_bytes in all (the "all" part of the line).
// A run begun inside a run is part of the outer one: only the outermost
// begin and end count.
void progress_begin_run(progress_line_t *line, int64_t run_bytes);

// Before a run that resumes an earlier one: the next run begun counts bytes
// of it as done already (what the earlier run wrote and this one won't write
// again), so that its percent and time left are true from the first drawing.
// They count toward no speed.
void progress_hold_run(progress_line_t *line, int64_t bytes);

// Ends the run: stops the redrawing thread, clears the line and gives stderr back.
void progress_end_run(progress_line_t *line);

// The file now written: its path (the line shows the last component) and the
// bytes it will get. Draws the line when a tenth of a second has passed since
// the last drawing, or at the run's first file.
void progress_begin_file(progress_line_t *line, const char *targetname, int64_t file_bytes);

// The same for the next file begun: bytes of it are there already and are
// counted done in the file (and not again in the run, whose held bytes
// include them).
void progress_hold_file(progress_line_t *line, int64_t bytes);

// Counts bytes written to the current file and redraws as above. Reads the
// clock once per call: call it once per chunk, never per block.
void progress_advance(progress_line_t *line, int64_t bytes);

// A rescue run's count of unreadable blocks so far, shown after the file's
// percent ("VTS_01_1.VOB  45%  12 unreadable  460.5/...") from this call to
// the end of the run; runs without the call show no count.
void progress_set_unreadable(progress_line_t *line, int64_t blocks);

// A read of the disc failed (a rescue reads on): no time left is shown
// until reads have gone well for a while again.
void progress_read_failed(progress_line_t *line);

// targetname is being flushed to the disk: the line shows it in place of the
// file's progress, from at once when no flush was shown, until the next
// bytes, the next file, or the call with nullptr at the flush's end.
// Example: progress_flushing(path); fdatasync(fd); ... progress_flushing(nullptr);
void progress_flushing(progress_line_t *line, const char *targetname);

// What the line knows when it draws a time left.
struct progress_pace_t {
    double measured_seconds = 0.0;       // since the run's first drawing
    int64_t counted_bytes = 0;           // copied in this run since then
    int64_t countable_bytes = 0;         // what this run copies in all (held bytes not)
    double since_data_seconds = 0.0;     // since the last bytes came
    double since_failure_seconds = -1.0; // since the last failed read; < 0: none yet
};

// Whether a time left means something: the speed was measured for 2 s and
// over 1 % of the bytes, bytes are coming (none for a second is a stall),
// and no read failed in the last 2 s.
// Example: progress_time_left_known({2.5, 20 << 20, 1 << 30, 0.1, -1}) is true.
bool progress_time_left_known(const progress_pace_t &pace);

// A rescue's phase ("copying", "trimming", "scraping", "retrying"; null:
// the one set before) and its count of failed reads so far, shown after the
// unreadable count once a read failed ("VTS_01_1.VOB  45%  12 unreadable
// trimming, 14 failed reads  460.5/...") to the end of the run; once a
// failed read was measured, with the time failed reads took and the time the
// blocks left will take (progress_rescue_seconds_left, from the last
// progress_set_rescue_left): "14 failed reads in 0:28, 5:10 to go". A new phase
// draws the line when due; a new count shows at the next drawing.
void progress_set_phase(progress_line_t *line, const char *phase, int64_t failed_reads);

// What a rescue has left to try, from its map (in every file), as its
// checkpoints see it.
struct progress_rescue_left_t {
    int64_t read_bytes = 0;        // read (+) so far
    int64_t untried_bytes = 0;     // ?
    int64_t untrimmed_blocks = 0;  // *
    int64_t untrimmed_areas = 0;   // the * ranges
    int64_t unscraped_blocks = 0;  // /
    int64_t unreadable_blocks = 0; // -
    bool quick = false;            // no scraping: / stays
};

// What a rescue measured of its reads: failed reads and the wall time they
// took; reads that gave bytes and theirs; and of the blocks trimming and
// scraping went through, how many came out bad (for trimming: bad or left
// not scraped, counted when an area is done).
struct progress_rescue_pace_t {
    int64_t failed_reads = 0;
    double failed_seconds = 0.0;
    int64_t good_bytes = 0;
    double good_seconds = 0.0;
    int64_t trimmed_blocks = 0;
    int64_t trimmed_bad_blocks = 0;
    int64_t scraped_blocks = 0;
    int64_t scraped_bad_blocks = 0;
};

// The seconds the blocks left will take, or -1 before a failed read was
// measured, while untried bytes are left and no good read was, or while a
// not-trimmed area has blocks between its edges and trimming has finished
// no area yet (how many of them are bad is not known: one scratch in a
// failed chunk, or a bad area through). The model: untried bytes at the
// measured speed of good reads; each not-trimmed area two failed reads at
// its edges (one for a single block), its other blocks bad (then scraped)
// in the share trimming found in the areas it finished, the rest read one
// by one at the good speed; every not-scraped block (with quick, none) a
// failed read in the share scraping found so far (all, before it), else a
// good one. A failed read costs the measured mean. Retry passes are not in it.
// Example: progress_rescue_seconds_left({0, 0, 2, 1, 0, 0, false}, {4, 8.0}) is 4.0.
double progress_rescue_seconds_left(const progress_rescue_left_t &left,
                                    const progress_rescue_pace_t &pace);

// A rescue's checkpoint: what is left, for the line's estimate and for
// progress_rescue_estimate. Measures the reads since the last checkpoint
// (kept whether or not the line is shown). Cheap; call it at each checkpoint.
void progress_set_rescue_left(progress_line_t *line, const progress_rescue_left_t &left);

// The failed reads measured so far and their seconds, and the seconds the
// blocks left at the last checkpoint will take (-1: not known), with
// scraping when scrape (a quick run's rest, tried by the same command
// without --quick), else as the checkpoint said. False when no failed read
// was measured.
bool progress_rescue_estimate(progress_line_t *line, bool scrape, int64_t *failed_reads,
                              double *failed_seconds, double *seconds_left);

// After a rescue's last lines, when it left blocks to try and measured a
// failed read: "<n> failed read(s) took <m:ss>; the <blocks> block(s) left
// to try would take about <m:ss> more\n" (without "about ..." when that is
// not known) on standard error. scrape as for progress_rescue_estimate.
void progress_say_rescue_estimate(progress_line_t *line, bool scrape);

// One part of the progress line, with the spaces that lead it in, and how
// long it stays on a narrow terminal: a part of rank PROGRESS_KEPT (the
// file's name and percent, a flush) always, the others by rank, the lowest
// going first.
constexpr int PROGRESS_KEPT = 100;
// The ranks of the other parts, from the first to go: a time left not known
// yet ("-:-- left") is of rank 0; then the file's time left, the speed, the
// file's MiB, the run's time left, the run's percent, the time failed reads
// took, the time since the last bytes came, the count of failed reads,
// the rescue's time to go, its phase, and last its count of unreadable
// blocks: on a narrow terminal a rescue still shows how it goes.
constexpr int PROGRESS_RANK_FILE_LEFT = 1;
constexpr int PROGRESS_RANK_SPEED = 2;
constexpr int PROGRESS_RANK_MIB = 3;
constexpr int PROGRESS_RANK_RUN_LEFT = 4;
constexpr int PROGRESS_RANK_ALL = 5;
constexpr int PROGRESS_RANK_FAILED_SECONDS = 6;
constexpr int PROGRESS_RANK_STALL = 7;
constexpr int PROGRESS_RANK_FAILED_READS = 8;
constexpr int PROGRESS_RANK_TO_GO = 9;
constexpr int PROGRESS_RANK_PHASE = 10;
constexpr int PROGRESS_RANK_UNREADABLE = 11;
struct progress_part_t {
    const char *text;
    int rank;
};

// The line of parts, in their order, that fits in columns - 1 columns: the
// parts of the lowest rank (of equal ranks, the rightmost) left out first,
// one at a time, until the rest fits; what is kept and still too wide is
// cut there. A line never wraps.
// Example: progress_fit_line({{"A.VOB", PROGRESS_KEPT}, {"  50%", PROGRESS_KEPT},
//                             {"  1 unreadable", 2}, {"  9.0 MiB/s", 1}}, 25)
//          is "A.VOB  50%  1 unreadable".
std::string progress_fit_line(const std::vector<progress_part_t> &parts, int columns);

// "m:ss", or "h:mm:ss" from an hour on (at most "99:59:59").
void progress_format_seconds(double seconds, char (&out)[16]);

// A run of line for the length of a scope, so that every return ends it.
// Example: const progress_run_t progress(&line, plan_bytes(plan));
class progress_run_t {
  public:
    progress_run_t(progress_line_t *line, int64_t run_bytes) : line_(line) {
        progress_begin_run(line_, run_bytes);
    }
    ~progress_run_t() { progress_end_run(line_); }
    progress_run_t(const progress_run_t &) = delete;
    progress_run_t &operator=(const progress_run_t &) = delete;

  private:
    progress_line_t *line_;
};
