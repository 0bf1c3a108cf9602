// Descriptors 0, 1 and 2 that the caller left closed.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens later takes its number and receives the messages or
// the report. Call it first thing in main. Returns 0, or 1 when /dev/null
// can't be opened (nothing is written then: standard error may be closed).
int open_closed_standard_descriptors();
