/*
 * Fetches a disc's files for a rescue, with the session's map deciding which blocks still need a
 * read. Small navigation files are assembled whole in memory by read_bytes, which falls back block
 * by block on the bytes already in the target, the disc, the twin file and at last zeros. Runs of
 * VOB blocks go through rescue_blocks, with pass_io_t turning its reads, writes and checkpoints
 * into calls on the source, the consumer and the session. Unless the policy is quick, read_run
 * does only copying and trimming at first and notes the job in held_. Once such first passes are
 * through, read_held_back sends the noted jobs through DVDCopyTarget again, and the later_ fields
 * it sets beforehand tell read_run which stage, pass and scope to do.
 */
#include "rescue/reader.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

#include "copy/engine.h"
#include "disc/disc_block.h"
#include "disc/ifo_open.h"
#include "handles.h"
#include "inventory/reached_blocks.h"
#include "progress.h"
#include "rescue/read_order.h"
#include "rescue/walk_reads.h"

namespace {

// The pass's view of the engine: libdvdread's reads, with no retry of its
// own, and the engine's consumer. From a drive, the one-by-one reads of a
// failed area go past the page cache (direct_reads.h).
class pass_io_t final : public rescue_io_t {
  public:
    // Everything is borrowed: the session, source and consumer must outlive this object, which
    // read_run keeps as a local for one call.
    pass_io_t(rescue_session_t &session, copy_source_t &source, block_consumer_t &out,
              direct_rescue_t *direct, dvd_read_domain_t domain, uint32_t first_disc_block)
        : session_(session), source_(source), out_(out), direct_(direct), domain_(domain),
          first_disc_block_(first_disc_block) {}

    // The walk's failed tries stand for this run's reads of the domain,
    // which begins at first_block of the disc (0: unknown).
    void walked(disc_t *dvd, uint32_t first_block) {
        // A null walked_dvd_ turns the lookup in read off. With an unknown start the sum there
        // would point at the wrong disc blocks, so 0 must not get through.
        walked_dvd_ = first_block != 0 ? dvd : nullptr;
        walked_first_ = first_block;
    }
    // Tries three ways in order: a read the walk already failed is refused without touching the
    // source, a single block goes through the direct read where there is one, and the rest goes
    // through the source. A refusal looks to the pass like any failed read, so the block moves
    // through the same map states.
    bool read(int first_block, int blocks, unsigned char *data) override {
        if (walked_dvd_ != nullptr &&
            rescue_walk_failed_read(walked_dvd_, int64_t{walked_first_} + first_block, blocks))
            return false;
        if (blocks == 1 && direct_ != nullptr && source_.domain_file() != nullptr)
            return DVDReadRescueBlock(*direct_, source_.domain_file(), domain_, first_disc_block_,
                                      first_block, data);
        // A short read counts as a failure of the whole chunk: 20 blocks got of 32 asked gives
        // false, and trimming then finds the readable ones singly.
        return source_.read_blocks(first_block, blocks, data) == static_cast<ssize_t>(blocks);
    }
    int put(int first_block, const unsigned char *data, int blocks) override {
        return out_.put(first_block, data, blocks);
    }
    // rescue_checkpoint gives 0 to go on, while the pass expects true for that, hence the
    // comparison.
    bool checkpoint() override { return rescue_checkpoint(session_) == 0; }
    // Goes into the map itself, so that the next save carries the phase and a resumed run can pick
    // it up.
    void phase(rescue_phase_t phase, int retry_pass) override {
        session_.map.phase = phase;
        session_.map.retry_pass = retry_pass;
    }

