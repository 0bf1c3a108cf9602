// Threads of the program's own that never take SIGINT, SIGTERM or SIGHUP:
// those signals reach the thread that runs the backup, whose handler
// (interrupt.h) writes its line once.
#pragma once

#include <pthread.h>

// Starts body(arg) in a new thread with SIGINT, SIGTERM and SIGHUP blocked
// in it; the caller's signal mask is as it was on return. Returns 0, or
// pthread_create's error number (no thread was started).
// Example: if (start_quiet_thread(&w->thread, hash_loop, w) != 0) ... no thread
int start_quiet_thread(pthread_t *thread, void *(*body)(void *), void *arg);
