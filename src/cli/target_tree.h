// The backup tree <targetdir>/<title name>/VIDEO_TS, and the title directory
// alone: made, or foreseen for a dry run.
#pragma once

// Creates the three levels in turn with mode 0700, reusing those that exist
// as directories. A level that exists but is no directory gets its message
// and the next level is tried. Returns 0 when every level was passed; returns
// 1 after a failed mkdir (its message, the system's text, then
// "<path>: can't be created: <system text>"), a path longer
// than 259 characters (its message), or a title directory or VIDEO_TS that
// is a symbolic link, after
// "%s is a symbolic link; the backup goes only into a directory of its own\n".
// Example: if (make_target_tree("/backup", "MOVIE")) ... /backup/MOVIE/VIDEO_TS is missing
int make_target_tree(const char *targetdir, const char *title_name);

// The first two levels, <targetdir> and <targetdir>/<title_name>, as
// make_target_tree makes them (a title directory that is a symbolic link
// refused); with refuse_other_files a level that exists but is no directory
// also ends it with 1 after its message and
// "<path>: not a directory; move it away, or give another -o or -n".
// Example: if (make_title_directory("/backup", "MOVIE", true)) ... no /backup/MOVIE
int make_title_directory(const char *targetdir, const char *title_name, bool refuse_other_files);

// As make_target_tree and make_title_directory, creating nothing: a missing
// level counts as made when its parent is a directory that the process may
// write to and search (or would itself be made), and the lines of a level
// that mkdir would refuse are those the run gives, with the error that the
// parent shows. A VIDEO_TS that exists but is no directory ends it with 1
// after its message and the same path line (the run fails at its first file
// there).
// Example: if (foresee_target_tree(run.targetdir, title_name)) return -1; // as the backup would
int foresee_target_tree(const char *targetdir, const char *title_name);
int foresee_title_directory(const char *targetdir, const char *title_name, bool refuse_other_files);
