// The order in which a rescue reads a run of blocks, so that the good data
// comes first and a bad area costs few failed reads: ddrescue's phases, each
// block tried once by default.
//
// 1. copying: the blocks the map has as not tried (?), in chunks; a failed
//    chunk and the blocks skipped after it (1, 2, 4 ... up to
//    RESCUE_MAX_SKIP_BLOCKS) become not trimmed (*);
// 2. trimming: each not-trimmed area, one block at a time, from its leading
//    edge forward and its trailing edge backward to the first failure of
//    each, which is bad (-); the blocks between become not scraped (/). An
//    area whose leading edge was trimmed already (a bad block before it, in
//    the run) is trimmed from its trailing edge only;
// 3. scraping (not with quick): each not-scraped block once, read (+) or bad;
// 4. retrying (only with retries): that many passes over the bad blocks,
//    except a block that no program chain plays.
//
// What no program chain plays (outside played, where the run has one) is
// only probed, unless the policy asks to scrape it: the copying chunks stop
// at the edges of what is played and, in what is not, at each cell's start,
// where (and where what is played ends) the first read is of one block
// alone. A bad run begins at such a block that fails, or else at the first
// failure of trimming a failed chunk from its leading edge. From there the
// next cell start, or a block RESCUE_PROBE_STEP_BLOCKS on (the step doubling
// while the reads there fail), is read alone; the first that reads lies past
// the run, which ends where trimming back from it meets its first failure
// (trimming back from the unplayed stretch's end where no probe reads), and
// copying goes on after it, so that the readable blocks between two bad runs
// are read. What lies between a run's first and last failure is bad at
// once, none scraped nor retried: a bad run that begins with a cell (or
// where what is played ends) and ends before the next cell start and within
// the first step costs two failed reads, one that begins inside a cell three,
// and one more for each cell start or step inside it.
//
// In a target that holds an earlier complete backup's bytes, a block that
// fails its try keeps them and counts as read.
//
// Every read is followed by its outcome in the map and a checkpoint, so a
// signal ends the run after the read in progress with the map knowing every
// block tried, and a resumed run goes on with the phase it stopped in. A bad
// block's place in the target gets 2048 zero bytes. The pass reads each
// block that the map holds as read never again, and marks a range read only
// after its bytes were handed over.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_range.h"
#include "inventory/played_blocks.h"
#include "progress.h"
#include "rescue/map.h"

constexpr int RESCUE_MAX_SKIP_BLOCKS = 256;
// The first step of probing a bad run in what is only probed (see above).
constexpr int RESCUE_PROBE_STEP_BLOCKS = 256;

// Which phases a call goes through (rescue_run_t::stage).
enum class rescue_stage_t { all, before_scraping, from_scraping, scraping, retrying };

// What the pass works with.
class rescue_io_t {
  public:
    // Reads blocks [first_block, first_block + blocks) of the source into data
    // (room for blocks * 2048 bytes). True when every block came.
    virtual bool read(int first_block, int blocks, unsigned char *data) = 0;
    // Hands blocks over to the target at their own place. Returns 0, or 1 when
    // they could not be written.
    virtual int put(int first_block, const unsigned char *data, int blocks) = 0;
    // Called after each read and each change of the map: the place to save it
    // now and then and to stop for a signal. False: the run must stop now (a
    // flush before the save failed, its lines said).
    virtual bool checkpoint() = 0;
    // The phase the pass enters (with retrying, the pass from 1), before its
    // first read: for the map's phase line.
    virtual void phase(rescue_phase_t phase, int retry_pass) {
        (void)phase;
        (void)retry_pass;
    }

  protected:
    ~rescue_io_t() = default;
};

// How much a run tries.
struct rescue_policy_t {
    bool quick = false;  // no scraping: what trimming leaves stays not scraped
    int retries = 0;     // passes over the bad blocks after scraping
    int first_retry = 1; // the pass to begin with: a resumed run's, from the map
    // What no program chain plays is scraped and retried as the rest is;
    // else it is only probed (see rescue_blocks).
    bool scrape_unplayed = false;
};

struct rescue_run_t {
    block_range_t range;                     // the run's blocks and where they land
    map_file_t *file = nullptr;              // the target's ranges; the run lies inside them
    const played_blocks_t *played = nullptr; // null: every block is played
    const rescue_policy_t *policy = nullptr; // null: the defaults
    // The target holds the disc's bytes already, from an earlier complete
    // backup: a block that stays unreadable keeps them (marked read, no zeros).
    bool keeps_earlier = false;
    // Where the cells of the run's domain begin, sorted; null: none known.
    const std::vector<int> *cell_starts = nullptr;
    // The run begins where what is played ends (an image's area of title-VOB
    // blocks that no chain plays): a bad run may begin with its first block.
    bool begins_after_played = false;
    // Which phases: all; copying and trimming only (a first pass over every
    // area of a medium, so that each readable block of what matters is in
    // before the first scraping read anywhere); from scraping on, over
    // a run that went through the first (its blocks and bad ones counted);
    // or, over such a run, scraping alone (none with quick), or the one
    // retry pass retry_pass alone (when the policy asks for that many).
    rescue_stage_t stage = rescue_stage_t::all;
    int retry_pass = 0;
    progress_line_t *progress = nullptr; // shows the phase and the counts; null: none
};

// What the passes of a run found, added up over the runs of a backup.
struct rescue_tally_t {
    int64_t blocks = 0;                     // of the runs
    int64_t unreadable_blocks = 0;          // bad (-) now
    int64_t unplayed_unreadable_blocks = 0; // of those, where no program chain plays
    int64_t unscraped_blocks = 0;           // left not scraped (/) by a quick run
    int64_t failed_reads = 0;               // read calls that failed
    int64_t kept_blocks = 0; // could not be read, and kept the earlier backup's bytes instead
};

enum class rescue_result_t { done, write_failed, stopped };

// Rescues the run through io, with buffer (room for chunk_blocks blocks) for
// the chunks. Returns done when every phase the policy asks for is through
// (every block read, bad, or with quick not scraped) and marked,
// write_failed when a put failed (the map holds what was written), stopped
// when a checkpoint said to stop. run.progress shows the phase and the
// tally's failed reads.
// Example: rescue_blocks(run, io, buffer.data(), CHUNK_BLOCKS, tally)
rescue_result_t rescue_blocks(const rescue_run_t &run, rescue_io_t &io, unsigned char *buffer,
                              int chunk_blocks, rescue_tally_t &tally);
