#include "progress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "interrupt.h"
#include "quiet_thread.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
// While no byte comes (a read blocked on a bad block), the timer redraws this often.
constexpr auto STALL_REDRAW_INTERVAL = std::chrono::seconds(1);
constexpr double RATE_SECONDS = 2.0; // the rate follows the last few seconds' speed
// A time left needs this long a measurement, this share of the bytes (in
// percent), and this long since the last failed read.
constexpr double LEFT_MEASURED_SECONDS = 2.0;
constexpr int64_t LEFT_MEASURED_PERCENT = 1;
constexpr double LEFT_AFTER_FAILURE_SECONDS = 2.0;
constexpr double MIB = 1024.0 * 1024.0;
constexpr char CLEAR[] = "\r\033[K"; // to column 0, erase to the end of the line

struct progress_state_t {
    int depth = 0;   // runs begun and not ended; only the outermost counts
    bool on = false; // this run draws
    bool shown = false;
    FILE *saved_stderr = nullptr;
    FILE *clearing_stderr = nullptr;

    char name[64] = {};
    int64_t run_bytes = 0; // all files of the run
    int64_t run_done_bytes = 0;
    int64_t file_bytes = 0;
    int64_t file_done_bytes = 0;

    bool drawn = false; // the line was drawn once in this run
    clock_type::time_point last_draw;
    clock_type::time_point sample_time; // when run_done_bytes was sample_bytes
    int64_t sample_bytes = 0;
    double rate_bytes_per_second = 0.0; // 0 until measured
    int64_t unreadable_blocks = -1;     // -1: no count on the line
    char phase[16] = {};                // a rescue's phase, "" for none
    int64_t failed_reads = 0;           // a rescue's, shown with its phase
    clock_type::time_point last_data;   // of the last bytes counted, or the run's begin
    int64_t file_held_bytes = 0;        // for the next file begun (progress_hold_file)
    int64_t run_held_bytes = 0;         // done before the run began (progress_hold_run)
    clock_type::time_point first_draw;
    bool read_failed = false; // a read failed in this run, last at last_failure
    clock_type::time_point last_failure;

    bool flushing = false; // the line shows flush_name being flushed since flush_began
    bool flush_drawn = false;
    char flush_name[64] = {};
    clock_type::time_point flush_began;

    bool timer_running = false;
    bool timer_stop = false;
    pthread_t timer{};
};

// A rescue's measurement, kept whether or not the line is shown (the
// summary says it too), with lock held.
struct rescue_measure_t {
    progress_rescue_pace_t pace;
    progress_rescue_left_t left; // at the last checkpoint
    bool have_left = false;
    clock_type::time_point mark; // the last checkpoint or phase begun: a read starts after it
    bool have_mark = false;
    clock_type::time_point first; // the first checkpoint
    int64_t first_read_bytes = 0; // read then
    double first_failed_seconds = 0.0;
    int64_t seen_failed_reads = 0;    // the count progress_set_phase had last
    int64_t pending_failed_reads = 0; // measured by progress_read_failed, not yet in that count
    char phase[16] = {};
    bool trim_based = false; // trim_base is this trimming's last fold
    progress_rescue_left_t trim_base;
};

