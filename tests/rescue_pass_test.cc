// The order of a rescue's reads over a run of blocks, on a source made in
// memory whose bad and flaky blocks are known.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rescue/read_order.h"

namespace {

// The map counts in bytes while read, put and the bad sets count in blocks, so B converts between
// them: block 1000 of a file is byte 2048000 in its map.
constexpr int B = 2048;

// One call of read, logged in order whether it succeeded or not. The tests work out passes,
// repeats and failure counts from this log.
struct read_t {
    int first, blocks;
    bool ok;
};

// Block b of the source holds the byte b % 251 + 1 throughout; the target
// starts as 0xEE bytes, so what was never put shows.
struct fake_io_t final : rescue_io_t {
    std::set<int> bad;
    // A count goes down with each read that covers the block, in a chunk or alone. {700, 2} thus
    // fails in its chunk, fails again alone, and reads the third time.
    std::map<int, int> flaky; // block: reads that fail before it reads
    std::vector<read_t> reads;
    std::vector<unsigned char> target;
    // Source block held at the start of target, so a run may begin at any block: with 5000 here,
    // block 5300 lies at index 300 * B.
    int target_first = 0;
    int checkpoints = 0;
    int put_fails_at = -1;  // the put that touches this block fails
    // At -1 no checkpoint asks to stop.
    int stop_at_reads = -1; // the checkpoint after this many reads says to stop

    fake_io_t(int first, int blocks)
        : target(static_cast<std::size_t>(blocks) * B, 0xEE), target_first(first) {}

    // Works out the outcome for the whole range first, then logs it, then fills data. One bad or
    // flaky block fails the whole read, which forces the caller to find it with smaller reads.
    bool read(int first, int blocks, unsigned char *data) override {
        bool ok = true;
        // Goes on past the first failing block, so that every flaky block in the range uses up one
        // of its failures in the same read, as 700 and 701 do in one chunk.
        for (int b = first; b < first + blocks; ++b) {
            if (bad.count(b) != 0)
                ok = false;
            auto f = flaky.find(b);
            if (f != flaky.end() && f->second > 0) {
                --f->second;
                ok = false;
            }
        }
        reads.push_back({first, blocks, ok});
        // With ok false nothing is filled, so data keeps what an earlier read left there. Putting
        // the buffer after a failed read would show as wrong bytes in the target.
        for (int b = first; ok && b < first + blocks; ++b)
            std::memset(data + (b - first) * B, b % 251 + 1, B);
        return ok;
    }
    // Returns nonzero on failure and then copies nothing, not even the blocks before put_fails_at:
    // a put of [1024, 1536) that fails at 1100 leaves 1024 to 1099 unwritten too.
    int put(int first, const unsigned char *data, int blocks) override {
        if (put_fails_at >= first && put_fails_at < first + blocks)
            return 1;
        std::memcpy(target.data() + static_cast<std::size_t>(first - target_first) * B, data,
                    static_cast<std::size_t>(blocks) * B);
        return 0;
    }
    bool checkpoint() override {
        ++checkpoints;
        // True means go on. Since reads does not shrink, once the limit is reached every later
        // checkpoint says to stop as well.
        return stop_at_reads < 0 || static_cast<int>(reads.size()) < stop_at_reads;
    }

