// SIGINT, SIGTERM and SIGHUP during a backup: one line naming what is left
// incomplete, then the program ends by the same signal, so the caller sees
// how it ended. Everything else only tells this module what is going on.
#pragma once

#include <csignal>

// Installs the handlers for the rest of the run. run_path names what the run
// leaves incomplete while no file is being written (the title's VIDEO_TS).
// On a signal the handler writes "Interrupted: %s is incomplete\n" to
// standard error with the file being written, or else run_path (on a
// terminal after clearing the line, and with disc text escaped as in
// shown_text), calls the save hook and the last word, restores the default
// action and raises the signal again. Returns 0, or 1 after "Can't catch the
// interrupt signals\n" when a handler can't be installed.
// Example: if (interrupt_install("/backup/MOVIE/VIDEO_TS")) return EXIT_FAILED;
int interrupt_install(const char *run_path);

// SIGINT, SIGTERM and SIGHUP held (blocked) for the object's life, so that
// a handler never sees state that is being changed.
// Example: { const interrupt_held_t held; state = next; }
class interrupt_held_t {
  public:
    interrupt_held_t();
    ~interrupt_held_t();
    interrupt_held_t(const interrupt_held_t &) = delete;
    interrupt_held_t &operator=(const interrupt_held_t &) = delete;

  private:
    sigset_t before_;
};

// The target file written from now on; nullptr when none is.
void interrupt_set_file(const char *targetname);

// A temporary that a signal ending the run takes away (unlink) before its
// line, or nullptr: a file written beside the one it is to replace.
void interrupt_set_temporary(const char *path);

// What to save when a signal ends the run (a rescue's map), or nullptr. The
// hook runs inside the signal handler: it may only make async-signal-safe
// calls (open, write, fsync, rename, close) on state it prepared before.
// Example: interrupt_set_save(save_map_now, &map);
void interrupt_set_save(void (*save)(void *context), void *context);

// What to write last when a signal ends the run (the run's record), or
// nullptr: called after the save hook with the signal's number, under the
// same rules as the save hook.
// Example: interrupt_set_last_word(write_record_now, &directory);
void interrupt_set_last_word(void (*last_word)(void *context, int signal_number), void *context);

// The file being written for the length of a scope.
// Example: const interrupt_file_t current(targetname);
class interrupt_file_t {
  public:
    explicit interrupt_file_t(const char *targetname) { interrupt_set_file(targetname); }
    ~interrupt_file_t() { interrupt_set_file(nullptr); }
    interrupt_file_t(const interrupt_file_t &) = delete;
    interrupt_file_t &operator=(const interrupt_file_t &) = delete;
};

// For a run whose save hook needs ordinary calls (a rescue formats and
// writes its map): from now on the handler only notes the first signal, and
// the program ends at its next interrupt_poll() as the handler would end it
// (the line, the hook, the same signal again), the hook then running
// outside the handler. A second signal ends the program at once.
void interrupt_defer();

// For the progress line (progress.h), the one other writer on the terminal:
// true once a signal's line is on its way, after which no drawing starts.
// Async-signal-safe.
bool interrupt_silenced();

// The progress line's timer thread around each of its drawings (true
// before, false after): the handler waits for one under way before its
// line, so that nothing is written into it.
void interrupt_drawing(bool drawing);

// After interrupt_defer: ends the program when a signal was noted; returns
// at once when none was.
// Example: after each read, interrupt_poll();
void interrupt_poll();
