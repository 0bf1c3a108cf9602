// The usage text, shown for -h, -? and every refused command line, and the
// help of --help built on it.
#pragma once

// Writes the usage text to standard error and ends the process with EXIT_USAGE.
// Example: if (read_options(argc, argv, &options)) usage();
[[noreturn]] void usage();

// Writes the usage text, the long options and a pointer to the manual page
// to standard output. Returns 0, or 1 after a line on standard error when
// standard output could not take it (a full disk, a closed pipe).
// Example: if (options.show_help) return print_help() == 0 ? EXIT_DONE : EXIT_FAILED;
int print_help();
