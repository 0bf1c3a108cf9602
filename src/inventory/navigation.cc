#include "inventory/navigation.h"

#include <cstdio>
#include <vector>

#include "disc/nav_walk.h"
#include "inventory/playback_times.h"

namespace {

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
    // The title whose run the last step continued (an index into titles);
    // a break, another path or another title ends the run.
    int running = -1;
    int running_path = -1;
    for (const nav_step_t &step : walk.steps) {
        if (step.title == 0 || step.path != running_path ||
            (running >= 0 &&
             navigation.titles[static_cast<std::size_t>(running)].title != step.title))
            running = -1;
        running_path = step.path;
        if (step.title == 0)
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
        const std::int64_t ms = DVDTimeMilliseconds(step.playback_time);
        title.cells.push_back({step.cell, step.first_sector, step.last_sector, ms});
        title.duration_ms += ms;
        title.played_through = title.played_through || step.cell == step.chain_cells;
    }
    navigation.feature_title = DVDChooseFeature(navigation.titles);
    if (navigation.titles.empty()) {
        navigation.reason =
            walk.ended.empty() ? "the navigation reached no title's cell" : walk.ended;
        if (dvd->settings.verbose >= 1)
            std::fprintf(stderr, "The disc's navigation reaches no title: %s\n",
                         navigation.reason.c_str());
    }
    return navigation;
}