    // What the target holds at block b: the source's byte, 0, or 0xEE.
    int held(int b) const { return target[static_cast<std::size_t>(b - target_first) * B]; }
    // Counts reads of exactly this block, good or failed: the trims, scrapes and retries, as
    // against chunk reads.
    int reads_alone(int b) const {
        return static_cast<int>(std::count_if(reads.begin(), reads.end(), [b](const read_t &r) {
            return r.first == b && r.blocks == 1;
        }));
    }
    // Counts every read that covers the block, chunks included, so a block that failed in its
    // chunk and then read alone gives 2 here and 1 in reads_alone.
    int reads_of(int b) const {
        return static_cast<int>(std::count_if(reads.begin(), reads.end(), [b](const read_t &r) {
            return b >= r.first && b < r.first + r.blocks;
        }));
    }
};

// Writes each range as start+length in blocks, then the character that is the state's own value: +
// read, - unreadable, / unscraped, ? untried. "1000+4- " is four unreadable blocks from 1000. Each
// range ends with a space, so the expected strings do too.
std::string ranges_text(const map_file_t &file) {
    std::string text;
    for (const map_range_t &r : file.ranges)
        text += std::to_string(r.pos_bytes / B) + "+" + std::to_string(r.size_bytes / B) +
                static_cast<char>(r.state) + " ";
    return text;
}

// Takes the first range that ends past the block, which is right only while the ranges are in
// order and without gaps. b counts from the start of the file, not of the source, and a block past
// the last range counts as untried.
range_state state_of(const map_file_t &file, int b) {
    for (const map_range_t &r : file.ranges)
        if (int64_t{b} * B < r.end_bytes())
            return r.state;
    return range_state::untried;
}

// Every block holds the source's bytes, or zeros where the map says unreadable.
void expect_target_agrees(const fake_io_t &io, const map_file_t &file, int first, int blocks,
                          const char *what) {
    for (int b = first; b < first + blocks; ++b) {
        // Places the run at the start of the file, so this fits runs whose position is 0: source
        // block 1600 of a run from 1000 is looked up at block 600.
        const int64_t pos = static_cast<int64_t>(b - first) * B;
        const auto r = std::find_if(file.ranges.begin(), file.ranges.end(),
                                    [pos](const map_range_t &x) { return pos < x.end_bytes(); });
        // Keeps r from being dereferenced at the end. An ASSERT in a helper returns from the
        // helper alone, so the calling test still goes on.
        ASSERT_NE(r, file.ranges.end()) << what;
        // Source bytes run from 1 to 251, so a zero can't be mistaken for them. An unscraped block
        // would be held to the source's byte as well, so this suits maps whose scraping is
        // finished.
        const int want = r->state == range_state::unreadable ? 0 : b % 251 + 1;
        ASSERT_EQ(r->state == range_state::untried, false) << what << ": block " << b;
        ASSERT_EQ(io.held(b), want) << what << ": block " << b;
    }
}

TEST(RescuePass, BadBlocksEndZeroFilledAndMarked) {
    struct row_t {
        const char *name;
        std::set<int> bad;
        std::string ranges; // of the map, in blocks
        // Written as chunk reads that fail plus blocks that fail alone. In the last row 1510 and
        // 1511 end the chunk [1000, 1512) and 1512 and 1513 begin the next, hence 2 + 4.
        int failed_reads;
    };
    const row_t rows[] = {
        {"no bad block", {}, "0+3000+ ", 0},
        {"first block", {1000}, "0+1- 1+2999+ ", 1 + 1},
        {"last block", {3999}, "0+2999+ 2999+1- ", 1 + 1},
        {"one in the middle", {2000}, "0+1000+ 1000+1- 1001+1999+ ", 1 + 1},
        {"two apart in one chunk", {1600, 1700}, "0+600+ 600+1- 601+99+ 700+1- 701+2299+ ", 1 + 2},
        {"a range across chunks", {1510, 1511, 1512, 1513}, "0+510+ 510+4- 514+2486+ ", 2 + 4},
    };
    for (const row_t &row : rows) {
        fake_io_t io(1000, 3000);
        io.bad = row.bad;
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "VTS_01_1.VOB", 3000 * B);
        rescue_tally_t tally;
        std::vector<unsigned char> buffer(512 * B);
        // Source block 1000 goes to byte 0 of the file, so bad block 1600 appears as 600 in the
        // expected ranges.
        const rescue_run_t run{{1000, 3000, 0}, &file, nullptr};
        ASSERT_EQ(rescue_blocks(run, io, buffer.data(), 512, tally), rescue_result_t::done)
            << row.name;
        EXPECT_EQ(ranges_text(file), row.ranges) << row.name;
        expect_target_agrees(io, file, 1000, 3000, row.name);
        EXPECT_EQ(tally.unreadable_blocks, static_cast<int64_t>(row.bad.size())) << row.name;
        EXPECT_EQ(tally.failed_reads, row.failed_reads) << row.name;
        // The same in each row: unreadable blocks count towards the total too, each once.
        EXPECT_EQ(tally.blocks, 3000) << row.name;
        for (int b : row.bad)
            EXPECT_EQ(io.reads_alone(b), 1) << row.name << ": a trim or a scrape, no retry";
    }
}