  private:
    rescue_session_t &session_;
    copy_source_t &source_;
    block_consumer_t &out_;
    direct_rescue_t *direct_;
    dvd_read_domain_t domain_;
    uint32_t first_disc_block_;
    disc_t *walked_dvd_ = nullptr;
    uint32_t walked_first_ = 0;
};

// One block of an IFO or BUP that begins at first_disc_block: from a drive
// past the page cache, else libdvdread's read.
bool read_block(direct_rescue_t *direct, copy_source_t &source, dvd_read_domain_t domain,
                uint32_t first_disc_block, int block, unsigned char *data) {
    // The direct read needs a drive, a known place on the disc and an open domain file; if one is
    // missing, the block is read by its byte position in the file.
    if (direct != nullptr && direct->device && first_disc_block != 0 &&
        source.domain_file() != nullptr)
        return DVDReadRescueBlock(*direct, source.domain_file(), domain, first_disc_block, block,
                                  data);
    return source.read_bytes(int64_t{block} * DVD_VIDEO_LB_LEN, data, DVD_VIDEO_LB_LEN) ==
           DVD_VIDEO_LB_LEN;
}

} // namespace

// Fills data with the whole file and returns true even when some blocks ended as zeros; those show
// only in the map and the tally. False means the map has no entry of this size, and nothing was
// read.
bool rescue_reader_t::read_bytes(const copy_target_t &target, copy_source_t &source,
                                 unsigned char *data, std::size_t size_bytes) {
    map_file_t *entry = rescue_entry(session_, target.targetname);
    const int blocks = static_cast<int>(size_bytes / DVD_VIDEO_LB_LEN);
    session_.tally.blocks += blocks;
    if (entry == nullptr || static_cast<int64_t>(size_bytes) != entry->size_bytes())
        return false;
    // Where the file and its twin lie on the disc, for the blocks the walk of
    // the navigation tried and failed (walk_reads.h), which fail here unread.
    const int title_set = target.job.file.title_set;
    const bool ifo = target.job.domain == DVD_READ_INFO_FILE;
    const dvd_read_domain_t twin_domain = ifo ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE;
    const bool walk_failed = !dvd_->nav_walk.failed_blocks.empty();
    const uint32_t walk_first =
        walk_failed ? DVDFirstDiscBlock(dvd_, title_set, target.job.domain) : 0;
    const uint32_t walk_twin_first =
        walk_failed ? DVDFirstDiscBlock(dvd_, title_set, twin_domain) : 0;
    const auto walk_failed_block = [this](uint32_t first_block, int block) {
        return first_block != 0 && rescue_walk_failed_read(dvd_, int64_t{first_block} + block, 1);
    };
    // The quick way: a file not yet touched is read in one go. A failure here is neither counted
    // nor marked, since the loop below tries each block by itself and finds which ones are bad.
    if (map_count(*entry, range_state::untried).bytes == entry->size_bytes() &&
        !(walk_first != 0 && rescue_walk_failed_read(dvd_, walk_first, blocks)) &&
        source.read_bytes(0, data, size_bytes) == static_cast<ssize_t>(size_bytes)) {
        map_mark(*entry, 0, entry->size_bytes(), range_state::read);
        return true;
    }
    // Kept in place: the blocks read before are in the target already, and
    // so are all of an earlier complete backup's.
    const bool earlier = rescue_keeps_earlier(session_, target.targetname);
    // Stays -1 when the target can hold nothing of use, and each pread below is guarded by that.
    const int kept_fd = map_count(*entry, range_state::read).bytes > 0 || earlier
                            ? ::open(target.targetname, O_RDONLY | O_CLOEXEC)
                            : -1;
    const uint32_t first = first_disc_block(title_set, target.job.domain);
    const uint32_t twin_first = first_disc_block(title_set, twin_domain);
    std::optional<domain_source_t> twin;
    bool twin_opened = false;
    int from_twin = 0;
    // The blocks' outcomes go into the map once the loop is done: a save at
    // one of its checkpoints (a signal's) must not claim bytes that are only
    // in data yet.
    std::vector<std::pair<int64_t, range_state>> outcomes;
    for (int block = 0; block < blocks; ++block) {
        const int64_t pos_bytes = static_cast<int64_t>(block) * DVD_VIDEO_LB_LEN;
        unsigned char *at = data + pos_bytes;
        // A block the map has as read comes from the target and gets no new outcome. If the target
        // doesn't yield all 2048 bytes, the block is read from the disc again, because data must
        // be complete.
        if (map_state_at(*entry, pos_bytes) == range_state::read && kept_fd >= 0 &&
            ::pread(kept_fd, at, DVD_VIDEO_LB_LEN, pos_bytes) == DVD_VIDEO_LB_LEN)
            continue;
        if (!walk_failed_block(walk_first, block) &&
            read_block(direct_, source, target.job.domain, first, block, at)) {
            outcomes.emplace_back(pos_bytes, range_state::read);
            continue;
        }
        // Blocks that the walk failed count here too, though they were not read again. The
        // checkpoint's answer is dropped: a stop asked for now doesn't break off the loop, so the
        // file still gets an outcome for each block tried.
        ++session_.tally.failed_reads;
        progress_read_failed(session_.progress);
        (void)rescue_checkpoint(session_);
        // The earlier backup's bytes come before the twin's, and the block is marked read so that
        // no later run tries it again.
        if (earlier && kept_fd >= 0 &&
            ::pread(kept_fd, at, DVD_VIDEO_LB_LEN, pos_bytes) == DVD_VIDEO_LB_LEN) {
            outcomes.emplace_back(pos_bytes, range_state::read);
            ++session_.tally.kept_blocks;
            continue;
        }
        // The twin is opened at the first block that needs it, and the flag keeps a failed open
        // from being repeated for each further bad block.
        if (!twin_opened) {
            twin_opened = true;
            twin.emplace(DVDOpenFile(dvd_->reader.get(), title_set, twin_domain));
        }
        // An IFO and its BUP hold the same bytes, so the same block number serves in both; only
        // the start on the disc differs.
        const bool twin_gave = twin->is_open() && !walk_failed_block(walk_twin_first, block) &&
                               read_block(direct_, *twin, twin_domain, twin_first, block, at);
        from_twin += twin_gave ? 1 : 0;
        if (twin_gave) {
            outcomes.emplace_back(pos_bytes, range_state::read);
            continue;
        }
        if (twin->is_open()) {
            ++session_.tally.failed_reads;
            (void)rescue_checkpoint(session_);
        }
        // The buffer may hold leftovers of a failed read, so it is cleared before the block goes
        // out as unreadable.
        std::memset(at, 0, DVD_VIDEO_LB_LEN);
        outcomes.emplace_back(pos_bytes, range_state::unreadable);
        ++session_.tally.unreadable_blocks;
    }
    for (const auto &[pos_bytes, state] : outcomes)
        map_mark(*entry, pos_bytes, DVD_VIDEO_LB_LEN, state);
    if (kept_fd >= 0)
        ::close(kept_fd);
    if (from_twin > 0) {
        char twin_name[PATH_BYTES];
        std::snprintf(twin_name, sizeof twin_name, "%s", base_name(target.targetname));
        const std::size_t length = std::strlen(twin_name);
        // Only the last three letters are replaced, leaving the terminator in place: VTS_01_0.IFO
        // becomes VTS_01_0.BUP, and the other way round when a BUP was being read.
        if (length > 3)
            std::memcpy(twin_name + length - 3, ifo ? "BUP" : "IFO", 3);
        std::fprintf(stderr, "%d unreadable %s of %s taken from %s\n", from_twin,
                     from_twin == 1 ? "block" : "blocks", base_name(target.targetname), twin_name);
    }
    return true;
}

