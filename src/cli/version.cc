/*
 * Prints the program's version and those of the libdvdread and libdvdnav headers it was compiled
 * with, then returns whether standard output took the lines.
 */
#include "cli/version.h"

#include <cstdio>

#include <dvdnav/version.h>
#include <dvdread/version.h>

#include "cli/standard_descriptors.h"

#ifndef DISCVAULT_VERSION
#error "the build sets DISCVAULT_VERSION to the project's version"
#endif

int print_version() {
    std::printf("discvault %s\n", DISCVAULT_VERSION);
    std::printf("built with libdvdread %s\n", DVDREAD_VERSION_STRING);
    std::printf("built with libdvdnav %s\n", DVDNAV_VERSION_STRING);
    return flush_standard_output("version");
}
