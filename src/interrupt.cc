/*
 * Ends the program on a caught signal after cleaning up and saying what is incomplete. The setters
 * leave prepared texts and hooks in globals for end_by_signal, which on_signal calls directly or,
 * once interrupt_defer was called, leaves to the next interrupt_poll. Since the handler can break
 * in anywhere, the file and temporary names change only while the signals are held.
 */
#include "interrupt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "disc_text.h"
#include "path.h"

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Each name is prepared whole while the signals are held, so the handler
// only ever reads a finished text.
struct shown_name_t {
    char text[4 * PATH_BYTES + 1]; // a path with every byte escaped fits
};

shown_name_t run_name;
shown_name_t file_name;
std::atomic<const char *> current_file{nullptr};
char temporary_path[PATH_BYTES + 8];
std::atomic<bool> has_temporary{false};
std::atomic<void (*)(void *)> save_hook{nullptr};
std::atomic<void *> save_context{nullptr};
std::atomic<void (*)(void *, int)> last_word_hook{nullptr};
std::atomic<void *> last_word_context{nullptr};
bool on_terminal = false;

void prepare(shown_name_t &name, const char *path) {
    const std::string shown = shown_text(STDERR_FILENO, path);
    const std::size_t bytes = std::min(shown.size(), sizeof name.text - 1);
    std::memcpy(name.text, shown.data(), bytes);
    name.text[bytes] = '\0';
}

// Uses plain write, since stdio is not async-signal-safe. An error drops the rest of the text, so
// that the ending goes on.
void write_text(const char *text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The handler's word with the progress line's timer thread: once silenced
// is set, the thread starts no drawing, and the handler waits for the one
// it may be in the middle of.
std::atomic<bool> silenced{false};
std::atomic<bool> drawing_now{false};

std::atomic<bool> deferred{false};
volatile std::sig_atomic_t noted_signal = 0;

// The line, the save hook, the same signal again.
void end_by_signal(int signal_number) {
    // Silencing comes first: were the wait first, a new drawing could start right after it.
    silenced.store(true);
    while (drawing_now.load()) {
    }
    if (has_temporary.load())
        (void)unlink(temporary_path);
    if (on_terminal)
        write_text("\r\033[K");
    const char *file = current_file.load();
    write_text("Interrupted: ");
    write_text(file != nullptr ? file : run_name.text);
    write_text(" is incomplete\n");
    if (void (*save)(void *) = save_hook.load())
        save(save_context.load());
    if (void (*last_word)(void *, int) = last_word_hook.load())
        last_word(last_word_context.load(), signal_number);
    // The default action must be back before the signal is unblocked, or a pending one would enter
    // on_signal again. Inside the handler the signal is blocked, and without the unblocking raise
    // would only leave it pending.
    std::signal(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
}

extern "C" void on_signal(int signal_number) {
    const int saved_errno = errno;
    // Only the first signal is noted, and noted_signal is never cleared, so a later one takes the
    // branch below even while interrupt_poll is ending the run.
    if (deferred.load() && noted_signal == 0) {
        noted_signal = signal_number;
        errno = saved_errno;
        return;
    }
    if (deferred.load()) {
        // The second one: no line and no save.
        std::signal(signal_number, SIG_DFL);
        // The signal is blocked in here, so this takes effect when the handler returns.
        raise(signal_number);
        errno = saved_errno;
        return;
    }
    end_by_signal(signal_number);
    errno = saved_errno;
}

} // namespace

int interrupt_install(const char *run_path) {
    on_terminal = isatty(STDERR_FILENO) != 0;
    // The handler falls back on this name, so it is ready before the first sigaction.
    prepare(run_name, run_path);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    // A deferred signal returns to the read it came in: that read goes on.
    action.sa_flags = SA_RESTART;
    // Each signal holds back the other two while the handler runs, so that endings don't nest.
    sigemptyset(&action.sa_mask);
    for (const int signal_number : SIGNALS)
        sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : SIGNALS) {
        if (sigaction(signal_number, &action, nullptr) != 0) {
            std::fprintf(stderr, "Can't catch the interrupt signals\n");
            return 1;
        }
    }
    return 0;
}

interrupt_held_t::interrupt_held_t() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : SIGNALS)
        sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &before_);
}

// Puts back the earlier mask rather than unblocking, so that holds can nest.
interrupt_held_t::~interrupt_held_t() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void interrupt_set_file(const char *targetname) {
    if (targetname == nullptr) {
        current_file.store(nullptr);
        return;
    }
    // One buffer serves every file, and current_file may already point at it, so no signal may
    // come while it is rewritten.
    const interrupt_held_t held;
    prepare(file_name, targetname);
    current_file.store(file_name.text);
}

void interrupt_set_temporary(const char *path) {
    if (path == nullptr) {
        has_temporary.store(false);
        return;
    }
    const interrupt_held_t held;
    const std::size_t bytes = std::min(std::strlen(path), sizeof temporary_path - 1);
    std::memcpy(temporary_path, path, bytes);
    temporary_path[bytes] = '\0';
    has_temporary.store(true);
}

void interrupt_set_save(void (*save)(void *context), void *context) {
    // The context goes first, so a signal between the two stores can't pass the old context to the
    // new hook.
    save_context.store(context);
    save_hook.store(save);
}

void interrupt_set_last_word(void (*last_word)(void *context, int signal_number), void *context) {
    last_word_context.store(context);
    last_word_hook.store(last_word);
}

bool interrupt_silenced() { return silenced.load(); }

void interrupt_drawing(bool drawing) { drawing_now.store(drawing); }

void interrupt_defer() { deferred.store(true); }

void interrupt_poll() {
    const int signal_number = noted_signal;
    if (signal_number == 0)
        return;
    // Whatever stdio still holds goes out before the raw writes of end_by_signal, which keeps the
    // lines in order.
    std::fflush(stderr);
    end_by_signal(signal_number);
}
