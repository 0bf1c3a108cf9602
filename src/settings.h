// The two run settings that the command line sets once, before the disc is
// opened, and that the inventories read.
#pragma once

extern int verbose; // -v: 1 = size listings, 2 = progress traces too
extern int aspect;  // -a: preferred display aspect ratio, 0 = 4:3, 3 = 16:9