void write_all(const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

int terminal_columns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

int percent(int64_t done, int64_t total) {
    if (total <= 0 || done >= total) {
        return 100;
    }
    return static_cast<int>(done * 100 / total);
}

double seconds_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// Everything but held_run_bytes, which is set before a run, is read and
// written with lock held: the timer thread draws too.
struct progress_shared_t {
    std::mutex lock;
    std::condition_variable timer_wake;
    progress_state_t state;
    int64_t held_run_bytes = 0; // for the next run begun (progress_hold_run)
    // A rescue's measurement, kept whether or not the line is shown (the
    // summary says it too).
    rescue_measure_t measure;
    pid_t pid = 0; // of the process whose run draws

    void clear_line();
    ssize_t write_clearing(const char *data, std::size_t size);
    bool time_left_known(clock_type::time_point now);
    void format_left(char (&out)[48], const char *prefix, int64_t bytes, bool known);
    void measure_failed(int64_t reads, clock_type::time_point now);
    void format_rescue_cost(char (&spent_part)[32], char (&to_go_part)[32]);
    void measure_rate(clock_type::time_point now);
    void put_line(const std::vector<progress_part_t> &parts);
    void draw_flushing(clock_type::time_point now);
    void draw(clock_type::time_point now);
    void draw_when_due(clock_type::time_point now);
    void redraw_while_stalled();

    void hold_run(int64_t bytes) { held_run_bytes = bytes; }
    void begin_run(int64_t run_bytes);
    void end_run();
    void hold_file(int64_t bytes);
    void begin_file(const char *targetname, int64_t file_bytes);
    void advance(int64_t bytes);
    void set_unreadable(int64_t blocks);
    void read_failed();
    void flushing(const char *targetname);
    void set_phase(const char *phase, int64_t failed_reads);
    void set_rescue_left(const progress_rescue_left_t &left);
    bool rescue_estimate(bool scrape, int64_t *failed_reads, double *failed_seconds,
                         double *seconds_left);
    void say_rescue_estimate(bool scrape);
};

namespace {

// The stream's write function and the timer thread's body: the line's own.
ssize_t clearing_write(void *cookie, const char *data, std::size_t size) {
    return static_cast<progress_shared_t *>(cookie)->write_clearing(data, size);
}

void *redraw_thread(void *shared) {
    static_cast<progress_shared_t *>(shared)->redraw_while_stalled();
    return nullptr;
}

} // namespace

void progress_shared_t::clear_line() {
    if (state.shown) {
        write_all(CLEAR, sizeof CLEAR - 1);
        state.shown = false;
    }
}

// The write function of the stream that stands in for stderr during a run:
// the text goes on to the stream that stood there before (unbuffered, as
// this one), which may keep it too (said_lines.h).
ssize_t progress_shared_t::write_clearing(const char *data, std::size_t size) {
    const int saved_errno = errno;
    // A child forked while the timer thread held the lock (a guarded probe)
    // writes without it: no thread of the child would ever give it back.
    std::unique_lock<std::mutex> held(lock, std::defer_lock);
    if (::getpid() == pid) {
        held.lock();
    }
    clear_line();
    std::fwrite(data, 1, size, state.saved_stderr);
    errno = saved_errno;
    return static_cast<ssize_t>(size);
}

bool progress_shared_t::time_left_known(clock_type::time_point now) {
    progress_pace_t pace;
    pace.measured_seconds = seconds_between(state.first_draw, now);
    pace.counted_bytes = state.run_done_bytes - state.run_held_bytes;
    pace.countable_bytes = state.run_bytes - state.run_held_bytes;
    pace.since_data_seconds = seconds_between(state.last_data, now);
    pace.since_failure_seconds = state.read_failed ? seconds_between(state.last_failure, now) : -1;
    return progress_time_left_known(pace);
}

// prefix and "m:ss left" or "h:mm:ss left" for the time that bytes take at
// the measured rate, "-:-- left" while it means nothing.
void progress_shared_t::format_left(char (&out)[48], const char *prefix, int64_t bytes,
                                    bool known) {
    if (!known) {
        std::snprintf(out, sizeof out, "%s-:-- left", prefix);
        return;
    }
    char text[16];
    progress_format_seconds(static_cast<double>(bytes) / state.rate_bytes_per_second, text);
    std::snprintf(out, sizeof out, "%s%s left", prefix, text);
}

// Failed reads since the mark: their wall time, shared out.
void progress_shared_t::measure_failed(int64_t reads, clock_type::time_point now) {
    if (reads <= 0 || !measure.have_mark) {
        return;
    }
    measure.pace.failed_reads += reads;
    measure.pace.failed_seconds += seconds_between(measure.mark, now);
    measure.mark = now;
}

// A rescue's line parts once a failed read was measured: the time failed
// reads took (" in 0:28") and, when known, the time to go (", 5:10 to go").
void progress_shared_t::format_rescue_cost(char (&spent_part)[32], char (&to_go_part)[32]) {
    spent_part[0] = '\0';
    to_go_part[0] = '\0';
    if (measure.pace.failed_reads == 0) {
        return;
    }
    char spent[16];
    progress_format_seconds(measure.pace.failed_seconds, spent);
    std::snprintf(spent_part, sizeof spent_part, " in %s", spent);
    const double left_seconds =
        measure.have_left ? progress_rescue_seconds_left(measure.left, measure.pace) : -1.0;
    if (left_seconds < 0.0) {
        return;
    }
    char left[16];
    progress_format_seconds(left_seconds, left);
    std::snprintf(to_go_part, sizeof to_go_part, ", %s to go", left);
}

void progress_shared_t::measure_rate(clock_type::time_point now) {
    const double seconds = std::chrono::duration<double>(now - state.sample_time).count();
    if (seconds <= 0.0) {
        return;
    }
    const double recent = static_cast<double>(state.run_done_bytes - state.sample_bytes) / seconds;
    if (state.rate_bytes_per_second <= 0.0) {
        state.rate_bytes_per_second = recent;
    } else {
        const double weight = seconds / (seconds + RATE_SECONDS);
        state.rate_bytes_per_second += (recent - state.rate_bytes_per_second) * weight;
    }
    state.sample_time = now;
    state.sample_bytes = state.run_done_bytes;
}

// Writes the line: "\r" text, erased to the end, fitted to one character
// fewer than the terminal's width (a line as wide as the terminal wraps, and
// \r then redraws only its last row).
void progress_shared_t::put_line(const std::vector<progress_part_t> &parts) {
    const std::string text = "\r" + progress_fit_line(parts, terminal_columns()) + (CLEAR + 1);
    write_all(text.data(), text.size());
    state.shown = true;
}

void progress_shared_t::draw_flushing(clock_type::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - state.flush_began);
    char flushing[40] = "  flushing";
    if (seconds.count() >= 1) {
        std::snprintf(flushing, sizeof flushing, "  flushing for %lld s",
                      static_cast<long long>(seconds.count()));
    }
    char all[32];
    std::snprintf(all, sizeof all, "  all %d%%", percent(state.run_done_bytes, state.run_bytes));
    state.flush_drawn = true;
    put_line(
        {{state.flush_name, PROGRESS_KEPT}, {flushing, PROGRESS_KEPT}, {all, PROGRESS_RANK_ALL}});
}

