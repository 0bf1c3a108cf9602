// One run at a time per title directory.
#pragma once

// Takes an exclusive flock, without waiting, on <targetdir>/<title_name>/VIDEO_TS
// and on <targetdir>/<title_name>, each where it is a directory: a file mode's run and
// an image run of one title directory exclude each other, and an earlier
// build, which locks VIDEO_TS alone, still meets the lock it knows. The
// locks are held until the process ends. Returns 0 when they are held, or
// when there is no directory there to lock (the run then fails where it
// writes, as before); returns 1 after "Another discvault run is writing %s\n"
// (the directory held) when another process holds one.
// Example: if (lock_title_directory("/backup", "MOVIE")) return -1;
int lock_title_directory(const char *targetdir, const char *title_name);
