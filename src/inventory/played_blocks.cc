#include "inventory/played_blocks.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Every sound cell of every chain, unsorted.
played_blocks_t all_cells(const ifo_handle_t *vts_ifo) {
    played_blocks_t cells;
    const pgcit_t *pgcit = vts_ifo != nullptr ? vts_ifo->vts_pgcit : nullptr;
    if (pgcit == nullptr || pgcit->pgci_srp == nullptr)
        return cells;
    for (int i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
        const pgc_t *pgc = pgcit->pgci_srp[i].pgc;
        if (pgc == nullptr || pgc->cell_playback == nullptr)
            continue;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t &cell = pgc->cell_playback[c];
            if (cell.first_sector > cell.last_sector || cell.last_sector > INT_MAX)
                continue;
            cells.emplace_back(static_cast<int>(cell.first_sector),
                               static_cast<int>(cell.last_sector));
        }
    }
    return cells;
}

} // namespace

std::vector<int> DVDGetCellStarts(const ifo_handle_t *vts_ifo) {
    std::vector<int> starts;
    for (const auto &cell : all_cells(vts_ifo))
        starts.push_back(cell.first);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

played_blocks_t DVDGetPlayedBlocks(const ifo_handle_t *vts_ifo) {
    return merge_played_cells(all_cells(vts_ifo));
}

played_blocks_t merge_played_cells(played_blocks_t cells) {
    std::sort(cells.begin(), cells.end());
    played_blocks_t merged;
    for (const auto &cell : cells) {
        if (!merged.empty() && cell.first <= static_cast<long long>(merged.back().second) + 1)
            merged.back().second = std::max(merged.back().second, cell.second);
        else
            merged.push_back(cell);
    }
    return merged;
}

bool block_played(const played_blocks_t &played, int block) {
    const auto after =
        std::upper_bound(played.begin(), played.end(), block,
                         [](int b, const std::pair<int, int> &range) { return b < range.first; });
    return after != played.begin() && block <= std::prev(after)->second;
}
