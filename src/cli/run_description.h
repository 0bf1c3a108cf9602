// One run as the command line describes it: what it does, with which disc,
// into which target, and through which seams. Built once from the options;
// main passes it down and nothing changes it afterwards.
#pragma once

#include "cli/options.h"

enum class run_mode_t {
    info,      // -I: a report, no backup
    mirror,    // -M
    title_set, // -T title_set
    feature,   // -F
    titles,    // -t titles
    chapters,  // -s/-e, in title titles (0: the main feature's)
    image,     // --image: the whole medium as one .iso
};

struct run_description_t {
    run_mode_t mode = run_mode_t::info;
    const char *dvd = nullptr;                 // -i: device, image file or directory
    const char *targetdir = nullptr;           // -o
    const char *provided_title_name = nullptr; // -n, or null: the title name comes from the disc
    int title_set = 0;                         // for title_set
    int titles = 0;                            // for titles and chapters
    bool played_title = false; // -t played: titles is settled from the disc (played_title.h)
    int start_chapter = 0;     // for chapters
    int end_chapter = 0;       // for chapters
    int verbose = 0;           // -v: 1 = size listings and more lines, 2 = progress traces too
    int aspect = 3;            // -a: preferred display aspect ratio, 0 = 4:3, 3 = 16:9

    // Which seams the backup goes through besides the plain ones.
    bool rescue = false;          // the rescue's reader and sink, and its map
    bool quick = false;           // rescue: copying and trimming only
    int retries = 0;              // rescue: passes over the bad blocks after scraping
    bool scrape_unplayed = false; // rescue: what no chain plays scraped and retried too
    bool checksums = false;       // the hashing observer, and the manifest at the end
    bool verify = false;          // the comparing reader and sink: nothing is written
    bool json = false;            // info: the report as JSON
    bool dry_run = false;         // the plan printed, nothing done
    bool eject = false;           // the drive ejects the disc after a backup that ended 0, 3 or 5
};

constexpr int RUN_TEXT_BYTES = 48;

// The backup mode of run as a rescue map and the record write it: "-M",
// "-T 0", "-F", "-t 2", "-t 2 -s 1 -e 3", "-s 1 -e 99" (chapters with no -t),
// "--image", with the numbers as checked (chapter ends filled in, the title
// -t played settled to); "" for info.
// Example: char text[RUN_TEXT_BYTES]; rescue_run_text(run, text);
void rescue_run_text(const run_description_t &run, char (&text)[RUN_TEXT_BYTES]);

// The run that options (as read_options left them) describe.
// Example: const run_description_t run = describe_run(options);
run_description_t describe_run(const options_t &options);
