#include "cli/css_notice.h"

#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>

#include "disc/disc_open.h"
#include "disc/drive_copyright.h"
#include "exit_status.h"
#include "file_report.h"

int DVDReportScrambled(const disc_t *dvd, const scramble_observer_t &scrambled, int status) {
    if (scrambled.targets().empty())
        return status;
    for (const scrambled_target_t &target : scrambled.targets())
        say_file("%s has CSS-scrambled blocks: %" PRId64 "\n", target.targetname.c_str(),
                 target.packs);
    if (disc_css_library_loaded(*dvd))
        std::fprintf(stderr, "The disc is CSS-encrypted and libdvdcss was loaded but could not get "
                             "its keys, so these files are still scrambled and will not play.\n");
    else
        std::fprintf(stderr,
                     "The disc is CSS-encrypted and libdvdcss could not be loaded, so these "
                     "files are still scrambled and will not play. Install libdvdcss "
                     "(Debian: the libdvd-pkg package) and run again.\n");
    return status == EXIT_DONE ? EXIT_STILL_SCRAMBLED : status;
}

void DVDExplainRefusedRead(const disc_t *dvd, const scramble_observer_t &scrambled) {
    const char *device = dvd->device.c_str();
    struct stat info;
    // An image file or a directory has no drive that could refuse, so only a block device gets an
    // explanation.
    if (stat(device, &info) != 0 || !S_ISBLK(info.st_mode))
        return;
    const drive_copyright_t copyright = drive_copyright(device);
    // When the drive's answer is unknown, scrambled packs counted in this run serve as evidence
    // instead; with any other answer but css they are not consulted.
    const bool protected_disc =
        copyright == drive_copyright_t::css ||
        (copyright == drive_copyright_t::unknown && !scrambled.targets().empty());
    if (!protected_disc)
        return;
    if (disc_css_library_loaded(*dvd))
        std::fprintf(stderr, "The drive refused to read the CSS-encrypted disc although libdvdcss "
                             "was loaded: the drive's region may not be the disc's.\n");
    else
        std::fprintf(stderr, "A drive refuses to read CSS-scrambled sectors until libdvdcss has "
                             "authenticated with it, and libdvdcss could not be loaded. Install "
                             "libdvdcss (Debian: the libdvd-pkg package) and run again.\n");
}