void progress_shared_t::draw(clock_type::time_point now) {
    // After the interrupt handler's line nothing is drawn under it (a save
    // of the map flushes, which would show).
    if (interrupt_silenced()) {
        return;
    }
    const auto stalled = std::chrono::duration_cast<std::chrono::seconds>(now - state.last_data);
    if (state.drawn) {
        measure_rate(now);
    } else {
        state.sample_time = now;
        state.sample_bytes = state.run_done_bytes;
        state.first_draw = now;
    }
    state.drawn = true;
    state.last_draw = now;
    if (state.flushing) {
        draw_flushing(now);
        return;
    }
    const bool known = time_left_known(now) && state.rate_bytes_per_second > 0.0;

    char percent_part[16];
    std::snprintf(percent_part, sizeof percent_part, "  %3d%%",
                  percent(state.file_done_bytes, state.file_bytes));
    std::vector<progress_part_t> parts = {{state.name, PROGRESS_KEPT},
                                          {percent_part, PROGRESS_KEPT}};
    // A rescue's count stands after the file's percent, then its phase, its
    // failed reads, what they took and the time to go.
    char unreadable[48];
    char phase[32];
    char failed[48];
    char spent[32];
    char to_go[32];
    if (state.unreadable_blocks >= 0) {
        std::snprintf(unreadable, sizeof unreadable, "  %lld unreadable",
                      static_cast<long long>(state.unreadable_blocks));
        parts.push_back({unreadable, PROGRESS_RANK_UNREADABLE});
    }
    if (state.unreadable_blocks >= 0 && state.phase[0] != '\0' && state.failed_reads > 0) {
        std::snprintf(phase, sizeof phase, "  %s", state.phase);
        std::snprintf(failed, sizeof failed, ", %lld failed %s",
                      static_cast<long long>(state.failed_reads),
                      state.failed_reads == 1 ? "read" : "reads");
        format_rescue_cost(spent, to_go);
        parts.insert(parts.end(), {{phase, PROGRESS_RANK_PHASE},
                                   {failed, PROGRESS_RANK_FAILED_READS},
                                   {spent, PROGRESS_RANK_FAILED_SECONDS},
                                   {to_go, PROGRESS_RANK_TO_GO}});
    }
    // Hundredths for the small files (IFOs are a few KiB), tenths above.
    const int decimals = state.file_bytes < 10 * 1024 * 1024 ? 2 : 1;
    char mib[64];
    std::snprintf(mib, sizeof mib, "  %.*f/%.*f MiB", decimals,
                  static_cast<double>(state.file_done_bytes) / MIB, decimals,
                  static_cast<double>(state.file_bytes) / MIB);
    parts.push_back({mib, PROGRESS_RANK_MIB});
    // While no byte comes, how long since the last did stands for the speed.
    char speed[48];
    char file_left[48];
    if (stalled >= STALL_REDRAW_INTERVAL) {
        std::snprintf(speed, sizeof speed, "  no data for %lld s",
                      static_cast<long long>(stalled.count()));
        parts.push_back({speed, PROGRESS_RANK_STALL});
    } else {
        if (state.rate_bytes_per_second > 0.0) {
            std::snprintf(speed, sizeof speed, "  %.1f MiB/s", state.rate_bytes_per_second / MIB);
        } else {
            std::snprintf(speed, sizeof speed, "  --.- MiB/s");
        }
        format_left(file_left, "  ", state.file_bytes - state.file_done_bytes, known);
        parts.insert(parts.end(), {{speed, PROGRESS_RANK_SPEED},
                                   {file_left, known ? PROGRESS_RANK_FILE_LEFT : 0}});
    }
    char all[32];
    std::snprintf(all, sizeof all, "  all %d%%", percent(state.run_done_bytes, state.run_bytes));
    char run_left[48];
    format_left(run_left, " ", state.run_bytes - state.run_done_bytes, known);
    parts.insert(parts.end(),
                 {{all, PROGRESS_RANK_ALL}, {run_left, known ? PROGRESS_RANK_RUN_LEFT : 0}});
    put_line(parts);
}