TEST(RescuePass, GoodDataBehindALargeBadAreaComesFirstAfterFewFailures) {
    const int first = 0, blocks = 20000, bad_first = 1000, bad_blocks = 4096;
    fake_io_t io(first, blocks);
    for (int b = bad_first; b < bad_first + bad_blocks; ++b)
        io.bad.insert(b);
    rescue_map_t map;
    map_file_t &file = map_add_file(map, "VTS_01_1.VOB", int64_t{blocks} * B);
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    ASSERT_EQ(rescue_blocks({first, blocks, 0, &file, nullptr}, io, buffer.data(), 512, tally),
              rescue_result_t::done);

    // The copy pass ends at the first read of one block inside a left area.
    const auto back = std::find_if(io.reads.begin(), io.reads.end(),
                                   [](const read_t &r) { return r.blocks == 1; });
    // Failures of the copy pass alone. The total is checked against this number below, so the
    // exact cost of skipping need not be known here.
    const auto failed_before =
        std::count_if(io.reads.begin(), back, [](const read_t &r) { return !r.ok; });
    EXPECT_LE(failed_before, 12);
    int last_left = 0; // the end of the last block any chunk failed or skipped
    for (auto r = io.reads.begin(); r != back; ++r)
        if (!r->ok)
            last_left = r->first + r->blocks;
    EXPECT_LT(last_left, bad_first + bad_blocks + 2 * RESCUE_MAX_SKIP_BLOCKS);
    // A skip may reach past the last failed read by up to RESCUE_MAX_SKIP_BLOCKS, so the blocks
    // within that distance may be left for a later pass. Those beyond it must have been copied at
    // the first attempt.
    for (int b = last_left + RESCUE_MAX_SKIP_BLOCKS; b < blocks; ++b)
        ASSERT_EQ(io.reads_of(b), 1) << "block " << b << " read once, in the copy pass";
    EXPECT_EQ(ranges_text(file), "0+1000+ 1000+4096- 5096+14904+ ");
    expect_target_agrees(io, file, first, blocks, "large area");
    // A bad block tried twice alone, or one marked without a read, would move the total away from
    // this sum.
    EXPECT_EQ(tally.failed_reads, failed_before + bad_blocks) << "each bad block tried once alone";
}

