// The usage text, shown for -h, -? and every refused command line.
#pragma once

// Writes the usage text to standard error and ends the process with status 1.
// Example: if (read_options(argc, argv, &options)) usage();
[[noreturn]] void usage();