void progress_shared_t::draw_when_due(clock_type::time_point now) {
    if (state.drawn && now - state.last_draw < REDRAW_INTERVAL) {
        return;
    }
    draw(now);
}

// Redraws the line once a second while nothing else does: a read that
// blocks for seconds still shows the time passing.
void progress_shared_t::redraw_while_stalled() {
    std::unique_lock<std::mutex> held(lock);
    while (!state.timer_stop) {
        timer_wake.wait_for(held, STALL_REDRAW_INTERVAL / 4);
        const clock_type::time_point now = clock_type::now();
        // A flush of a file not drawn yet is drawn as soon as the rate allows.
        const bool due =
            now - state.last_draw >= STALL_REDRAW_INTERVAL ||
            (state.flushing && !state.flush_drawn && now - state.last_draw >= REDRAW_INTERVAL);
        if (state.timer_stop || !state.drawn || !due) {
            continue;
        }
        interrupt_drawing(true);
        if (!interrupt_silenced()) {
            draw(now);
        }
        interrupt_drawing(false);
    }
}

void progress_shared_t::begin_run(int64_t run_bytes) {
    std::unique_lock<std::mutex> held(lock);
    if (state.depth++ > 0) {
        return;
    }
    state = progress_state_t{};
    state.depth = 1;
    const int64_t held_bytes = held_run_bytes;
    held_run_bytes = 0;
    if (!isatty(STDERR_FILENO)) {
        return;
    }
    FILE *clearing = fopencookie(this, "w", {nullptr, clearing_write, nullptr, nullptr});
    if (clearing == nullptr) {
        return;
    }
    std::setvbuf(clearing, nullptr, _IONBF, 0);
    state.on = true;
    state.run_bytes = run_bytes;
    state.run_done_bytes = std::min(held_bytes, run_bytes);
    state.run_held_bytes = state.run_done_bytes;
    state.last_data = clock_type::now();
    state.clearing_stderr = clearing;
    state.saved_stderr = stderr;
    // glibc's stderr is an ordinary variable, there to be reassigned.
    stderr = clearing;
    pid = ::getpid();
    // Without the timer the line is drawn as bytes come, as it was.
    state.timer_running = start_quiet_thread(&state.timer, redraw_thread, this) == 0;
}