TEST(RescuePass, RetriesTryEachBadBlockOnceMoreAPass) {
    struct row_t {
        int retries;
        std::string ranges;
        int unreadable, reads_of_701, reads_of_900;
    };
    // 100 fails once (its chunk), 700 and 701 twice, 900 always.
    const row_t rows[] = {
        {0, "0+700+ 700+2- 702+198+ 900+1- 901+1099+ ", 3, 2, 2},
        {1, "0+900+ 900+1- 901+1099+ ", 1, 3, 3},
        {2, "0+900+ 900+1- 901+1099+ ", 1, 3, 4},
    };
    for (const row_t &row : rows) {
        fake_io_t io(0, 2000);
        // The failure in chunk [0, 512) uses up the one of block 100, so it reads alone. Blocks
        // 700 and 701 fail in [512, 1024) and once alone, so without a retry they stay bad, and
        // the first retry pass reads them.
        io.flaky = {{100, 1}, {700, 2}, {701, 2}};
        io.bad = {900};
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "A.VOB", 2000 * B);
        rescue_tally_t tally;
        std::vector<unsigned char> buffer(512 * B);
        const rescue_policy_t policy{false, row.retries, 1};
        ASSERT_EQ(
            rescue_blocks({0, 2000, 0, &file, nullptr, &policy}, io, buffer.data(), 512, tally),
            rescue_result_t::done);
        EXPECT_EQ(ranges_text(file), row.ranges) << row.retries;
        EXPECT_EQ(tally.unreadable_blocks, row.unreadable) << row.retries;
        EXPECT_EQ(io.reads_of(701), row.reads_of_701) << row.retries;
        // Two reads come before any retry, the chunk and the one alone, and each pass adds one: 2,
        // 3, 4. Block 701 stays at 3 with two retries because it reads in the first pass.
        EXPECT_EQ(io.reads_of(900), row.reads_of_900) << row.retries;
        EXPECT_EQ(io.reads_of(100), 2) << row.retries << ": a block read is never retried";
        expect_target_agrees(io, file, 0, 2000, "flaky");
    }
}

TEST(RescuePass, AResumedRunReadsOnlyWhatTheMapLacks) {
    // The run is the second half of the target (an appended cell run).
    fake_io_t io(5000, 1000);
    rescue_map_t map;
    map_file_t &file = map_add_file(map, "VTS_01_1.VOB", 2000 * B);
    // These marks leave blocks 1400 to 1999 of the file untried. With the two unscraped ones, that
    // is all the run has to read.
    map_mark(file, 0, 1000 * B, range_state::read);          // an earlier run
    map_mark(file, 1000 * B, 300 * B, range_state::read);    // of this run, read
    map_mark(file, 1300 * B, 2 * B, range_state::unscraped); // not scraped then, reads now
    map_mark(file, 1302 * B, 98 * B, range_state::read);
    io.bad = {5500};
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    ASSERT_EQ(rescue_blocks({5000, 1000, 1000 * B, &file, nullptr}, io, buffer.data(), 512, tally),
              rescue_result_t::done);
    for (int b = 5000; b < 5400; ++b) {
        if (b != 5300 && b != 5301) {
            ASSERT_EQ(io.reads_of(b), 0) << "block " << b << " was read before";
        }
    }
    EXPECT_EQ(ranges_text(file), "0+1500+ 1500+1- 1501+499+ ");
    EXPECT_EQ(io.held(5300), 5300 % 251 + 1);
    // Had it been put again it would hold 5000 % 251 + 1 = 232, not 0xEE (238).
    EXPECT_EQ(io.held(5000), 0xEE) << "never put again";
    EXPECT_EQ(tally.unreadable_blocks, 1);
}

TEST(RescuePass, BlocksNoChainPlaysAreTriedOnceAndCountedApart) {
    fake_io_t io(0, 1000);
    // 500 and 501 are neighbours in one bad range, but only 501 is played, so they show that the
    // choice to retry is made by block and not by range.
    io.bad = {10, 500, 501};
    // Both ends of a pair belong to it: 99 is played and 100 is not, as the last check of this
    // test confirms.
    const played_blocks_t played = {{0, 99}, {501, 999}};
    rescue_map_t map;
    map_file_t &file = map_add_file(map, "VTS_01_1.VOB", 1000 * B);
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    // One retry is what tells the two kinds apart: without it, 500 and 501 would be read equally
    // often.
    const rescue_policy_t one_retry{false, 1, 1};
    ASSERT_EQ(
        rescue_blocks({0, 1000, 0, &file, &played, &one_retry}, io, buffer.data(), 512, tally),
        rescue_result_t::done);
    EXPECT_EQ(ranges_text(file), "0+10+ 10+1- 11+489+ 500+2- 502+498+ ");
    EXPECT_EQ(io.reads_of(500), 2) << "in a chunk, then once alone, never retried";
    EXPECT_EQ(io.reads_of(501), 3) << "in a chunk, trimmed, retried";
    EXPECT_EQ(tally.unreadable_blocks, 3);
    EXPECT_EQ(tally.unplayed_unreadable_blocks, 1);
    EXPECT_TRUE(block_played(played, 0) && block_played(played, 99) && !block_played(played, 100) &&
                !block_played(played, 500) && block_played(played, 999) &&
                !block_played(played, 1000));
}

