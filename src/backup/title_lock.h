// One run at a time per title directory.
#pragma once

// Takes an exclusive flock on <targetdir>/<title_name>/VIDEO_TS, the
// directory itself, without waiting. The lock is held until the process
// ends. Returns 0 when it is held, or when there is no directory there to
// lock (the run then fails where it writes, as before); returns 1 after
// "Another discvault run is writing %s\n" when another process holds it.
// Example: if (lock_title_directory("/backup", "MOVIE")) return -1;
int lock_title_directory(const char *targetdir, const char *title_name);