// Works in two modes. Normally it rescues the blocks passed in; while later_ is set it ignores
// first_block and blocks and takes its pieces from scope_ranges instead.
read_result_t rescue_reader_t::read_run(const copy_target_t &target, copy_source_t &source,
                                        int first_block, int blocks, chunk_buffer &buffer,
                                        block_consumer_t &out) {
    map_file_t *entry = rescue_entry(session_, target.targetname);
    if (entry == nullptr)
        return read_result_t::write_failed;
    const bool whole_title_vob =
        target.job.domain == DVD_READ_TITLE_VOBS && target.job.open == target_open_t::replace;
    // Cell and played lists are looked up only for a title VOB job that replaces its target. For
    // other jobs the pointer stays null, and the pass then treats every block as played.
    const title_set_cells_t *known = whole_title_vob ? &cells(target.job.file.title_set) : nullptr;
    // A title set whose chains can't be read: every block counts as played.
    const bool played_known = known != nullptr && !known->every_block;
    pass_io_t io(session_, source, out, direct_, target.job.domain,
                 first_disc_block(target.job.file.title_set, target.job.domain));
    // Where the domain lies on the disc, for the blocks the walk of the
    // navigation tried and failed (walk_reads.h).
    if (!dvd_->nav_walk.failed_blocks.empty())
        io.walked(dvd_, DVDFirstDiscBlock(dvd_, target.job.file.title_set, target.job.domain));
    const auto rescue = [&](const block_range_t &range, rescue_stage_t stage) {
        rescue_run_t run{range, entry, played_known ? &known->played : nullptr, &session_.policy,
                         rescue_keeps_earlier(session_, target.targetname)};
        run.cell_starts = played_known ? &known->starts : nullptr;
        run.stage = stage;
        run.retry_pass = later_pass_;
        run.progress = session_.progress;
        return rescue_blocks(run, io, buffer.data(), CHUNK_BLOCKS, session_.tally);
    };
    rescue_result_t result = rescue_result_t::done;
    if (later_) {
        // After the first piece that isn't done, the rest are passed over, so a stop or a failed
        // write reaches the caller unchanged.
        for (const block_range_t &range : scope_ranges(target.job, later_scope_))
            if (result == rescue_result_t::done)
                result = rescue(range, later_stage_);
    } else {
        const block_range_t range{first_block, blocks, target.job.range.target_offset_bytes};
        const bool hold_back = !session_.policy.quick;
        // Noted before the rescue starts, and only outside later passes: read_held_back walks
        // held_ while it calls back into here, and growing the vector then would break its loop.
        if (hold_back)
            held_.push_back({target.job, base_name(target.targetname)});
        result = rescue(range, hold_back ? rescue_stage_t::before_scraping : rescue_stage_t::all);
    }
    switch (result) {
    case rescue_result_t::done:
        return read_result_t::done;
    case rescue_result_t::stopped:
        return read_result_t::stopped;
    case rescue_result_t::write_failed:
        break;
    }
    return read_result_t::write_failed;
}

