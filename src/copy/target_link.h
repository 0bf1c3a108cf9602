// A target file whose name is a link, of either kind, to a file that is not
// the backup's alone: a hard link (as snapshots made with cp -al or rsync
// --link-dest leave) or a symbolic link. A run never writes through such a
// name into the other file; the name gets a file of its own first.
#pragma once

// Where path is a symbolic link, or a regular file of more than one link,
// replaces it by a new file of its own: created exclusively at
// "<path>.new" (a regular file of one link left there by a run that was cut
// off is removed first), holding the bytes the name gave when keep_bytes
// (a file resumed in place) or empty, flushed to the disk, renamed over
// path and the directory flushed. The other file keeps every byte. Any
// other path (none there, a file of one link, a directory) is left as it
// is. Returns 0, or 1 after "Error creating %s\n" and the system's text.
// Example: if (unshare_target(path, false)) return 1; fd = open(path, O_WRONLY | O_TRUNC);
int unshare_target(const char *path, bool keep_bytes);
