// The command line, read and checked, reduced to one run mode.
#pragma once

#include <span>

// Everything a run takes from the command line. Raw texts point into argv
// and are null while their option is absent.
struct options_t {
    const char *dvd = nullptr;                 // -i: device, image file or directory
    const char *targetdir = nullptr;           // -o
    const char *provided_title_name = nullptr; // -n
    const char *verbose_temp = nullptr;        // -v
    const char *aspect_temp = nullptr;         // -a
    const char *titles_temp = nullptr;         // -t
    const char *start_chapter_temp = nullptr;  // -s
    const char *end_chapter_temp = nullptr;    // -e
    const char *title_set_temp = nullptr;      // -T

    int verbose = 0;       // 0 and above
    int aspect = 3;        // 0 = 4:3, 3 = 16:9; any value of 0 and above with -I
    int titles = 0;        // title for -t; 0 in chapter mode without -t, and for -t played
    int played_title = 0;  // -t played: the title is the feature the disc's navigation plays
    int start_chapter = 0; // 1 to 99 in chapter mode
    int end_chapter = 0;   // start_chapter to 99 in chapter mode
    int title_set = 0;     // 0 to 99 with -T
    int json = 0;          // --json: the report of -I as one JSON document; only with -I

    int checksums = 0; // --checksums: write SHA256SUMS beside VIDEO_TS
    int verify = 0;    // --verify: compare the backup with the disc, write nothing

    // --help and --version: 1 when read first of the two, then nothing else is set.
    int show_help = 0;
    int show_version = 0;

    // Exactly one is 1 after a successful read, unless show_help or show_version is.
    int do_mirror = 0;
    int do_title_set = 0;
    int do_chapter = 0;
    int do_titles = 0;
    int do_feature = 0;
    int do_info = 0;
    int do_image = 0; // --image: the whole disc as one .iso

    int rescue = 0;                     // --rescue: read past unreadable blocks, keep the map
    int quick = 0;                      // --quick: a rescue without its scraping
    const char *retries_temp = nullptr; // --retries=N
    int retries = 0;                    // N: a rescue's passes over its bad blocks
    int scrape_unplayed = 0;            // --scrape-unplayed: what is never played scraped too
    int dry_run = 0;                    // --dry-run: print the plan of the backup, do nothing
    int eject = 0; // --eject: eject the drive's disc after a backup that ended 0, 3 or 5
};

// One line of --help: "--" name argument, then text.
struct long_option_help_t {
    const char *name;     // as getopt_long knows it, without the dashes
    const char *argument; // what the option takes after its name: "" or "=FILE"
    const char *text;     // what it does, in a few words
};

// The long options' lines of --help, in the order of the option table.
// Example: for (const long_option_help_t &o : long_option_help()) ...
std::span<const long_option_help_t> long_option_help();

// Reads argv with getopt_long (short option string "MFI?hi:v:a:o:n:s:e:t:T:" and the
// long options of LONG_OPTIONS), converts every value and checks it. A number
// is whole and decimal, digits only, within its option's range (never
// wrapped). Returns 0 with options filled; returns 1 when the run is refused
// (the caller prints the usage text), after one line on standard error that
// names the cause ("discvault: -T takes a title set from 0 to 99, not 100"),
// or after getopt's own diagnostic; -h and -? are refused with no line. A
// word that is no option is refused too. --help or --version ends the reading
// with 0 and only its flag set. Restarts getopt, so it may be called more
// than once; getopt may reorder argv.
// Example: options_t options; if (read_options(argc, argv, &options)) usage();
int read_options(int argc, char **argv, options_t *options);
