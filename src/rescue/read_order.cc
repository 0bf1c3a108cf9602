#include "rescue/read_order.h"

#include <algorithm>
#include <cstring>

#include <dvdread/dvd_reader.h>

#include "progress.h"

namespace {

constexpr int64_t BLOCK_BYTES = DVD_VIDEO_LB_LEN;

// Blocks [first, end) of the domain.
struct area_t {
    int first;
    int end;
};

class pass_t {
  public:
    pass_t(const rescue_run_t &run, rescue_io_t &io, unsigned char *buffer, int chunk_blocks,
           rescue_tally_t &tally)
        : run_(run), io_(io), buffer_(buffer), chunk_blocks_(chunk_blocks), tally_(tally) {
        if (run.policy != nullptr)
            policy_ = *run.policy;
    }

    rescue_result_t run() {
        const bool first =
            run_.stage == rescue_stage_t::all || run_.stage == rescue_stage_t::before_scraping;
        if (first) {
            tally_.blocks += run_.range.blocks;
            for (const area_t &a : collect(range_state::unreadable))
                for (int block = a.first; block < a.end; ++block)
                    count_bad(block, 1);
        }
        if (first && (!each_area(rescue_phase_t::copying, range_state::untried, &pass_t::copy) ||
                      !each_area(rescue_phase_t::trimming, range_state::untrimmed, &pass_t::trim)))
            return failure();
        if (run_.stage == rescue_stage_t::before_scraping)
            return rescue_result_t::done;
        if (run_.stage == rescue_stage_t::retrying) {
            const bool asked = run_.retry_pass >= std::max(policy_.first_retry, 1) &&
                               run_.retry_pass <= policy_.retries;
            return !asked || retry(run_.retry_pass) ? rescue_result_t::done : failure();
        }
        if ((!policy_.quick &&
             !each_area(rescue_phase_t::scraping, range_state::unscraped, &pass_t::scrape)))
            return failure();
        for (int pass = std::max(policy_.first_retry, 1);
             run_.stage != rescue_stage_t::scraping && pass <= policy_.retries; ++pass)
            if (!retry(pass))
                return failure();
        for (const area_t &a : collect(range_state::unscraped))
            tally_.unscraped_blocks += a.end - a.first;
        return rescue_result_t::done;
    }

  private:
    int64_t pos_of(int block) const { return run_.range.target_offset_of(block); }
    int block_at(int64_t pos_bytes) const {
        return run_.range.first_block +
               static_cast<int>((pos_bytes - run_.range.target_offset_bytes) / BLOCK_BYTES);
    }
    rescue_result_t failure() const {
        return stopped_ ? rescue_result_t::stopped : rescue_result_t::write_failed;
    }
    bool checkpoint() {
        stopped_ = !io_.checkpoint();
        return !stopped_;
    }
    bool mark(int first, int blocks, range_state state) {
        map_mark(*run_.file, pos_of(first), blocks * BLOCK_BYTES, state);
        return checkpoint();
    }
    bool played(int block) const {
        return run_.played == nullptr || block_played(*run_.played, block);
    }
    // Only probed: not played, and not asked for.
    bool probed(int block) const { return !policy_.scrape_unplayed && !played(block); }
    // The first block after block, before end, where played(block) changes.
    int stretch_end(int block, int end) const {
        if (run_.played == nullptr)
            return end;
        const played_blocks_t &p = *run_.played;
        const auto after = std::upper_bound(
            p.begin(), p.end(), block,
            [](int b, const std::pair<int, int> &range) { return b < range.first; });
        if (after != p.begin() && block <= std::prev(after)->second)
            return static_cast<int>(std::min<long long>(end, std::prev(after)->second + 1LL));
        return after == p.end() ? end : std::min(end, after->first);
    }
    // Where a bad run of what is only probed may begin: a cell's start, or
    // where what is played ends.
    bool probe_edge(int block) const {
        return cell_start(block) ||
               (block == run_.range.first_block ? run_.begins_after_played : !probed(block - 1));
    }
    bool cell_start(int block) const {
        return run_.cell_starts != nullptr &&
               std::binary_search(run_.cell_starts->begin(), run_.cell_starts->end(), block);
    }
    // The first cell start after block, before end.
    int next_cell_start(int block, int end) const {
        if (run_.cell_starts == nullptr)
            return end;
        const auto next =
            std::upper_bound(run_.cell_starts->begin(), run_.cell_starts->end(), block);
        return next == run_.cell_starts->end() ? end : std::min(end, *next);
    }
    void count_bad(int block, int delta) {
        tally_.unreadable_blocks += delta;
        if (!played(block))
            tally_.unplayed_unreadable_blocks += delta;
    }
    void enter(rescue_phase_t phase, int retry_pass) {
        io_.phase(phase, retry_pass);
        progress_set_phase(run_.progress, rescue_phase_name(phase), tally_.failed_reads);
    }

