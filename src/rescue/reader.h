// The rescue's reader policy for the engine: no block stops the run. Runs of
// blocks go through the rescue pass (read_order.h); an IFO or BUP is read
// block by block where it fails whole, and a block that fails is taken from
// the same block of its twin (the BUP of an IFO, the IFO of a BUP) when that
// reads. What stays unreadable holds zeros and the map says so.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "copy/block_reader.h"
#include "disc/disc.h"
#include "inventory/played_blocks.h"
#include "rescue/direct_reads.h"
#include "rescue/session.h"

struct copy_seams_t;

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
    // done, or write_failed; never read_failed. As the plan comes to a run,
    // it goes through copying and trimming (read_order.h) and no further,
    // unless the run is quick: the rest waits for read_held_back.
    read_result_t read_run(const copy_target_t &target, copy_source_t &source, int first_block,
                           int blocks, chunk_buffer &buffer, block_consumer_t &out) override;

    // Once the plan is through, so that every readable block of every file
    // is in before the first scraping read anywhere: scraping, then each
    // retry pass the run asks for, each over the menu VOBs' runs first,
    // then what the disc plays of the title VOBs, then the rest of them,
    // the runs in the plan's order. Each run with something left to do in
    // it goes through the engine again with seams, whose reader must lead
    // to this one (the sink writes it in place, the observers see its
    // chunks). Returns 0, or 1 after the engine's lines.
    // Example: if (DVDRunPlan(...) == 0 && reader.read_held_back(seams) == 0) ...
    int read_held_back(const copy_seams_t &seams);

  private:
    // Which blocks of a run a later phase goes over.
    enum class scope_t { menus, played, unplayed };
    // A run whose scraping and retries were held back.
    struct held_run_t {
        copy_job_t job;
        std::string name; // of the target, in VIDEO_TS
    };
    // The pieces of job's run in scope, in order.
    std::vector<block_range_t> scope_ranges(const copy_job_t &job, scope_t scope);
    // True when the pieces of the run in scope hold a block the stage reads.
    bool has_work(const held_run_t &held, rescue_stage_t stage, scope_t scope);

    // What the disc plays of the title set, and where its cells begin.
    struct title_set_cells_t {
        played_blocks_t played;
        bool every_block = true; // nothing known: every block counts as played
        std::vector<int> starts;
    };
    const title_set_cells_t &cells(int title_set);
    // Where domain begins on the disc when the reads go direct, else 0.
    uint32_t first_disc_block(int title_set, dvd_read_domain_t domain) const;

    rescue_session_t &session_;
    disc_t *dvd_;
    direct_rescue_t *direct_;
    std::map<int, title_set_cells_t> cells_; // by title set, read once
    std::vector<held_run_t> held_;           // in the plan's order
    // While read_held_back runs: the stage and the scope of each run's call.
    bool later_ = false;
    rescue_stage_t later_stage_ = rescue_stage_t::scraping;
    int later_pass_ = 0;
    scope_t later_scope_ = scope_t::menus;
};
