// A target file that replaces an existing one only once it is whole: written
// under "<name>.new" in the same directory, created exclusively, flushed to
// the disk and renamed over the name, the directory flushed after. Until the
// rename the name keeps the file it had, whatever the copy meets; a copy that
// fails takes its temporary away. A signal that ends the run takes it away
// too (interrupt_set_temporary).
#pragma once

#include <string>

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
