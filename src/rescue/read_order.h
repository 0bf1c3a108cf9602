// The order in which a rescue reads a run of blocks, so that the good data
// comes first and a bad area costs few failed reads:
//
// 1. copy: the blocks the map has as not tried, in chunks; after a failed
//    chunk the pass skips ahead in growing steps (1, 2, 4 ... up to
//    RESCUE_MAX_SKIP_BLOCKS blocks) and goes on, leaving the failed chunk and
//    the skipped blocks for later;
// 2. trim and scrape: each area left, and each area an earlier run found
//    unreadable, one block at a time, from its leading edge forward and its
//    trailing edge backward to the first failure of each, then the blocks
//    between;
// 3. retry: each block that failed gets one more read, except a block that
//    no program chain plays; a block that fails again is unreadable and its
//    place in the target gets 2048 zero bytes (in a target that holds an
//    earlier complete backup's bytes, it keeps them and counts as read).
//
// The pass reads each block that the map holds as read never again, and
// marks a range read only after its bytes were handed over.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_range.h"
#include "inventory/played_blocks.h"
#include "rescue/map.h"

constexpr int RESCUE_MAX_SKIP_BLOCKS = 256;

// What the pass works with.
class rescue_io_t {
  public:
    // Reads blocks [first_block, first_block + blocks) of the source into data
    // (room for blocks * 2048 bytes). True when every block came.
    virtual bool read(int first_block, int blocks, unsigned char *data) = 0;
    // Hands blocks over to the target at their own place. Returns 0, or 1 when
    // they could not be written.
    virtual int put(int first_block, const unsigned char *data, int blocks) = 0;
    // Called after each change of the map: the place to save it now and then
    // and to stop for a signal. False: the run must stop now (a flush before
    // the save failed, its lines said).
    virtual bool checkpoint() = 0;

  protected:
    ~rescue_io_t() = default;
};

struct rescue_run_t {
    block_range_t range;                     // the run's blocks and where they land
    map_file_t *file = nullptr;              // the target's ranges; the run lies inside them
    const played_blocks_t *played = nullptr; // null: every block is played
    // The target holds the disc's bytes already, from an earlier complete
    // backup: a block that stays unreadable keeps them (marked read, no zeros).
    bool keeps_earlier = false;
};

// What the passes of a run found, added up over the runs of a backup.
struct rescue_tally_t {
    int64_t blocks = 0;                     // of the runs
    int64_t unreadable_blocks = 0;          // after every try
    int64_t unplayed_unreadable_blocks = 0; // of those, where no program chain plays
    int64_t failed_reads = 0;               // read calls that failed
    int64_t kept_blocks = 0; // could not be read, and kept the earlier backup's bytes instead
};

enum class rescue_result_t { done, write_failed, stopped };

// Rescues the run through io, with buffer (room for chunk_blocks blocks) for
// the chunks. Returns done when every block of the run is read or zero-filled
// and marked, write_failed when a put failed (the map holds what was written),
// stopped when a checkpoint said to stop.
// Example: rescue_blocks(run, io, buffer.data(), CHUNK_BLOCKS, tally)
rescue_result_t rescue_blocks(const rescue_run_t &run, rescue_io_t &io, unsigned char *buffer,
                              int chunk_blocks, rescue_tally_t &tally);