// Gives the parts of a job that belong to one scope. Each block falls into exactly one of the
// three, so going through all scopes covers a job once, with no block read twice in a stage.
std::vector<block_range_t> rescue_reader_t::scope_ranges(const copy_job_t &job, scope_t scope) {
    const block_range_t &range = job.range;
    if (job.domain == DVD_READ_MENU_VOBS || scope == scope_t::menus)
        return job.domain == DVD_READ_MENU_VOBS && scope == scope_t::menus
                   ? std::vector<block_range_t>{range}
                   : std::vector<block_range_t>{};
    const bool whole_title_vob =
        job.domain == DVD_READ_TITLE_VOBS && job.open == target_open_t::replace;
    const played_blocks_t *played = whole_title_vob && !cells(job.file.title_set).played.empty()
                                        ? &cells(job.file.title_set).played
                                        : nullptr;
    // What the disc plays is unknown: all of it counts as played.
    if (played == nullptr)
        return scope == scope_t::played ? std::vector<block_range_t>{range}
                                        : std::vector<block_range_t>{};
    std::vector<block_range_t> pieces;
    const int end = range.first_block + range.blocks;
    const auto add = [&](int from, int to, bool in_played) {
        if (from < to && in_played == (scope == scope_t::played))
            pieces.push_back({from, to - from, range.target_offset_of(from)});
    };
    int at = range.first_block;
    // The spans are sorted and include their last block. With a job of blocks 0 to 99 and spans
    // 10-19 and 40-49, played gives 10-19 and 40-49, and unplayed gives 0-9, 20-39 and 50-99.
    for (const auto &[first, last] : *played) {
        if (first >= end)
            break;
        const int from = std::max(at, first);
        // Widened before adding 1, so a span that ends at the largest int doesn't overflow; the
        // minimum brings it back into range.
        const int to = static_cast<int>(std::min<long long>(end, last + 1LL));
        if (to <= from)
            continue;
        add(at, from, false);
        add(from, to, true);
        at = to;
    }
    add(at, end, false);
    return pieces;
}

