// What the disc plays: the titles its own navigation reaches from first play
// (disc/nav_walk.h), each with the program chain and cells it plays in
// order, their extents from the IFOs, and the feature among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"

struct played_cell_t {
    int cell = 0;                   // in the title's program chain, from 1
    std::uint32_t first_sector = 0; // of the title set's title VOBs, from the IFO
    std::uint32_t last_sector = 0;  // included; first_sector <= last_sector
    std::int64_t duration_ms = 0;   // the cell's playback time, from the IFO
};

struct reached_title_t {
    int title = 0;     // the video manager's title number, from 1
    int title_set = 0; // holding it
    int pgc = 0;       // the program chain the machine played, of the title set
    // The cells its first run played straight through, in the order played
    // (a cell played twice is listed twice).
    std::vector<played_cell_t> cells;
    std::int64_t duration_ms = 0; // those cells' playback times added
    // The run reached the chain's last cell: no command in a cell jumped
    // out of the title before its end (as a trap cell's does).
    bool played_through = false;
};

struct navigation_t {
    int first_play_title = 0; // the first title first play reaches with no button pressed; 0: none
    int feature_title = 0;    // the feature the disc plays (DVDChooseFeature); 0: none
    std::vector<reached_title_t> titles; // every title reached, in the order first reached
    std::string reason;                  // when no title was reached: why, else ""
};

// A title that plays this long straight through is a feature, not a
// warning, a trailer or a logo.
constexpr std::int64_t FEATURE_MS = 5 * 60 * 1000;

// The feature among titles (in the order reached): the first that plays at
// least FEATURE_MS straight through; where none does (a short disc), the
// first that plays its chain through to its last cell (a trap title, left
// by a jump in its first cell, is passed over), else the first reached.
// Ties go to the first reached, so a decoy reached only after the feature
// never wins. Returns its number, or 0 for no titles.
// Example: int feature = DVDChooseFeature(navigation.titles);
int DVDChooseFeature(const std::vector<reached_title_t> &titles);

// The navigation inventory of dvd: walks its navigation (once per disc),
// whose steps carry each cell's extent and time from the IFOs, and gathers
// them by title. Opens no IFO itself, so a run shows no library line it did
// not show before. At -v 1 and
// above, a disc whose navigation reaches no title says so and why: "The
// disc's navigation reaches no title: libdvdnav crashed". Writes nothing else.
// Example: const navigation_t navigation = DVDGetNavigation(dvd);
navigation_t DVDGetNavigation(disc_t *dvd);
