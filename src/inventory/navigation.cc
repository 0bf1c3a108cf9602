#include "inventory/navigation.h"

#include <cstdio>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc/ifo_guard.h"
#include "disc/nav_walk.h"
#include "handles.h"
#include "inventory/playback_times.h"
#include "settings.h"

namespace {

// The IFOs the steps name. One handle at a time is held: a child that
// judges an IFO first (ifo_guard.h) is started with no handle open. The
// library's lines of these look-ups stay unshown, as a run without the walk
// showed none; an IFO that crashes the parser has ended the walk first.
struct ifos_t {
    disc_t *dvd;
    std::vector<int> title_sets; // [t - 1]: the title set of title t, by the video manager
    int open_set = 0;
    ifo_ptr vts;

    // disc null: no IFO is opened (the walk named no step).
    explicit ifos_t(disc_t *disc) : dvd(disc) {
        if (dvd == nullptr)
            return;
        const ifo_ptr vmg(open(0));
        if (!vmg || vmg->tt_srpt == nullptr || vmg->tt_srpt->title == nullptr)
            return;
        for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; t++)
            title_sets.push_back(vmg->tt_srpt->title[t].title_set_nr);
    }

    const ifo_handle_t *set(int n) {
        if (n < 1 || n > 99)
            return nullptr;
        if (n != open_set) {
            vts.reset();
            vts.reset(open(n));
            open_set = n;
        }
        return vts.get();
    }

    ifo_handle_t *open(int n) {
        const bool was_quiet = dvd->quiet;
        dvd->quiet = true;
        ifo_handle_t *ifo = DVDOpenIfo(dvd, n);
        dvd->quiet = was_quiet;
        return ifo;
    }
};

// The chain a step names, where the video manager gives its title to that
// title set and the title set has the chain and the cell.
const pgc_t *chain_of(ifos_t &ifos, const nav_step_t &step) {
    if (step.title < 1 || step.title > static_cast<int>(ifos.title_sets.size()) ||
        ifos.title_sets[static_cast<std::size_t>(step.title - 1)] != step.title_set)
        return nullptr;
    const ifo_handle_t *vts = ifos.set(step.title_set);
    if (vts == nullptr || vts->vts_pgcit == nullptr || vts->vts_pgcit->pgci_srp == nullptr ||
        step.pgc < 1 || step.pgc > vts->vts_pgcit->nr_of_pgci_srp)
        return nullptr;
    const pgc_t *pgc = vts->vts_pgcit->pgci_srp[step.pgc - 1].pgc;
    if (pgc == nullptr || pgc->cell_playback == nullptr || step.cell < 1 ||
        step.cell > pgc->nr_of_cells)
        return nullptr;
    return pgc;
}

const reached_title_t *find_title(const std::vector<reached_title_t> &titles, int title) {
    for (const reached_title_t &t : titles)
        if (t.title == title)
            return &t;
    return nullptr;
}

} // namespace

int DVDChooseFeature(const std::vector<reached_title_t> &titles) {
    for (const reached_title_t &t : titles)
        if (t.duration_ms >= FEATURE_MS)
            return t.title;
    for (const reached_title_t &t : titles)
        if (t.played_through)
            return t.title;
    return titles.empty() ? 0 : titles.front().title;
}

navigation_t DVDGetNavigation(disc_t *dvd) {
    navigation_t navigation;
    const nav_walk_t &walk = DVDWalkNavigation(dvd);
    ifos_t ifos(walk.steps.empty() ? nullptr : dvd);
    // The title whose run the last step continued (an index into titles);
    // a break, another path or another title ends the run.
    int running = -1;
    int running_path = -1;
    bool named_title = false;
    for (const nav_step_t &step : walk.steps) {
        named_title = named_title || step.title != 0;
        const pgc_t *pgc = step.title == 0 ? nullptr : chain_of(ifos, step);
        if (pgc == nullptr || step.path != running_path ||
            (running >= 0 &&
             navigation.titles[static_cast<std::size_t>(running)].title != step.title))
            running = -1;
        running_path = step.path;
        if (pgc == nullptr)
            continue;
        const cell_playback_t &cell = pgc->cell_playback[step.cell - 1];
        if (cell.last_sector < cell.first_sector)
            continue;
        if (running < 0) {
            if (find_title(navigation.titles, step.title) != nullptr)
                continue; // reached again: its first run is the one kept
            if (step.path == 0 && navigation.first_play_title == 0)
                navigation.first_play_title = step.title;
            navigation.titles.push_back({step.title, step.title_set, step.pgc, {}, 0, false});
            running = static_cast<int>(navigation.titles.size()) - 1;
        }
        reached_title_t &title = navigation.titles[static_cast<std::size_t>(running)];
        if (step.pgc != title.pgc)
            continue; // the same title in another chain: the first chain's run is kept
        const std::int64_t ms = DVDTimeMilliseconds(cell.playback_time);
        title.cells.push_back({step.cell, cell.first_sector, cell.last_sector, ms});
        title.duration_ms += ms;
        title.played_through = title.played_through || step.cell == pgc->nr_of_cells;
    }
    navigation.feature_title = DVDChooseFeature(navigation.titles);
    if (navigation.titles.empty()) {
        navigation.reason =
            walk.ended.empty() ? "the navigation reached no title's cell" : walk.ended;
        if (!walk.failed && named_title)
            navigation.reason = "its steps name no title the IFOs have";
        if (verbose >= 1)
            std::fprintf(stderr, "The disc's navigation reaches no title: %s\n",
                         navigation.reason.c_str());
    }
    return navigation;
}
