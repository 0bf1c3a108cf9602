#include "quiet_thread.h"

#include <csignal>

int start_quiet_thread(pthread_t *thread, void *(*body)(void *), void *arg) {
    // A new thread starts with its creator's mask: block the signals around
    // the creation, so that the thread never runs a moment without them held.
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    const int masked = pthread_sigmask(SIG_BLOCK, &held, &before);
    if (masked != 0)
        return masked;
    const int started = pthread_create(thread, nullptr, body, arg);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}
