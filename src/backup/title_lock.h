// One run at a time per title directory: an exclusive flock, without
// waiting, on <targetdir>/<title_name>/VIDEO_TS and on <targetdir>/<title_name>,
// each where it is a directory. A file mode's run and an image run of one
// title directory exclude each other, and an earlier build, which locks
// VIDEO_TS alone, still meets the lock it knows. The title directory takes
// and holds its locks (title_directory_lock).
#pragma once

// Takes the lock of the directory at path where there is one, its
// descriptor in *fd (left -1 when there is no directory). Returns 0 when
// it is held or there is nothing to lock (the run then fails where it
// writes, as before); 1 after "Another discvault run is writing %s\n" (the
// directory held) when another process holds it.
// Example: int fd = -1; if (lock_directory("/backup/MOVIE", &fd)) return -1;
int lock_directory(const char *path, int *fd);
