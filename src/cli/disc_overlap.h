// A backup into the disc itself: the target tree is (partly) the disc's own
// files.
#pragma once

// Refuses a backup of the disc at device into <targetdir>/<title_name>/VIDEO_TS
// when that directory is one of the disc's own directories, or when a file
// there that a backup may write or remove (a DVD-Video name: VIDEO_TS.IFO,
// .BUP, .VOB, VTS_nn_k.IFO, .BUP, .VOB) is, through a link or not, a file of
// the disc or the disc image itself (the same device and inode). Returns 0
// when the backup touches none of the disc; returns 1 after
// "The backup would overwrite the disc's own %s\n" naming the target path.
// Example: if (refuse_backup_into_disc(options.dvd, "/backup", "MOVIE")) return -1;
int refuse_backup_into_disc(const char *device, const char *targetdir, const char *title_name);
