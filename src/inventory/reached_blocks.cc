#include "inventory/reached_blocks.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "disc/nav_steps.h"

bool DVDWalkReachedTitles(const disc_t *dvd) {
    if (dvd == nullptr || !dvd->nav_walk.walked)
        return false;
    for (const nav_step_t &step : dvd->nav_walk.steps)
        if (step.title != 0)
            return true;
    return false;
}

played_blocks_t DVDGetReachedBlocks(disc_t *dvd, int title_set, const ifo_handle_t *vts_ifo,
                                    bool named, bool *every_block) {
    *every_block = false;
    if (!DVDWalkReachedTitles(dvd) ||
        (named && std::none_of(dvd->nav_walk.steps.begin(), dvd->nav_walk.steps.end(),
                               [title_set](const nav_step_t &s) {
                                   return s.title != 0 && s.title_set == title_set;
                               }))) {
        played_blocks_t played = DVDGetPlayedBlocks(vts_ifo);
        *every_block = played.empty();
        return played;
    }
    const nav_walk_t &walk = dvd->nav_walk;
    played_blocks_t cells;
    std::set<int> chains;
    for (const nav_step_t &step : walk.steps) {
        if (step.title == 0 || step.title_set != title_set || step.last_sector > INT_MAX)
            continue;
        chains.insert(step.pgc);
        cells.emplace_back(static_cast<int>(step.first_sector), static_cast<int>(step.last_sector));
    }
    if (chains.empty())
        return {}; // the walk reached other title sets only: none of this one plays
    // Every cell of a chain played: its other angles, and cells past a jump.
    const pgcit_t *pgcit = vts_ifo != nullptr ? vts_ifo->vts_pgcit : nullptr;
    for (const int chain : chains) {
        if (pgcit == nullptr || pgcit->pgci_srp == nullptr || chain < 1 ||
            chain > pgcit->nr_of_pgci_srp)
            continue;
        const pgc_t *pgc = pgcit->pgci_srp[chain - 1].pgc;
        if (pgc == nullptr || pgc->cell_playback == nullptr)
            continue;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t &cell = pgc->cell_playback[c];
            if (cell.first_sector <= cell.last_sector && cell.last_sector <= INT_MAX)
                cells.emplace_back(static_cast<int>(cell.first_sector),
                                   static_cast<int>(cell.last_sector));
        }
    }
    return merge_played_cells(std::move(cells));
}
