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
        : run_(run), io_(io), buffer_(buffer), chunk_blocks_(chunk_blocks), tally_(tally) {}

    rescue_result_t run() {
        tally_.blocks += run_.range.blocks;
        std::vector<area_t> untried;
        std::vector<area_t> left; // for trimming: failed chunks, skipped blocks, earlier '-'
        collect(untried, left);
        for (const area_t &a : untried)
            if (!copy(a, left))
                return failure();
        std::sort(left.begin(), left.end(),
                  [](const area_t &a, const area_t &b) { return a.first < b.first; });
        std::vector<int> failed;
        for (const area_t &a : left)
            if (!trim_and_scrape(a, failed))
                return failure();
        return retry(failed) ? rescue_result_t::done : failure();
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

    // The run's ranges that are not read yet, in whole blocks: untried ones
    // for copying, unreadable ones straight for trimming.
    void collect(std::vector<area_t> &untried, std::vector<area_t> &left) const {
        const int64_t run_begin = run_.range.target_offset_bytes;
        const int64_t run_end = pos_of(run_.range.first_block + run_.range.blocks);
        for (const map_range_t &r : run_.file->ranges) {
            const int64_t from = std::max(run_begin, r.pos_bytes);
            const int64_t to = std::min(run_end, r.end_bytes());
            if (from >= to || r.state == range_state::read)
                continue;
            // A range edge inside a block (a map written by hand) takes the whole block.
            const int64_t first_pos = run_begin + (from - run_begin) / BLOCK_BYTES * BLOCK_BYTES;
            const area_t a{block_at(first_pos), block_at(to + BLOCK_BYTES - 1)};
            if (r.state == range_state::untried)
                untried.push_back(a);
            else
                left.push_back(a);
        }
    }

    bool read(int first, int blocks, unsigned char *data) {
        if (io_.read(first, blocks, data))
            return true;
        ++tally_.failed_reads;
        progress_read_failed();
        return false;
    }

    bool put_read(int first, int blocks) {
        if (io_.put(first, buffer_, blocks) != 0)
            return false;
        return mark(first, blocks, range_state::read);
    }

    static void add_left(std::vector<area_t> &left, int first, int end) {
        if (first >= end)
            return;
        if (!left.empty() && left.back().end == first)
            left.back().end = end;
        else
            left.push_back({first, end});
    }

    bool copy(const area_t &area, std::vector<area_t> &left) {
        int block = area.first;
        int skip = 0;
        while (block < area.end) {
            const int n = std::min(chunk_blocks_, area.end - block);
            if (read(block, n, buffer_)) {
                if (!put_read(block, n))
                    return false;
                skip = 0;
                block += n;
                continue;
            }
            skip = skip == 0 ? 1 : std::min(skip * 2, RESCUE_MAX_SKIP_BLOCKS);
            const int end = std::min(area.end, block + n + skip);
            add_left(left, block, end);
            block = end;
        }
        return true;
    }

    // One block read and handed over; false in *ok when it failed.
    bool one(int block, bool *ok) {
        *ok = read(block, 1, buffer_);
        return !*ok || put_read(block, 1);
    }

    bool trim_and_scrape(const area_t &area, std::vector<int> &failed) {
        bool ok = true;
        int lead = area.first;
        for (; lead < area.end; ++lead) {
            if (!one(lead, &ok))
                return false;
            if (!ok)
                break;
        }
        if (lead == area.end)
            return true;
        failed.push_back(lead);
        int trail = area.end - 1;
        for (; trail > lead; --trail) {
            if (!one(trail, &ok))
                return false;
            if (!ok)
                break;
        }
        for (int block = lead + 1; block < trail; ++block) {
            if (!one(block, &ok))
                return false;
            if (!ok)
                failed.push_back(block);
        }
        if (trail > lead)
            failed.push_back(trail);
        return true;
    }

    bool retry(std::vector<int> &failed) {
        std::sort(failed.begin(), failed.end());
        bool ok = true;
        for (int block : failed) {
            const bool played = run_.played == nullptr || block_played(*run_.played, block);
            if (played && !one(block, &ok))
                return false;
            if (played && ok)
                continue;
            if (run_.keeps_earlier) {
                ++tally_.kept_blocks;
                if (!mark(block, 1, range_state::read))
                    return false;
                continue;
            }
            // Counted and shown first: the put's progress may draw the line.
            ++tally_.unreadable_blocks;
            if (!played)
                ++tally_.unplayed_unreadable_blocks;
            if (!checkpoint())
                return false;
            std::memset(buffer_, 0, BLOCK_BYTES);
            if (io_.put(block, buffer_, 1) != 0 || !mark(block, 1, range_state::unreadable))
                return false;
        }
        return true;
    }

    const rescue_run_t &run_;
    rescue_io_t &io_;
    unsigned char *buffer_;
    int chunk_blocks_;
    rescue_tally_t &tally_;
    bool stopped_ = false; // a checkpoint said to stop
};

} // namespace

rescue_result_t rescue_blocks(const rescue_run_t &run, rescue_io_t &io, unsigned char *buffer,
                              int chunk_blocks, rescue_tally_t &tally) {
    return pass_t(run, io, buffer, chunk_blocks, tally).run();
}
