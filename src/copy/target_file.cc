/*
 * Opens a target for writing after looking at what its path already holds. An existing path is
 * announced, then refused unless it is a regular file, and only then emptied by the open. A path
 * that stat can't find goes straight to fopen, with "creating" instead of "opening" in its error
 * line.
 */
#include "copy/target_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

void say_exists(const char *targetname, target_kind kind) {
    switch (kind) {
    case target_kind::ifo:
        std::fprintf(stderr, "The IFO file %s exists will try to over write it.\n", targetname);
        break;
    case target_kind::bup:
        std::fprintf(stderr, "The BUP file %s exists will try to over write it.\n", targetname);
        break;
    case target_kind::menu:
        std::fprintf(stderr, "The Menu file %s exists will try to over write it.\n", targetname);
        break;
    case target_kind::title:
        std::fprintf(stderr, "The Title file %s exists will try to over write it.\n", targetname);
        break;
    }
}

// The path stands before the word "file" here but after it in say_exists; the texts are matched
// byte for byte, so keep both orders.
void say_not_valid(const char *targetname, target_kind kind) {
    switch (kind) {
    case target_kind::ifo:
        std::fprintf(stderr, "The IFO %s file is not valid, it may be a directory\n", targetname);
        break;
    case target_kind::bup:
        std::fprintf(stderr, "The BUP %s file is not valid, it may be a directory\n", targetname);
        break;
    case target_kind::menu:
        std::fprintf(stderr, "The Menu %s file is not valid, it may be a directory\n", targetname);
        break;
    case target_kind::title:
        std::fprintf(stderr, "The Title %s file is not valid, it may be a directory\n", targetname);
        break;
    }
}

} // namespace

file_ptr open_target(const char *targetname, target_kind kind) {
    struct stat fileinfo;
    // stat follows symbolic links, so a link to a regular file is written through. Any stat error,
    // not just a missing name, leads to the create branch, where fopen reports the reason if it
    // fails too.
    if (stat(targetname, &fileinfo) == 0) {
        say_exists(targetname, kind);
        // Must precede fopen: opening a FIFO for writing, for example, would wait for a reader. A
        // directory gets both lines, the announcement and the refusal.
        if (!S_ISREG(fileinfo.st_mode)) {
            say_not_valid(targetname, kind);
            return nullptr;
        }
        file_ptr out(std::fopen(targetname, "wb"));
        if (!out) {
            // Saved at once, because the fprintf before strerror may change errno.
            const int saved_errno = errno;
            std::fprintf(stderr, "Error opening %s\n", targetname);
            std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
        }
        return out;
    }
    file_ptr out(std::fopen(targetname, "wb"));
    if (!out) {
        const int saved_errno = errno;
        std::fprintf(stderr, "Error creating %s\n", targetname);
        std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
    }
    return out;
}