void progress_shared_t::end_run() {
    std::unique_lock<std::mutex> held(lock);
    if (state.depth == 0 || --state.depth > 0) {
        return;
    }
    if (!state.on) {
        return;
    }
    if (state.timer_running) {
        state.timer_stop = true;
        timer_wake.notify_one();
        held.unlock();
        pthread_join(state.timer, nullptr);
        held.lock();
    }
    clear_line();
    stderr = state.saved_stderr;
    std::fclose(state.clearing_stderr);
    state = progress_state_t{};
}

void progress_shared_t::hold_file(int64_t bytes) {
    const std::lock_guard<std::mutex> held(lock);
    state.file_held_bytes = bytes;
}

void progress_shared_t::begin_file(const char *targetname, int64_t file_bytes) {
    const std::lock_guard<std::mutex> held(lock);
    const int64_t held_bytes = state.file_held_bytes;
    state.file_held_bytes = 0;
    if (!state.on) {
        return;
    }
    const char *slash = std::strrchr(targetname, '/');
    std::snprintf(state.name, sizeof state.name, "%s", slash == nullptr ? targetname : slash + 1);
    state.file_bytes = file_bytes;
    state.file_done_bytes = std::min(held_bytes, file_bytes);
    state.flushing = false;
    draw_when_due(clock_type::now());
}

void progress_shared_t::advance(int64_t bytes) {
    const std::lock_guard<std::mutex> held(lock);
    if (!state.on) {
        return;
    }
    state.file_done_bytes += bytes;
    state.run_done_bytes += bytes;
    const clock_type::time_point now = clock_type::now();
    if (bytes > 0) {
        state.last_data = now;
        state.flushing = false;
    }
    draw_when_due(now);
}

void progress_shared_t::set_unreadable(int64_t blocks) {
    const std::lock_guard<std::mutex> held(lock);
    if (!state.on || state.unreadable_blocks == blocks) {
        return;
    }
    state.unreadable_blocks = blocks;
    draw_when_due(clock_type::now());
}

void progress_shared_t::read_failed() {
    const std::lock_guard<std::mutex> held(lock);
    state.read_failed = true;
    state.last_failure = clock_type::now();
    // An IFO's block: the rescue's count takes it in later.
    measure_failed(1, state.last_failure);
    ++measure.pending_failed_reads;
}

void progress_shared_t::flushing(const char *targetname) {
    const std::lock_guard<std::mutex> held(lock);
    if (!state.on) {
        return;
    }
    if (targetname == nullptr) {
        state.flushing = false;
        return;
    }
    const clock_type::time_point now = clock_type::now();
    const bool begun = !state.flushing;
    if (begun) {
        state.flush_began = now;
    }
    const char *slash = std::strrchr(targetname, '/');
    std::snprintf(state.flush_name, sizeof state.flush_name, "%s",
                  slash == nullptr ? targetname : slash + 1);
    state.flushing = true;
    state.flush_drawn = false;
    // The flush's first file is drawn at once: the line says why nothing moves.
    if (begun) {
        draw(now);
    } else {
        draw_when_due(now);
    }
}

