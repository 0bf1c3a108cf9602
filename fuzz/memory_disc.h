// An authored disc image held in memory, with one IFO (and its BUP) replaced
// by the fuzzer's bytes. libdvdread 6.1 takes its stream callbacks only when
// libdvdcss is present, so the image lives in a memory file that it opens by
// path, like any image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handles.h"

// Loads the image once and finds the blocks and lengths of the two named
// files ("/VIDEO_TS/VTS_01_0.IFO"). The image is DISCVAULT_FUZZ_DISC from the
// environment, else the one the build authored. Exits with a message when
// the image or a file is missing: no target can run without them.
void load_memory_disc(const char *ifo_path, const char *bup_path);

// Writes data over both files of load_memory_disc, cut or zero-padded to each
// file's length, then opens the image with a silent logger. Returns the
// reader, or nullptr when libdvdread refuses the image.
dvd_reader_ptr open_memory_disc(const std::uint8_t *data, std::size_t size);

// The path that names the image in memory: also the raw volume from which the
// title name is read.
const char *memory_disc_path();
