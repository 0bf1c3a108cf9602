// What a backup says at its end about CSS encryption: the files it wrote
// still scrambled, and why a drive refused to read.
#pragma once

#include "checks/scramble_count.h"
#include "disc/disc.h"

// After a backup of dvd: for each target of scrambled with scrambled packs
// one line with their count, then why they are still scrambled (libdvdcss
// could not be loaded, or it was and got no key). Returns status when no
// target has scrambled packs, else EXIT_STILL_SCRAMBLED for a backup that was
// made (status EXIT_DONE) and status for one that failed.
// Example: return DVDReportScrambled(dvd, scrambled, run_mode(...));
int DVDReportScrambled(const disc_t *dvd, const scramble_observer_t &scrambled, int status);

// After a backup of dvd that failed at a read: when its device is a block
// device and the disc is CSS-protected (the drive says so, or, where it
// can't say, scrambled packs arrived), one line that explains that a drive
// refuses scrambled sectors without libdvdcss's authentication.
// Example: if (watch.failed()) DVDExplainRefusedRead(dvd, scrambled);
void DVDExplainRefusedRead(const disc_t *dvd, const scramble_observer_t &scrambled);