void progress_shared_t::set_phase(const char *phase, int64_t failed_reads) {
    const std::lock_guard<std::mutex> held(lock);
    const clock_type::time_point now = clock_type::now();
    const int64_t taken = std::min(measure.pending_failed_reads,
                                   std::max<int64_t>(failed_reads - measure.seen_failed_reads, 0));
    measure.pending_failed_reads -= taken;
    measure_failed(failed_reads - measure.seen_failed_reads - taken, now);
    // A new failure holds the time left back, as progress_read_failed does.
    if (failed_reads > measure.seen_failed_reads) {
        state.read_failed = true;
        state.last_failure = now;
    }
    measure.seen_failed_reads = failed_reads;
    if (phase != nullptr) {
        std::snprintf(measure.phase, sizeof measure.phase, "%s", phase);
        measure.mark = now;
        measure.have_mark = true;
    }
    if (!state.on) {
        return;
    }
    state.unreadable_blocks = std::max<int64_t>(state.unreadable_blocks, 0);
    state.failed_reads = failed_reads;
    // A new phase shows when due; a count, with the next drawing.
    if (phase != nullptr && std::strcmp(phase, state.phase) != 0) {
        std::snprintf(state.phase, sizeof state.phase, "%s", phase);
        draw_when_due(clock_type::now());
    }
}

void progress_shared_t::set_rescue_left(const progress_rescue_left_t &left) {
    const std::lock_guard<std::mutex> held(lock);
    const clock_type::time_point now = clock_type::now();
    // The speed of good reads: the bytes read since the first checkpoint in
    // the time since then that failed reads did not take (what else a run
    // does between its reads, opening files, writing, is part of it).
    if (!measure.have_left) {
        measure.first = now;
        measure.first_read_bytes = left.read_bytes;
        measure.first_failed_seconds = measure.pace.failed_seconds;
    }
    measure.pace.good_bytes = std::max<int64_t>(left.read_bytes - measure.first_read_bytes, 0);
    measure.pace.good_seconds =
        std::max(seconds_between(measure.first, now) -
                     (measure.pace.failed_seconds - measure.first_failed_seconds),
                 0.0);
    const bool trimming = std::strcmp(measure.phase, "trimming") == 0;
    if (!trimming) {
        measure.trim_based = false;
    } else if (!measure.trim_based) {
        measure.trim_base = left;
        measure.trim_based = true;
    } else if (left.untrimmed_areas < measure.trim_base.untrimmed_areas) {
        // An area is done: what its blocks came out as.
        const progress_rescue_left_t &base = measure.trim_base;
        measure.pace.trimmed_blocks +=
            std::max<int64_t>(base.untrimmed_blocks - left.untrimmed_blocks, 0);
        measure.pace.trimmed_bad_blocks +=
            std::max<int64_t>(left.unscraped_blocks + left.unreadable_blocks -
                                  base.unscraped_blocks - base.unreadable_blocks,
                              0);
        measure.trim_base = left;
    }
    if (measure.have_left && std::strcmp(measure.phase, "scraping") == 0 &&
        left.unscraped_blocks < measure.left.unscraped_blocks) {
        measure.pace.scraped_blocks += measure.left.unscraped_blocks - left.unscraped_blocks;
        measure.pace.scraped_bad_blocks +=
            std::max<int64_t>(left.unreadable_blocks - measure.left.unreadable_blocks, 0);
    }
    measure.left = left;
    measure.have_left = true;
    measure.mark = now;
    measure.have_mark = true;
}

bool progress_shared_t::rescue_estimate(bool scrape, int64_t *failed_reads, double *failed_seconds,
                                        double *seconds_left) {
    const std::lock_guard<std::mutex> held(lock);
    progress_rescue_left_t left = measure.left;
    left.quick = left.quick && !scrape;
    *failed_reads = measure.pace.failed_reads;
    *failed_seconds = measure.pace.failed_seconds;
    *seconds_left = measure.have_left ? progress_rescue_seconds_left(left, measure.pace) : -1.0;
    return measure.pace.failed_reads > 0;
}