// What no chain plays is only probed, and still every readable block of it
// is read: bad runs in one unplayed stretch, each found by a read alone at a
// cell's start (or a probe past the run) and trimming back from the first
// block that reads; what lies between a run's two failures is bad unread.
TEST(RescuePass, BadRunsInOneUnplayedStretchKeepTheBlocksBetweenThem) {
    struct row_t {
        const char *name;
        std::vector<std::pair<int, int>> bad; // runs [first, end)
        std::vector<int> cell_starts;
        // In the first row 200 bad blocks cost four failed reads, two a run; the 98 blocks between
        // the two failures of each run are marked without being read.
        int failed_reads;
    };
    const row_t rows[] = {
        {"two trap cells, a readable cell between",
         {{300, 400}, {600, 700}},
         {100, 300, 400, 600, 700},
         2 + 2},
        {"two trap cells, the readable one between with no cell after",
         {{300, 400}, {600, 700}},
         {100, 300, 400, 600},
         2 + 2},
        {"two runs inside, no cell start: each begins in a failed chunk",
         {{1000, 1040}, {1340, 1380}},
         {},
         3 + 3},
        {"one run of a whole cell", {{500, 676}}, {100, 500, 676}, 2},
        {"one run to the stretch's end", {{1900, 2000}}, {100, 1900}, 2},
        {"a trap of three cells to the stretch's end: no probe inside it",
         {{700, 2000}},
         {100, 700, 1000, 1300, 1600},
         2},
        {"a long run: a probe for each doubling step inside it", {{700, 1700}}, {100, 700}, 4},
    };
    // Leaves 100 to 1999 as the single unplayed stretch that the rows are laid out in.
    const played_blocks_t played = {{0, 99}};
    for (const row_t &row : rows) {
        SCOPED_TRACE(row.name);
        fake_io_t io(0, 2000);
        for (const auto &[first, end] : row.bad)
            for (int b = first; b < end; ++b)
                io.bad.insert(b);
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "VTS_01_1.VOB", 2000 * B);
        rescue_tally_t tally;
        std::vector<unsigned char> buffer(512 * B);
        rescue_run_t run{{0, 2000, 0}, &file, &played};
        // The run holds a pointer to the row's vector, which must outlive the call. The row with
        // no cell starts passes an empty vector, not null.
        run.cell_starts = &row.cell_starts;
        ASSERT_EQ(rescue_blocks(run, io, buffer.data(), 512, tally), rescue_result_t::done);
        int wrong = -1; // the first block not read that reads, or not bad that fails
        // Goes downwards so that the lowest mismatch is the last one stored. One check then
        // reports where the map first goes wrong instead of a failure for each block.
        for (int b = 1999; b >= 0; --b)
            if (state_of(file, b) !=
                (io.bad.count(b) != 0 ? range_state::unreadable : range_state::read))
                wrong = b;
        EXPECT_EQ(wrong, -1);
        expect_target_agrees(io, file, 0, 2000, row.name);
        EXPECT_EQ(tally.failed_reads, row.failed_reads);
        // Blocks marked bad without a read count here too: 200 in the first row, against four
        // failed reads.
        EXPECT_EQ(tally.unplayed_unreadable_blocks, static_cast<int64_t>(io.bad.size()));
    }
}

