// The backup tree <targetdir>/<title name>/VIDEO_TS.
#pragma once

// Creates the three levels in turn with mode 0700, reusing those that exist
// as directories. A level that exists but is no directory gets its message
// and the next level is tried. Returns 0 when every level was passed; returns
// 1 after a failed mkdir (its message and the system's text) or a path longer
// than 259 characters (its message).
// Example: if (make_target_tree("/backup", "MOVIE")) ... /backup/MOVIE/VIDEO_TS is missing
int make_target_tree(const char *targetdir, const char *title_name);