void progress_shared_t::say_rescue_estimate(bool scrape) {
    int64_t failed_reads = 0;
    double failed_seconds = 0.0;
    double seconds_left = -1.0;
    if (!rescue_estimate(scrape, &failed_reads, &failed_seconds, &seconds_left)) {
        return;
    }
    int64_t blocks = 0;
    {
        const std::lock_guard<std::mutex> held(lock);
        const progress_rescue_left_t &left = measure.left;
        blocks = left.untried_bytes / 2048 + left.untrimmed_blocks + left.unscraped_blocks;
    }
    if (blocks == 0) {
        return;
    }
    char spent[16];
    progress_format_seconds(failed_seconds, spent);
    const char *reads = failed_reads == 1 ? "read" : "reads";
    if (seconds_left < 0.0) {
        std::fprintf(stderr, "%lld failed %s took %s; %lld blocks are left to try\n",
                     static_cast<long long>(failed_reads), reads, spent,
                     static_cast<long long>(blocks));
        return;
    }
    char more[16];
    progress_format_seconds(seconds_left, more);
    std::fprintf(
        stderr, "%lld failed %s took %s; the %lld blocks left to try would take about %s\n",
        static_cast<long long>(failed_reads), reads, spent, static_cast<long long>(blocks), more);
}

bool progress_time_left_known(const progress_pace_t &pace) {
    return pace.measured_seconds >= LEFT_MEASURED_SECONDS && pace.countable_bytes > 0 &&
           pace.counted_bytes * 100 >= pace.countable_bytes * LEFT_MEASURED_PERCENT &&
           pace.since_data_seconds < std::chrono::duration<double>(STALL_REDRAW_INTERVAL).count() &&
           (pace.since_failure_seconds < 0.0 ||
            pace.since_failure_seconds >= LEFT_AFTER_FAILURE_SECONDS);
}

double progress_rescue_seconds_left(const progress_rescue_left_t &left,
                                    const progress_rescue_pace_t &pace) {
    if (pace.failed_reads <= 0) {
        return -1.0;
    }
    const bool speed_known = pace.good_bytes > 0 && pace.good_seconds > 0.0;
    if (left.untried_bytes > 0 && !speed_known) {
        return -1.0;
    }
    const double failed = pace.failed_seconds / static_cast<double>(pace.failed_reads);
    const double byte_seconds =
        speed_known ? pace.good_seconds / static_cast<double>(pace.good_bytes) : 0.0;
    const double block_seconds = byte_seconds * 2048.0;
    double seconds = static_cast<double>(left.untried_bytes) * byte_seconds;

    const int64_t edges = std::min(left.untrimmed_blocks, 2 * left.untrimmed_areas);
    // What lies between an area's edges is known only from an area trimmed:
    // a failed chunk may hold one scratch or be bad through.
    if (left.untrimmed_blocks > edges && pace.trimmed_blocks == 0) {
        return -1.0;
    }
    const double trim_share = pace.trimmed_blocks > 0
                                  ? static_cast<double>(pace.trimmed_bad_blocks) /
                                        static_cast<double>(pace.trimmed_blocks)
                                  : 1.0;
    const int64_t trim_bad = std::clamp(
        static_cast<int64_t>(static_cast<double>(left.untrimmed_blocks) * trim_share + 0.5), edges,
        left.untrimmed_blocks);
    seconds += static_cast<double>(edges) * failed +
               static_cast<double>(left.untrimmed_blocks - trim_bad) * block_seconds;
    if (left.quick) {
        return seconds;
    }
    const int64_t scrape = left.unscraped_blocks + trim_bad - edges;
    const double scrape_share = pace.scraped_blocks > 0
                                    ? static_cast<double>(pace.scraped_bad_blocks) /
                                          static_cast<double>(pace.scraped_blocks)
                                    : 1.0;
    seconds += static_cast<double>(scrape) *
               (scrape_share * failed + (1.0 - scrape_share) * block_seconds);
    return seconds;
}