    // The run's ranges in the state, in whole blocks, in order.
    std::vector<area_t> collect(range_state state) const {
        std::vector<area_t> areas;
        const int64_t run_begin = run_.range.target_offset_bytes;
        const int64_t run_end = pos_of(run_.range.first_block + run_.range.blocks);
        const auto holds = [](int64_t pos, const map_range_t &r) { return pos < r.end_bytes(); };
        for (auto r = std::upper_bound(run_.file->ranges.begin(), run_.file->ranges.end(),
                                       run_begin, holds);
             r != run_.file->ranges.end() && r->pos_bytes < run_end; ++r) {
            const int64_t from = std::max(run_begin, r->pos_bytes);
            const int64_t to = std::min(run_end, r->end_bytes());
            if (from >= to || r->state != state)
                continue;
            // A range edge inside a block (a map written by hand) takes the whole block.
            const int64_t first_pos = run_begin + (from - run_begin) / BLOCK_BYTES * BLOCK_BYTES;
            const area_t a{block_at(first_pos), block_at(to + BLOCK_BYTES - 1)};
            if (!areas.empty() && areas.back().end >= a.first)
                areas.back().end = std::max(areas.back().end, a.end);
            else if (a.first < a.end)
                areas.push_back(a);
        }
        return areas;
    }

    bool each_area(rescue_phase_t phase, range_state state, bool (pass_t::*work)(const area_t &)) {
        const std::vector<area_t> areas = collect(state);
        if (areas.empty())
            return true;
        enter(phase, 0);
        for (const area_t &a : areas)
            if (!(this->*work)(a))
                return false;
        return true;
    }

    bool read(int first, int blocks, unsigned char *data) {
        if (io_.read(first, blocks, data))
            return true;
        ++tally_.failed_reads;
        progress_set_phase(run_.progress, nullptr, tally_.failed_reads);
        return false;
    }

    bool put_read(int first, int blocks) {
        if (io_.put(first, buffer_, blocks) != 0)
            return false;
        return mark(first, blocks, range_state::read);
    }

    // A block that failed its try: counted and shown first (the put's
    // progress may draw the line), zeros in its place, bad in the map, and
    // only then a checkpoint, whose save holds it.
    bool put_bad(int block) {
        // A target that holds an earlier complete backup keeps its bytes there.
        if (run_.keeps_earlier) {
            ++tally_.kept_blocks;
            return mark(block, 1, range_state::read);
        }
        count_bad(block, 1);
        progress_set_unreadable(run_.progress, tally_.unreadable_blocks);
        std::memset(buffer_, 0, BLOCK_BYTES);
        return io_.put(block, buffer_, 1) == 0 && mark(block, 1, range_state::unreadable);
    }

    bool copy(const area_t &area) {
        int block = area.first;
        int skip = 0;
        while (block < area.end) {
            int n = std::min(chunk_blocks_, area.end - block);
            const bool probing = probed(block);
            if (run_.played != nullptr) {
                n = std::min(n, stretch_end(block, area.end) - block);
                // At an edge one block alone: a failure there begins its bad run.
                if (probing)
                    n = probe_edge(block) ? 1
                                          : std::min(n, next_cell_start(block, area.end) - block);
            }
            if (read(block, n, buffer_)) {
                if (!put_read(block, n))
                    return false;
                skip = 0;
                block += n;
                continue;
            }
            if (probing) {
                const int next = probe(block, n, stretch_end(block, area.end));
                if (next < 0)
                    return false;
                skip = 0;
                block = next;
                continue;
            }
            skip = skip == 0 ? 1 : std::min(skip * 2, RESCUE_MAX_SKIP_BLOCKS);
            const int end = std::min(area.end, block + n + skip);
            if (!mark(block, end - block, range_state::untrimmed))
                return false;
            block = end;
        }
        return true;
    }

    // One block read: read in the map, or bad; false in *ok when it failed.
    bool one(int block, bool *ok) {
        *ok = read(block, 1, buffer_);
        return *ok ? put_read(block, 1) : put_bad(block);
    }

    // The chunk [block, block + n) failed in what is only probed, which ends
    // at stop: the first failure begins a bad run (a chunk of one block is
    // it; a longer one is trimmed from its leading edge to it), whose end
    // probe_run finds. Returns the block to go on from, or -1 when the run
    // must stop.
    int probe(int block, int n, int stop) {
        if (n == 1)
            return put_bad(block) ? probe_run(block, stop) : -1;
        bool ok = true;
        for (int from = block; from < block + n; ++from) {
            if (!one(from, &ok))
                return -1;
            if (!ok)
                return probe_run(from, stop);
        }
        return block + n; // every block came this time
    }

