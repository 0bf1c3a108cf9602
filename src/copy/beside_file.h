// A target file that replaces an existing one only once it is whole: written
// under "<name>.new" in the same directory, created exclusively, flushed to
// the disk and renamed over the name, the directory flushed after. Until the
// rename the name keeps the file it had, whatever the copy meets; a copy that
// fails takes its temporary away. A signal that ends the run takes it away
// too (interrupt_set_temporary).
#pragma once

#include <string>

#include "copy/plan.h"

// Opens path's temporary for writing: "<path>.new", created anew and
// exclusively with mode (less the umask; what a killed run left under that
// name is removed first).
// Returns the descriptor with *temporary named, or -1 with *error the errno
// of the open (*temporary named, or "" when the name is too long).
// Example: const int fd = beside_open("/backup/X/VIDEO_TS/VTS_01_1.VOB", &temp, &error);
int beside_open(const char *path, std::string *temporary, int *error, int mode = 0666);

// After the last write: flushes fd (fdatasync), closes it, renames temporary
// over path and flushes path's directory. Returns 0, or the errno of the
// step that failed; fd is closed either way, and the temporary removed when
// it was not renamed.
int beside_commit(int fd, const std::string &temporary, const char *path);

// After a failure: closes fd (when >= 0) and removes temporary.
void beside_abandon(int fd, const std::string &temporary);

// What stands at "<path>.new", the temporary that a run cut off while it
// wrote path beside the file it replaces (kill -9, a power cut) leaves.
enum class leftover_t {
    none,      // nothing there
    removable, // a file, a link, a FIFO or a socket: the run takes it away
    refused,   // a directory, which no run removes
};

// What stands at "<path>.new", named in *temporary (empty when the name is too long).
leftover_t beside_leftover(const char *path, std::string *temporary);

// Before a backup's first block: the leftover temporary of each file the
// plan writes goes, whether the run writes that file beside or in place (a
// rescue), so that none outlives the run that follows the one cut off.
// Returns 0, or 1 after "%s is not a regular file\n" (a directory there:
// nothing is removed) or "Error removing %s\n%s\n" and the system's text.
// With only_check, nothing is removed (a dry run: the same refusal).
// Example: if (remove_leftover_temporaries(plan, "/backup", "MOVIE", false)) status = -1;
int remove_leftover_temporaries(const plan_t &plan, const char *targetdir, const char *title_name,
                                bool only_check);
