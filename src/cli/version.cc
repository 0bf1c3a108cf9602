/*
 * Prints two versions fixed at compile time, the project's from the build and libdvdread's from
 * its header, then flushes to learn whether the output arrived.
 */
#include "cli/version.h"

#include <cstdio>

#include <dvdread/version.h>

#ifndef DISCVAULT_VERSION
#error "the build sets DISCVAULT_VERSION to the project's version"
#endif

int print_version() {
    std::printf("discvault %s\n", DISCVAULT_VERSION);
    std::printf("built with libdvdread %s\n", DVDREAD_VERSION_STRING);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Error writing the version to standard output\n");
        return 1;
    }
    return 0;
}