// A source with a bad area of every shape: a run, a readable island in it,
// single blocks, one across a chunk's edge.
const std::set<int> &every_phase_bad() {
    // Built once, at the first call, and shared. The tests copy it into each fake_io_t.
    static const std::set<int> bad = [] {
        // 511 ends one chunk of 512 and 512 begins the next, so this short run fails two chunks.
        std::set<int> b = {100, 511, 512, 1900};
        // Leaves 1100 to 1119 readable: an island of 20 blocks that trimming from the edges does
        // not reach, so scraping has to find it.
        for (int k = 1000; k < 1300; ++k)
            if (k < 1100 || k >= 1120)
                b.insert(k);
        return b;
    }();
    return bad;
}

// The whole run, from map as it is, through io; its final ranges.
std::string rescue_all(fake_io_t &io, map_file_t &file, const rescue_policy_t &policy,
                       rescue_result_t *result) {
    // Tally and buffer are new for each call, so a resumed run gets nothing from the stopped one
    // but the map and what the caller puts in io.
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    *result = rescue_blocks({0, 2000, 0, &file, nullptr, &policy}, io, buffer.data(), 512, tally);
    return ranges_text(file);
}

TEST(RescuePass, StoppedAfterAnyReadTheMapKnowsItAndTheResumeGoesOn) {
    const rescue_policy_t policy{false, 1, 1};
    fake_io_t whole(0, 2000);
    whole.bad = every_phase_bad();
    rescue_map_t whole_map;
    map_file_t &whole_file = map_add_file(whole_map, "A.VOB", 2000 * B);
    rescue_result_t result{};
    const std::string want = rescue_all(whole, whole_file, policy, &result);
    ASSERT_EQ(result, rescue_result_t::done);
    // There is at least one checkpoint for each read, which the loop below needs in order to stop
    // after any of them.
    EXPECT_EQ(whole.checkpoints >= static_cast<int>(whole.reads.size()), true);
    // Ends before the last read, so that each stopped run still has at least one read ahead of it.
    for (int stop = 1; stop < static_cast<int>(whole.reads.size()); ++stop) {
        SCOPED_TRACE("stopped after read " + std::to_string(stop));
        fake_io_t first(0, 2000);
        first.bad = every_phase_bad();
        first.stop_at_reads = stop;
        rescue_map_t map;
        map_file_t &file = map_add_file(map, "A.VOB", 2000 * B);
        rescue_all(first, file, policy, &result);
        ASSERT_EQ(result, rescue_result_t::stopped);
        ASSERT_EQ(static_cast<int>(first.reads.size()), stop) << "no read after the stop";
        // Every block a read touched is no longer untried; one read alone
        // is read or bad.
        for (const read_t &r : first.reads) {
            for (int b = r.first; b < r.first + r.blocks; ++b)
                ASSERT_NE(state_of(file, b), range_state::untried) << "block " << b;
            const range_state alone = state_of(file, r.first);
            if (r.blocks == 1) {
                ASSERT_TRUE(alone == range_state::read || alone == range_state::unreadable)
                    << "block " << r.first << " is " << static_cast<char>(alone);
            }
        }
        // A copy, because file refers to the entry in map that the resumed run changes. The checks
        // below need the states as they were at the stop.
        const map_file_t stopped_at = file;
        fake_io_t resumed(0, 2000);
        resumed.bad = every_phase_bad();
        // Carries over what was already written. The resumed run doesn't read those blocks again,
        // so with a fresh target they would still hold 0xEE and the comparison would fail.
        resumed.target = first.target;
        EXPECT_EQ(rescue_all(resumed, file, policy, &result), want);
        ASSERT_EQ(result, rescue_result_t::done);
        expect_target_agrees(resumed, file, 0, 2000, "resumed");
        for (const read_t &r : resumed.reads) {
            for (int b = r.first; b < r.first + r.blocks; ++b) {
                const range_state was = state_of(stopped_at, b);
                ASSERT_NE(was, range_state::read) << "block " << b << " read again";
                // Chunk reads are for untried blocks alone. One that failed in a chunk before the
                // stop must now be read by itself.
                if (was != range_state::untried) {
                    ASSERT_EQ(r.blocks, 1) << "block " << b << " copied again";
                }
                if (was == range_state::unreadable) {
                    // The policy allows one retry pass, so a block already found bad may be read
                    // once more, but not scraped again first.
                    ASSERT_LE(resumed.reads_alone(b), 1) << "bad block " << b << ": its retry only";
                }
            }
        }
    }
}

