// One opened disc: libdvdread's reader and everything the program learns
// about the disc while it runs. Every function that reads the disc takes it;
// no module keeps facts about a disc of its own.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/child_probe.h"
#include "disc/nav_steps.h"
#include "handles.h"

// The IFO guard's verdict on one IFO (ifo_guard.h), kept for the disc's life.
struct ifo_verdict_t {
    int title_set;             // 0: VIDEO_TS.IFO
    probe_verdict_t verdict;   // passed: ifoOpen gave a handle; failed: it gave none
    std::string library_lines; // what the child's parse logged, for failed
    bool told = false;         // for crashed: its line was written
};

// An IFO as a rescue reads it (mended_ifo.h), kept for the disc's life.
struct mended_ifo_t {
    int title_set = 0;                // 0: VIDEO_TS.IFO
    bool whole = true;                // it read whole, or is not there: parsed as ever
    std::vector<unsigned char> bytes; // else: its blocks, failed ones from the BUP or zeros
    std::vector<int> lost_blocks;     // the blocks that neither gave (zeros in bytes), in order
    std::vector<int> twin_blocks;     // the blocks the IFO didn't give and its BUP did, in order
};

// The run's choices that reading a disc depends on, given to open_disc and
// kept on the disc, so that its logger and the inventories read them there.
struct disc_settings_t {
    int verbose = 0; // -v: 1 = the library's lines and size listings, 2 = progress traces too
    int aspect = 3;  // -a: preferred display aspect ratio, 0 = 4:3, 3 = 16:9
};

// Opened by open_disc (disc_open.h), or by hand for a reader opened with a
// logger of one's own (tests, fuzz targets): then device stays empty. The
// library's logger holds the disc's address, so a disc is never copied or
// moved: it lives behind a disc_ptr.
struct disc_t {
    disc_t() = default;
    disc_t(const disc_t &) = delete;
    disc_t &operator=(const disc_t &) = delete;

    std::string device; // as opened: a drive, an image file or a directory; "" when unknown
    disc_settings_t settings;
    // What the library has said about the disc (through open_disc's logger).
    std::set<std::string> library_lines; // every line met, shown or not
    bool css_unavailable = false;        // it said "Encrypted DVD support unavailable."
    // While set, the library's lines are neither shown nor kept, nor the
    // guard's: a look-up of the program's own (the disc's identity, a
    // backup's image looked into) that a backup never made before.
    bool quiet = false;
    // The IFO guard: on, a child parses each IFO first; off (the fuzz
    // targets, which must see the parser's crashes) DVDOpenIfo is ifoOpen.
    bool ifo_guard = true;
    std::vector<ifo_verdict_t> ifo_verdicts; // a handful: one per IFO met
    // A rescue's: an IFO that can't be read whole is parsed from its blocks,
    // each failed one taken from its BUP (mended_ifo.h).
    bool mend_ifos = false;
    std::vector<mended_ifo_t> mended_ifos;
    // The directory trees those were parsed from, open while their handles are.
    std::vector<std::unique_ptr<disc_t>> mended_trees;
    // The disc's identity (disc_id.h), computed when first asked.
    bool id_asked = false;
    std::string id; // 32 lower-case hex digits, or "" when it can't be read
    // What the disc's navigation plays (nav_walk.h), walked when first asked,
    // as walk_reads says.
    walk_reads_t walk_reads;
    nav_walk_t nav_walk;
    dvd_reader_ptr reader; // last, so it is closed first, while the rest can still hear it
};
using disc_ptr = std::unique_ptr<disc_t>;
