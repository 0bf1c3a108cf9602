// One run at a time per title directory: an exclusive flock, without
// waiting, on <targetdir>/<title_name>/VIDEO_TS and on <targetdir>/<title_name>,
// each where it is a directory. A file mode's run and an image run of one
// title directory exclude each other, and an earlier build, which locks
// VIDEO_TS alone, still meets the lock it knows. The title directory holds
// its locks (title_directory_lock); lock_title_directory is the same for a
// run that keeps them until the process ends.
#pragma once

// Takes the lock of the directory at path where there is one, its
// descriptor in *fd (left -1 when there is no directory). Returns 0 when
// it is held or there is nothing to lock (the run then fails where it
// writes, as before); 1 after "Another discvault run is writing %s\n" (the
// directory held) when another process holds it.
// Example: int fd = -1; if (lock_directory("/backup/MOVIE", &fd)) return -1;
int lock_directory(const char *path, int *fd);

// Both locks of <targetdir>/<title_name>, held until the process ends.
// Returns 0, or 1 after the line of lock_directory (or a path too long).
// Example: if (lock_title_directory("/backup", "MOVIE")) return -1;
int lock_title_directory(const char *targetdir, const char *title_name);
