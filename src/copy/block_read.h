// Reading a run of blocks, or a whole file, from a source (copy_source.h):
// in one call, then piece by piece where that call comes back short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <dvdread/dvd_reader.h>

#include "copy/copy_source.h"

// Reads blocks [off, off + blocks) into buf (room for blocks * 2048 bytes,
// block k at byte k * 2048) in one read_blocks call; when that call comes
// back short, again one block per call, every block of the run asked for.
// Returns the sum of the per-block results, so the run was read only when
// the result equals blocks; blocks 0 reads nothing and gives 0. Each block
// that fails on its own is given to failed, when there is one, with the
// errno its read left (0 when it left none).
// Example: if (DVDReadBlock(source, 1500, 512, buf) != 512) ... read failure
int DVDReadBlock(copy_source_t &source, int off, unsigned int blocks, unsigned char *buf,
                 const std::function<void(int block, int error)> &failed = {});

// Reads a whole file domain (an IFO or a BUP) from its start, size_bytes
// into data, in one read_bytes call; when that call comes back short,
// again 2048 bytes per call from each block's start, every piece asked for,
// and each piece that fails is given to failed with its byte, its size and
// the errno its read left (0 when it left none). Returns what the first call
// returned: the file was read whole when it is size_bytes.
// Example: if (DVDReadWholeFile(source, data, 12288, on_failed) != 12288) ...
ssize_t DVDReadWholeFile(
    copy_source_t &source, unsigned char *data, std::size_t size_bytes,
    const std::function<void(int64_t at_bytes, std::size_t piece_bytes, int error)> &failed);
