// Ejecting the disc from its drive once a backup is done with it.
#pragma once

// Asks the drive named by device to eject its disc (CDROMEJECT). Call it
// after every reader of the disc is closed. Returns 0; 1 after
// "Can't eject %s: %s\n" with the system's text (a source that is no drive,
// such as an image file or a directory, or a drive that refuses).
// Example: if (options.eject) DVDEjectDisc("/dev/sr0");
int DVDEjectDisc(const char *device);
