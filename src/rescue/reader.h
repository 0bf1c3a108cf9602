// The rescue's reader policy for the engine: no block stops the run. Runs of
// blocks go through the rescue pass (read_order.h); an IFO or BUP is read
// block by block where it fails whole, and a block that fails is taken from
// the same block of its twin (the BUP of an IFO, the IFO of a BUP) when that
// reads. What stays unreadable holds zeros and the map says so.
#pragma once

#include <map>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/block_reader.h"
#include "disc/disc.h"
#include "inventory/played_blocks.h"
#include "rescue/direct_reads.h"
#include "rescue/session.h"

class rescue_reader_t final : public block_reader_t {
  public:
    // Borrows both; the sink of the run must be a rescue_sink_t of the same
    // session, which settles each target's map entry as it opens it. In a
    // whole title VOB (a job that replaces its target), a block that the
    // disc never plays (reached_blocks.h) is only probed (read_order.h) and
    // counted apart.
    // direct (borrowed too; may be null): from a drive, the blocks of a failed
    // area, and of an IFO or BUP that fails whole, are read one by one with it.
    rescue_reader_t(rescue_session_t &session, disc_t *dvd, direct_rescue_t *direct = nullptr)
        : session_(session), dvd_(dvd), direct_(direct) {}

    // Always fills every byte; "%d unreadable blocks of %s taken from %s\n"
    // ("1 unreadable block ...") when its twin gave some.
    bool read_bytes(const copy_target_t &target, copy_source_t &source, unsigned char *data,
                    std::size_t size_bytes) override;
    // done, or write_failed; never read_failed.
    read_result_t read_run(const copy_target_t &target, copy_source_t &source, int first_block,
                           int blocks, chunk_buffer &buffer, block_consumer_t &out) override;

  private:
    // What the disc plays of the title set, and where its cells begin.
    struct title_set_cells_t {
        played_blocks_t played;
        std::vector<int> starts;
    };
    const title_set_cells_t &cells(int title_set);
    // Where domain begins on the disc when the reads go direct, else 0.
    uint32_t first_disc_block(int title_set, dvd_read_domain_t domain) const;

    rescue_session_t &session_;
    disc_t *dvd_;
    direct_rescue_t *direct_;
    std::map<int, title_set_cells_t> cells_; // by title set, read once
};
