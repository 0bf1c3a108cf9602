/*
 * Turns the byte ranges of a rescue map into block numbers of the medium for the navigation walk,
 * and tells the rescue's reads which blocks failed in that walk. rescue_walk_skip does the
 * arithmetic for a file whose first block is known; rescue_walk_skip_files finds that block from
 * the file's name and passes the file on. Both append in map order, so rescue_walk_skips_done has
 * to follow the last of them. rescue_walk_failed_read uses none of these lists, only the failed
 * blocks kept in dvd->nav_walk.
 */
#include "rescue/walk_reads.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utility>

#include <dvdread/dvd_reader.h>

#include "disc/disc_block.h"
#include "disc/disc_files.h"

namespace {

constexpr int64_t BLOCK_BYTES = DVD_VIDEO_LB_LEN;

// Untried is not among these, so such blocks land in neither list.
bool tried_and_failed(range_state state) {
    return state == range_state::unreadable || state == range_state::untrimmed ||
           state == range_state::unscraped;
}

// Where the disc file named name ("VTS_01_2.VOB", "VIDEO_TS.IFO") begins on
// the medium; -1 when its name or place is unknown.
int64_t first_block_of(disc_t *dvd, const std::string &name) {
    int title_set = 0;
    int part = 0;
    char kind[4] = {};
    if (std::sscanf(name.c_str(), "VIDEO_TS.%3s", kind) == 1)
        title_set = 0;
    else if (std::sscanf(name.c_str(), "VTS_%2d_%1d.%3s", &title_set, &part, kind) != 3 ||
             title_set < 1 || title_set > 99)
        return -1;
    const std::string suffix = kind;
    dvd_read_domain_t domain = DVD_READ_INFO_FILE;
    if (suffix == "BUP")
        domain = DVD_READ_INFO_BACKUP_FILE;
    else if (suffix == "VOB")
        domain = part == 0 ? DVD_READ_MENU_VOBS : DVD_READ_TITLE_VOBS;
    else if (suffix != "IFO")
        return -1;
    // The name is built again from its parsed parts and compared, because sscanf also accepts
    // looser forms, such as "VTS_1_2.VOB" or text after the third letter of the suffix.
    if ((suffix != "VOB" && part != 0) || name != disc_file_name(title_set, domain, part))
        return -1;
    const uint32_t first = DVDFirstDiscBlock(dvd, title_set, domain);
    if (first == 0)
        return -1;
    if (domain != DVD_READ_TITLE_VOBS || part == 1)
        return first;
    // The title VOBs are one run of blocks: a later part begins where the
    // ones before it end.
    dvd_stat_t stat = {};
    if (DVDFileStat(dvd->reader.get(), title_set, DVD_READ_TITLE_VOBS, &stat) != 0 ||
        part > stat.nr_parts)
        return -1;
    // Part 3 behind two parts of 1073709056 bytes begins 2147418112 / 2048 = 1048544 blocks after
    // first.
    int64_t before_bytes = 0;
    for (int p = 1; p < part; ++p)
        before_bytes += stat.parts_size[p - 1];
    return first + before_bytes / BLOCK_BYTES;
}

} // namespace

void rescue_walk_skip(const map_file_t &file, int64_t first_block, const std::string &path,
                      walk_reads_t *reads) {
    for (const map_range_t &r : file.ranges) {
        const bool read = r.state == range_state::read;
        if (!read && !tried_and_failed(r.state))
            continue;
        // Blocks wholly inside a range read; any block a failed range touches.
        const int64_t from =
            first_block + (read ? r.pos_bytes + BLOCK_BYTES - 1 : r.pos_bytes) / BLOCK_BYTES;
        // Bytes 1000 to 5000, with first_block 0: as read, from is 3047 / 2048 = 1 and to is 5000
        // / 2048 = 2, block 1 alone; as failed, from is 0 and to is 7047 / 2048 = 3, blocks 0 to
        // 2.
        const int64_t to =
            first_block + (read ? r.end_bytes() : r.end_bytes() + BLOCK_BYTES - 1) / BLOCK_BYTES;
        // A read range without one whole block ends up with from >= to. The upper bound keeps the
        // casts below from losing bits.
        if (from >= to || to > UINT32_MAX)
            continue;
        if (read)
            reads->kept.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to - from),
                                   path, (from - first_block) * BLOCK_BYTES});
        else
            reads->skipped.emplace_back(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
    }
}

void rescue_walk_skip_files(const rescue_map_t &map, disc_t *dvd, const std::string &video_ts,
                            walk_reads_t *reads) {
    for (const map_file_t &file : map.files) {
        const int64_t first = first_block_of(dvd, file.name);
        if (first < 0)
            continue;
        // Its blocks read are the backup's only where the file is there at its size.
        const std::string path = video_ts + "/" + file.name;
        struct stat st;
        // A copy, so that the rescue's own map keeps its read ranges. Those turned untried here
        // are passed over by rescue_walk_skip, while the failed ones still count.
        map_file_t claims = file;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != file.size_bytes())
            map_mark_all(claims, range_state::read, range_state::untried);
        rescue_walk_skip(claims, first, path, reads);
    }
}

void rescue_walk_skips_done(walk_reads_t *reads) {
    auto &s = reads->skipped;
    std::sort(s.begin(), s.end());
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto &r : s) {
        // Ranges that only touch are joined too: [10, 20) and [20, 25) become [10, 25). The max
        // matters when one range lies inside the other.
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    s = std::move(merged);
    std::sort(
        reads->kept.begin(), reads->kept.end(),
        [](const walk_kept_t &a, const walk_kept_t &b) { return a.first_block < b.first_block; });
}

bool rescue_walk_failed_read(disc_t *dvd, int64_t first_block, int blocks) {
    if (dvd == nullptr || dvd->nav_walk.failed_blocks.empty())
        return false;
    std::vector<uint32_t> &failed = dvd->nav_walk.failed_blocks;
    const auto held = std::find_if(failed.begin(), failed.end(), [&](uint32_t b) {
        return b >= first_block && b < first_block + blocks;
    });
    if (held == failed.end())
        return false;
    // A wider read leaves the entry in place, so that the later read of the block alone still
    // finds it.
    if (blocks == 1)
        failed.erase(held);
    return true;
}
