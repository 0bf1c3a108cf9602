/*
 * Finds the DVD-Video files by name through libdvdread's UDF look-up and turns each into an extent
 * of the medium. The main loop goes title set by title set: IFO, BUP and menu VOB first, then the
 * run of title VOB parts, then the IFO's cells. Cell and played-block numbers count from the start
 * of the title VOBs, so they are shifted by that extent's first block and cut to its end.
 */
#include "inventory/video_files.h"

#include <algorithm>
#include <cstdio>

#include <dvdread/dvd_udf.h>
#include <dvdread/ifo_types.h>

#include "disc/ifo_open.h"
#include "handles.h"
#include "inventory/played_blocks.h"
#include "inventory/reached_blocks.h"

namespace {

constexpr int64_t BLOCK_BYTES = DVD_VIDEO_LB_LEN;
constexpr int MAX_TITLE_SET = 99;
constexpr int MAX_TITLE_VOB_PARTS = 9;

// The file's extent, or none (0 blocks) when the look-up finds no such file.
block_extent_t find(disc_t *dvd, const char *name, int64_t medium_blocks) {
    uint32_t size_bytes = 0;
    const uint32_t first = UDFFindFile(dvd->reader.get(), name, &size_bytes);
    // A start at or past the medium's end counts as not found, which also keeps the subtraction
    // below positive. An empty file yields 0 blocks, so callers can't tell it from a missing one.
    if (first == 0 || first >= medium_blocks)
        return {};
    // Rounds up to whole blocks: 2049 bytes make 2. The size is widened first, since a 32-bit sum
    // could wrap for sizes close to 4 GiB.
    const int64_t blocks = (int64_t{size_bytes} + BLOCK_BYTES - 1) / BLOCK_BYTES;
    return {first, std::min(blocks, medium_blocks - first)};
}

// Title set 0 with "IFO" gives /VIDEO_TS/VIDEO_TS.IFO; title set 3 with "0.IFO" gives
// /VIDEO_TS/VTS_03_0.IFO.
void name_of(char (&name)[40], int title_set, const char *suffix) {
    if (title_set == 0)
        std::snprintf(name, sizeof name, "/VIDEO_TS/VIDEO_TS.%s", suffix);
    else
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_%s", title_set, suffix);
}

} // namespace

video_files_t DVDFindVideoFiles(disc_t *dvd, int64_t medium_blocks, bool reached) {
    video_files_t files;
    char name[40];
    // Each look-up walks the file system, slowly where it is damaged: only
    // the title sets the video manager counts, or, where it can't be read,
    // those up to the first without an IFO or a BUP.
    int last_title_set = MAX_TITLE_SET;
    bool counted = false;
    if (const ifo_ptr vmg{DVDOpenIfo(dvd, 0)}; vmg && vmg->vmgi_mat != nullptr) {
        last_title_set = std::min<int>(vmg->vmgi_mat->vmg_nr_of_title_sets, MAX_TITLE_SET);
        counted = true;
    }
    for (int title_set = 0; title_set <= last_title_set; ++title_set) {
        const struct {
            const char *suffix;
            dvd_read_domain_t domain;
        } kinds[] = {{"IFO", DVD_READ_INFO_FILE},
                     {"BUP", DVD_READ_INFO_BACKUP_FILE},
                     {"VOB", DVD_READ_MENU_VOBS}};
        // Set by an IFO or a BUP, whichever is there. The VOB has to stay last among the kinds,
        // because it is looked up only once this is known.
        bool info = false;
        for (const auto &kind : kinds) {
            if (kind.domain == DVD_READ_MENU_VOBS && !info)
                break;
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, title_set == 0 ? "%s" : "0.%s", kind.suffix);
            name_of(name, title_set, suffix);
            const block_extent_t e = find(dvd, name, medium_blocks);
            if (e.blocks > 0)
                files.domains.push_back({title_set, kind.domain, e});
            info = info || e.blocks > 0;
        }
        // Title set 0 is exempt, so a video manager without files doesn't end the search. With a
        // known count, a gap is merely skipped and later title sets are still tried.
        if (!info && !counted && title_set > 0)
            break;
        if (title_set == 0 || !info)
            continue;
        // The title VOBs as libdvdread reads them: from part 1 on, as long as
        // the parts follow each other.
        block_extent_t title{};
        for (int part = 1; part <= MAX_TITLE_VOB_PARTS; ++part) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%d.VOB", part);
            name_of(name, title_set, suffix);
            const block_extent_t e = find(dvd, name, medium_blocks);
            if (e.blocks == 0)
                break;
            // With part 1 at block 1000 and 500 long, a part 2 at 1500 extends the run; one at
            // 1600 ends it.
            if (title.blocks == 0)
                title = e;
            else if (e.first_block == title.end_block())
                title.blocks += e.blocks;
            else
                break;
        }
        if (title.blocks == 0)
            continue;
        files.domains.push_back({title_set, DVD_READ_TITLE_VOBS, title});
        const ifo_ptr ifo(DVDOpenIfo(dvd, title_set));
        bool every_block = false;
        const played_blocks_t played =
            !ifo      ? played_blocks_t{}
            : reached ? DVDGetReachedBlocks(dvd, title_set, ifo.get(), false, &every_block)
                      : DVDGetPlayedBlocks(ifo.get());
        // An empty result means "nothing known" here, so the whole extent counts as played. With
        // reached and an IFO, empty may mean that nothing is played, and the flag set by
        // DVDGetReachedBlocks decides.
        if (!ifo || !reached)
            every_block = played.empty();
        if (ifo)
            for (const int start : DVDGetCellStarts(ifo.get()))
                if (title.first_block + start < title.end_block())
                    files.cell_starts.push_back(static_cast<int>(title.first_block + start));
        if (every_block) {
            files.played.push_back(title);
            continue;
        }
        for (const auto &[first, last] : played) {
            const int64_t from = title.first_block + first;
            // The last block is inclusive, hence the 1 added. For title VOBs at 1000 to 1499, the
            // pair 400, 600 becomes 100 blocks from 1400; a pair wholly past the end is dropped.
            const int64_t to = std::min(title.first_block + int64_t{last} + 1, title.end_block());
            if (from < to)
                files.played.push_back({from, to - from});
        }
    }
    // Title sets are visited by number, which need not be their order on the medium.
    std::sort(files.cell_starts.begin(), files.cell_starts.end());
    return files;
}