std::string progress_fit_line(const std::vector<progress_part_t> &parts, int columns) {
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 0));
    std::vector<bool> kept(parts.size(), true);
    std::size_t width = 0;
    for (const progress_part_t &part : parts) {
        width += std::strlen(part.text);
    }
    while (width > room) {
        // The lowest rank goes, of equal ones the rightmost.
        std::size_t drop = parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (kept[i] && parts[i].rank < PROGRESS_KEPT &&
                (drop == parts.size() || parts[i].rank <= parts[drop].rank)) {
                drop = i;
            }
        }
        if (drop == parts.size()) {
            break;
        }
        kept[drop] = false;
        width -= std::strlen(parts[drop].text);
    }
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (kept[i]) {
            line += parts[i].text;
        }
    }
    if (line.size() > room) {
        line.resize(room);
    }
    return line;
}

void progress_format_seconds(double seconds, char (&out)[16]) {
    if (seconds >= 100.0 * 3600.0) {
        std::snprintf(out, sizeof out, "99:59:59");
        return;
    }
    const int whole = static_cast<int>(std::max(seconds, 0.0) + 0.5);
    if (whole < 3600) {
        std::snprintf(out, sizeof out, "%d:%02d", whole / 60, whole % 60);
    } else {
        std::snprintf(out, sizeof out, "%d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
    }
}

progress_line_t::progress_line_t() : shared_(std::make_unique<progress_shared_t>()) {}

progress_line_t::~progress_line_t() {
    // A run still begun ends with the line, however deep.
    while (shared_->state.depth > 0) {
        shared_->end_run();
    }
}

void progress_begin_run(progress_line_t *line, int64_t run_bytes) {
    if (line != nullptr) {
        line->shared().begin_run(run_bytes);
    }
}

void progress_hold_run(progress_line_t *line, int64_t bytes) {
    if (line != nullptr) {
        line->shared().hold_run(bytes);
    }
}

void progress_end_run(progress_line_t *line) {
    if (line != nullptr) {
        line->shared().end_run();
    }
}

void progress_begin_file(progress_line_t *line, const char *targetname, int64_t file_bytes) {
    if (line != nullptr) {
        line->shared().begin_file(targetname, file_bytes);
    }
}

void progress_hold_file(progress_line_t *line, int64_t bytes) {
    if (line != nullptr) {
        line->shared().hold_file(bytes);
    }
}

void progress_advance(progress_line_t *line, int64_t bytes) {
    if (line != nullptr) {
        line->shared().advance(bytes);
    }
}

void progress_set_unreadable(progress_line_t *line, int64_t blocks) {
    if (line != nullptr) {
        line->shared().set_unreadable(blocks);
    }
}

void progress_read_failed(progress_line_t *line) {
    if (line != nullptr) {
        line->shared().read_failed();
    }
}

void progress_flushing(progress_line_t *line, const char *targetname) {
    if (line != nullptr) {
        line->shared().flushing(targetname);
    }
}

void progress_set_phase(progress_line_t *line, const char *phase, int64_t failed_reads) {
    if (line != nullptr) {
        line->shared().set_phase(phase, failed_reads);
    }
}

void progress_set_rescue_left(progress_line_t *line, const progress_rescue_left_t &left) {
    if (line != nullptr) {
        line->shared().set_rescue_left(left);
    }
}

bool progress_rescue_estimate(progress_line_t *line, bool scrape, int64_t *failed_reads,
                              double *failed_seconds, double *seconds_left) {
    if (line == nullptr) {
        *failed_reads = 0;
        *failed_seconds = 0.0;
        *seconds_left = -1.0;
        return false;
    }
    return line->shared().rescue_estimate(scrape, failed_reads, failed_seconds, seconds_left);
}

void progress_say_rescue_estimate(progress_line_t *line, bool scrape) {
    if (line != nullptr) {
        line->shared().say_rescue_estimate(scrape);
    }
}