// Asks the map whether a stage would find anything to do, which spares opening a target and its
// source for nothing.
bool rescue_reader_t::has_work(const held_run_t &held, rescue_stage_t stage, scope_t scope) {
    const map_file_t *entry = map_find_file(session_.map, held.name);
    if (entry == nullptr)
        return false;
    // Bad blocks of what is only probed get no retry.
    if (stage == rescue_stage_t::retrying && scope == scope_t::unplayed &&
        !session_.policy.scrape_unplayed)
        return false;
    const range_state wanted =
        stage == rescue_stage_t::scraping ? range_state::unscraped : range_state::unreadable;
    for (const block_range_t &piece : scope_ranges(held.job, scope)) {
        const int64_t from = piece.target_offset_bytes;
        const int64_t to = from + piece.bytes();
        // Both intervals are half open, so a range that merely touches the piece's edge doesn't
        // count.
        for (const map_range_t &r : entry->ranges)
            if (r.state == wanted && r.pos_bytes < to && r.end_bytes() > from)
                return true;
    }
    return false;
}

// Finishes one stage over all held jobs before the next begins, and within a stage goes from menus
// to played to unplayed blocks, so what matters most is tried first. Returns 1 at the first target
// that fails, leaving the rest undone.
int rescue_reader_t::read_held_back(const copy_seams_t &seams) {
    const rescue_policy_t &policy = session_.policy;
    std::vector<std::pair<rescue_stage_t, int>> stages;
    if (!policy.quick)
        stages.emplace_back(rescue_stage_t::scraping, 0);
    // A resumed run skips the passes it has behind it: with retries 3 and first_retry 2, the
    // stages are scraping, pass 2 and pass 3.
    for (int pass = std::max(policy.first_retry, 1); pass <= policy.retries; ++pass)
        stages.emplace_back(rescue_stage_t::retrying, pass);
    chunk_buffer buffer;
    for (const auto &[stage, pass] : stages) {
        for (const scope_t scope : {scope_t::menus, scope_t::played, scope_t::unplayed}) {
            for (const held_run_t &held : held_) {
                // True also proves that the map has an entry for this name, which the dereference
                // below relies on.
                if (!has_work(held, stage, scope))
                    continue;
                // The line counts what the file holds already as done.
                if (held.job.open == target_open_t::replace)
                    progress_hold_file(
                        session_.progress,
                        map_count(*map_find_file(session_.map, held.name), range_state::read)
                            .bytes);
                // These four are how the request reaches read_run through DVDCopyTarget. later_ is
                // cleared before the result is looked at, so a failure doesn't leave the reader in
                // this mode.
                later_ = true;
                later_stage_ = stage;
                later_pass_ = pass;
                later_scope_ = scope;
                const int failed = DVDCopyTarget(dvd_, seams, held.job, buffer);
                later_ = false;
                if (failed != 0)
                    return 1;
            }
        }
    }
    return 0;
}

// Gives 0, meaning unknown, when there is no drive to read directly. The walk's lookups call
// DVDFirstDiscBlock themselves because they need the place without a drive too.
uint32_t rescue_reader_t::first_disc_block(int title_set, dvd_read_domain_t domain) const {
    return direct_ != nullptr && direct_->device ? DVDFirstDiscBlock(dvd_, title_set, domain) : 0;
}

// Worked out once for each title set and kept, including when the IFO can't be opened, so a
// damaged one isn't read again on every call.
const rescue_reader_t::title_set_cells_t &rescue_reader_t::cells(int title_set) {
    auto known = cells_.find(title_set);
    if (known == cells_.end()) {
        const ifo_ptr ifo(DVDOpenIfo(dvd_, title_set));
        title_set_cells_t c;
        if (ifo) {
            c.played = DVDGetReachedBlocks(dvd_, title_set, ifo.get(),
                                           title_set == session_.named_title_set, &c.every_block);
            c.starts = DVDGetCellStarts(ifo.get());
        }
        known = cells_.emplace(title_set, std::move(c)).first;
    }
    return known->second;
}