    // Block bad, just marked bad, begins a bad run in what is only probed,
    // which ends at stop. The stretch's last block is read first: where it
    // fails too, the run is taken to reach it (a trap mostly runs to the end
    // of what is never played, and a probe inside it would fail as well),
    // and what lies between is bad unread, left to --scrape-unplayed. Where
    // it reads, the run goes on to the next cell start, or to a probe
    // RESCUE_PROBE_STEP_BLOCKS on (the step doubling as the run goes on),
    // whichever comes first: each is read alone, and the first that reads
    // lies past the run, which ends where trimming back from it meets its
    // first failure (from the last block's edge when none does). What lies
    // between is bad unread. Returns the block to go on from (stop when no
    // probe read), or -1 when the run must stop.
    int probe_run(int bad, int stop) {
        bool ok = true;
        int limit = stop;
        if (stop - 1 > bad) {
            if (!one(stop - 1, &ok))
                return -1;
            if (!ok) {
                for (int b = bad + 1; b < stop - 1; ++b)
                    if (!put_bad(b))
                        return -1;
                return stop;
            }
            limit = stop - 1; // read: the run ends before it
        }
        int step = RESCUE_PROBE_STEP_BLOCKS;
        int point = bad;
        for (;;) {
            const int last_bad = point;
            point = std::min(next_cell_start(last_bad, limit),
                             static_cast<int>(std::min<long long>(limit, 1LL * last_bad + step)));
            if (point < limit && !one(point, &ok))
                return -1;
            if (point >= limit || ok) {
                int far = point - 1;
                for (; far > last_bad; --far) {
                    if (!one(far, &ok))
                        return -1;
                    if (!ok)
                        break;
                }
                for (int b = last_bad + 1; b < far; ++b)
                    if (!put_bad(b))
                        return -1;
                return point >= limit ? stop : point + 1;
            }
            for (int b = last_bad + 1; b < point; ++b)
                if (!put_bad(b))
                    return -1;
            step = static_cast<int>(std::min<long long>(2LL * step, 1 << 30));
        }
    }

    range_state state_before(int block) const {
        const int64_t pos = pos_of(block) - BLOCK_BYTES;
        const auto r = std::upper_bound(
            run_.file->ranges.begin(), run_.file->ranges.end(), pos,
            [](int64_t p, const map_range_t &range) { return p < range.end_bytes(); });
        return r == run_.file->ranges.end() ? range_state::untried : r->state;
    }

    bool trim(const area_t &area) {
        bool ok = true;
        int lead = area.first;
        // A bad block just before it in the run: its leading edge was trimmed.
        const bool lead_trimmed = area.first > run_.range.first_block &&
                                  state_before(area.first) == range_state::unreadable;
        if (!lead_trimmed) {
            for (; lead < area.end; ++lead) {
                if (!one(lead, &ok))
                    return false;
                if (!ok)
                    break;
            }
            if (lead == area.end)
                return true;
            ++lead; // past the failed block
        }
        int trail = area.end - 1;
        for (; trail >= lead; --trail) {
            if (!one(trail, &ok))
                return false;
            if (!ok)
                break;
        }
        return trail <= lead || mark(lead, trail - lead, range_state::unscraped);
    }

    // What is only probed (bad blocks a finished run left, tried anew) is
    // probed: a failed block begins a run whose end probe_run finds inside
    // the area and its unplayed stretch.
    bool scrape(const area_t &area) {
        bool ok = true;
        for (int block = area.first; block < area.end; ++block) {
            if (!one(block, &ok))
                return false;
            if (ok || !probed(block))
                continue;
            const int next = probe_run(block, stretch_end(block, area.end));
            if (next < 0)
                return false;
            block = next - 1;
        }
        return true;
    }

    bool retry(int pass) {
        const std::vector<area_t> areas = collect(range_state::unreadable);
        bool entered = false;
        for (const area_t &a : areas) {
            for (int block = a.first; block < a.end; ++block) {
                if (probed(block))
                    continue;
                if (!entered) {
                    entered = true;
                    enter(rescue_phase_t::retrying, pass);
                }
                if (!read(block, 1, buffer_)) {
                    if (!checkpoint())
                        return false;
                    continue;
                }
                if (!put_read(block, 1))
                    return false;
                count_bad(block, -1);
            }
        }
        return true;
    }

    const rescue_run_t &run_;
    rescue_io_t &io_;
    unsigned char *buffer_;
    int chunk_blocks_;
    rescue_tally_t &tally_;
    rescue_policy_t policy_;
    bool stopped_ = false; // a checkpoint said to stop
};

} // namespace

rescue_result_t rescue_blocks(const rescue_run_t &run, rescue_io_t &io, unsigned char *buffer,
                              int chunk_blocks, rescue_tally_t &tally) {
    return pass_t(run, io, buffer, chunk_blocks, tally).run();
}
