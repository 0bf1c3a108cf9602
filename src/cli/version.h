// The program's version, for --version.
#pragma once

// Writes "discvault <version>" and the version of libdvdread it was built
// with to standard output. Returns 0, or 1 after a line on standard error
// when standard output could not take it.
// Example: if (options.show_version) return print_version() == 0 ? 0 : -1;
int print_version();
