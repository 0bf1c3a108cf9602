// An authored disc image held in memory, with one IFO (and its BUP), or the
// blocks of its UDF file system, replaced by the fuzzer's bytes. libdvdread 6.1 takes its stream
// callbacks only when libdvdcss is present, so the image lives in a memory file that it opens by
// path, like any image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/disc.h"

// Loads the image once and finds the blocks and lengths of the two named
// files ("/VIDEO_TS/VTS_01_0.IFO"). The image is DISCVAULT_FUZZ_DISC from the
// environment, else the one the build authored. Exits with a message when
// the image or a file is missing: no target can run without them.
void load_memory_disc(const char *ifo_path, const char *bup_path);

// Loads the image once and finds the blocks of its UDF file system: every
// block before the first file's that begins with a valid descriptor tag (the
// volume descriptors, the anchor, the file set, the file entries, the
// directories). Exits with a message when there are none.
void load_memory_disc_udf();

// Writes data over the regions of the load: after load_memory_disc over both
// files, each getting the same bytes cut or zero-padded to its length; after
// load_memory_disc_udf over the UDF blocks in turn, 2048 bytes each, the
// blocks past the end of data zeroed. Then opens the image with a silent
// logger, as a disc with the IFO guard off: the targets must see the
// parser's crashes in their own process, where the guard's child would hide
// them. Returns the disc, or nullptr when libdvdread refuses the image.
disc_ptr open_memory_disc(const std::uint8_t *data, std::size_t size);

// The path that names the image in memory: also the raw volume from which the
// title name is read.
const char *memory_disc_path();