TEST(RescuePass, AQuickRunLeavesTheScrapingToTheNextRun) {
    // One bad area with a readable island inside.
    std::set<int> bad;
    for (int k = 1000; k < 1300; ++k)
        if (k < 1100 || k >= 1120)
            bad.insert(k);
    fake_io_t io(0, 2000);
    io.bad = bad;
    rescue_map_t map;
    map_file_t &file = map_add_file(map, "A.VOB", 2000 * B);
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    // The first field turns scraping off, and the second asks for no retries.
    const rescue_policy_t quick{true, 0, 1};
    ASSERT_EQ(rescue_blocks({0, 2000, 0, &file, nullptr, &quick}, io, buffer.data(), 512, tally),
              rescue_result_t::done);
    // Every block outside the area read; the island lies between its trimmed edges.
    EXPECT_EQ(ranges_text(file), "0+1000+ 1000+1- 1001+298/ 1299+1- 1300+700+ ");
    EXPECT_EQ(tally.unscraped_blocks, 298);
    EXPECT_EQ(tally.unreadable_blocks, 2);
    // Blocks 1000 to 1023 fail the chunk [512, 1024), and the rest of the area fails [1024, 1536).
    // The edges then fail at 1000 and 1299, leaving 1001 to 1298, which is 298 blocks.
    EXPECT_EQ(tally.failed_reads, 2 + 2) << "two chunks, an edge from each side";

    fake_io_t next(0, 2000);
    next.bad = bad;
    next.target = io.target;
    rescue_tally_t next_tally;
    ASSERT_EQ(rescue_blocks({0, 2000, 0, &file, nullptr}, next, buffer.data(), 512, next_tally),
              rescue_result_t::done);
    EXPECT_EQ(ranges_text(file), "0+1000+ 1000+100- 1100+20+ 1120+180- 1300+700+ ");
    for (const read_t &r : next.reads)
        EXPECT_TRUE(r.blocks == 1 && r.first >= 1001 && r.first < 1299) << r.first;
    // With the bounds checked above, 298 reads means one for each unscraped block: 278 that fail
    // and the 20 of the island.
    EXPECT_EQ(next.reads.size(), 298u);
    EXPECT_EQ(next_tally.unscraped_blocks, 0);
    expect_target_agrees(next, file, 0, 2000, "scraped");
}

TEST(RescuePass, AFailedWriteStopsTheRunWithWhatWasWrittenMarked) {
    fake_io_t io(0, 2000);
    // Falls in the third chunk, [1024, 1536), so two chunks are written and marked before the
    // failure.
    io.put_fails_at = 1100;
    rescue_map_t map;
    map_file_t &file = map_add_file(map, "A.VOB", 2000 * B);
    rescue_tally_t tally;
    std::vector<unsigned char> buffer(512 * B);
    EXPECT_EQ(rescue_blocks({0, 2000, 0, &file, nullptr}, io, buffer.data(), 512, tally),
              rescue_result_t::write_failed);
    // The third chunk was read but not written, so it has to stay untried. Marked as read, it
    // would be passed over by a resumed run and its data would be missing from the target.
    EXPECT_EQ(ranges_text(file), "0+1024+ 1024+976? ");
    // One for each chunk written; the failed put ends the run before a third.
    EXPECT_EQ(io.checkpoints, 2);
}

} // namespace
