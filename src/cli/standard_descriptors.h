// Descriptors 0, 1 and 2 that the caller left closed, and standard output
// after a text the run writes there.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens later takes its number and receives the messages or
// the report. Call it first thing in main. Returns 0, or 1 when /dev/null
// can't be opened (nothing is written then: standard error may be closed).
int open_closed_standard_descriptors();

// Flushes what the run wrote to standard output (what: "report", "help",
// "version"): a text that never reached its reader (a full disk, a closed
// pipe) is none. Returns 0, or 1 after "Error writing the %s to standard
// output\n" with what.
// Example: if (flush_standard_output("report")) return EXIT_FAILED;
int flush_standard_output(const char *what);
