#include "cli/options.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <iterator>
#include <string_view>

#include "inventory/limits.h"

namespace {

// Values of the long options past every byte, so that none stands for a short one.
constexpr int OPTION_HELP = 256;
constexpr int OPTION_VERSION = 257;
constexpr int OPTION_CHECKSUMS = 258;
constexpr int OPTION_VERIFY = 259;
constexpr int OPTION_JSON = 260;
constexpr int OPTION_RESCUE = 261;

// The long options; each sets its flag in options_t. The short ones keep getopt's classic rules.
// Each has its line in LONG_OPTION_HELP, in the same order.
constexpr option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"checksums", no_argument, nullptr, OPTION_CHECKSUMS},
    {"verify", no_argument, nullptr, OPTION_VERIFY},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"rescue", no_argument, nullptr, OPTION_RESCUE},
    {nullptr, 0, nullptr, 0},
};

// The lines of --help after the usage text: the name, what follows it, what it does.
constexpr long_option_help_t LONG_OPTION_HELP[] = {
    {"help", "", "print this help on standard output"},
    {"version", "", "print the versions of discvault and of libdvdread"},
    {"checksums", "", "with a backup mode: write the SHA-256 of every file into SHA256SUMS"},
    {"verify", "", "with a backup mode: compare the backup with the disc, write nothing"},
    {"json", "", "with -I: print the report as one JSON document"},
    {"rescue", "", "with a backup mode: read past unreadable blocks, keep a map, resume"},
};

constexpr bool every_long_option_has_help() {
    if (std::size(LONG_OPTIONS) != std::size(LONG_OPTION_HELP) + 1)
        return false;
    for (std::size_t i = 0; i < std::size(LONG_OPTION_HELP); ++i)
        if (std::string_view(LONG_OPTIONS[i].name) != LONG_OPTION_HELP[i].name)
            return false;
    return true;
}
static_assert(every_long_option_has_help(), "LONG_OPTION_HELP has one line per long option");

bool within(int value, int low, int high) { return value >= low && value <= high; }

// Applies the checks and conversions in their order to the raw texts.
int check_options(options_t *o) {
    if (o->dvd == nullptr)
        return 1;
    if (o->targetdir == nullptr && o->do_info == 0)
        return 1;
    o->verbose = o->verbose_temp != nullptr ? std::atoi(o->verbose_temp) : 0;
    o->aspect = o->aspect_temp != nullptr ? std::atoi(o->aspect_temp) : 3;
    if (o->aspect != 0 && o->aspect != 3 && o->do_info == 0)
        return 1;
    if (o->titles_temp != nullptr) {
        o->titles = std::atoi(o->titles_temp);
        if (o->titles < 1)
            return 1;
    }
    if (o->start_chapter_temp != nullptr) {
        o->start_chapter = std::atoi(o->start_chapter_temp);
        if (!within(o->start_chapter, 1, MAX_CHAPTERS))
            return 1;
    }
    if (o->end_chapter_temp != nullptr) {
        o->end_chapter = std::atoi(o->end_chapter_temp);
        if (!within(o->end_chapter, 1, MAX_CHAPTERS))
            return 1;
    }
    const bool chapters = o->start_chapter_temp != nullptr || o->end_chapter_temp != nullptr;
    if (chapters) {
        if (o->end_chapter_temp == nullptr)
            o->end_chapter = MAX_CHAPTERS;
        if (o->start_chapter_temp == nullptr)
            o->start_chapter = 1;
        if (o->end_chapter < o->start_chapter)
            return 1;
        o->do_chapter = 1;
        if (o->titles_temp == nullptr)
            o->titles = 0;
    } else if (o->titles_temp != nullptr) {
        o->do_titles = 1;
    }
    if (o->title_set_temp != nullptr) {
        o->title_set = std::atoi(o->title_set_temp);
        o->do_title_set = 1;
        if (!within(o->title_set, 0, MAX_TITLE_SETS))
            return 1;
    }
    const int modes =
        o->do_info + o->do_titles + o->do_chapter + o->do_feature + o->do_title_set + o->do_mirror;
    if (modes != 1)
        return 1;
    // A manifest and a comparison belong to a backup; verify writes nothing to hash.
    if ((o->checksums || o->verify) && o->do_info)
        return 1;
    if (o->verify && o->checksums)
        return 1;
    if (o->json && o->do_info == 0)
        return 1;
    // A comparison reads past nothing and writes nothing to rescue. A manifest
    // of a rescue is of the files as written, zeros in their holes.
    if (o->rescue && (o->do_info || o->verify))
        return 1;
    return 0;
}

} // namespace

std::span<const long_option_help_t> long_option_help() { return LONG_OPTION_HELP; }

int read_options(int argc, char **argv, options_t *options) {
    *options = options_t{};
    optind = 0; // glibc: 0 restarts the scan completely, also after an earlier one
    int option;
    while ((option = getopt_long(argc, argv, "MFI?hi:v:a:o:n:s:e:t:T:", LONG_OPTIONS, nullptr)) !=
           -1) {
        const char **slot = nullptr;
        switch (option) {
        case 'M':
            options->do_mirror = 1;
            continue;
        case 'F':
            options->do_feature = 1;
            continue;
        case 'I':
            options->do_info = 1;
            continue;
        case OPTION_HELP: // the first of the two ends the reading, whatever follows
            *options = options_t{};
            options->show_help = 1;
            return 0;
        case OPTION_VERSION:
            *options = options_t{};
            options->show_version = 1;
            return 0;
        case OPTION_CHECKSUMS:
            options->checksums = 1;
            continue;
        case OPTION_VERIFY:
            options->verify = 1;
            continue;
        case OPTION_JSON:
            options->json = 1;
            continue;
        case OPTION_RESCUE:
            options->rescue = 1;
            continue;
        case 'i':
            slot = &options->dvd;
            break;
        case 'o':
            slot = &options->targetdir;
            break;
        case 'n':
            slot = &options->provided_title_name;
            break;
        case 'v':
            slot = &options->verbose_temp;
            break;
        case 'a':
            slot = &options->aspect_temp;
            break;
        case 't':
            slot = &options->titles_temp;
            break;
        case 's':
            slot = &options->start_chapter_temp;
            break;
        case 'e':
            slot = &options->end_chapter_temp;
            break;
        case 'T':
            slot = &options->title_set_temp;
            break;
        default: // 'h', '?' (also getopt's answer to an unknown letter or a missing argument)
            return 1;
        }
        if (optarg == nullptr || optarg[0] == '-')
            return 1;
        *slot = optarg;
    }
    return check_options(options);
}

void rescue_run_text(const options_t &o, char (&text)[RUN_TEXT_BYTES]) {
    if (o.do_mirror != 0)
        std::snprintf(text, sizeof text, "-M");
    else if (o.do_title_set != 0)
        std::snprintf(text, sizeof text, "-T %d", o.title_set);
    else if (o.do_feature != 0)
        std::snprintf(text, sizeof text, "-F");
    else if (o.do_titles != 0)
        std::snprintf(text, sizeof text, "-t %d", o.titles);
    else if (o.do_chapter != 0 && o.titles != 0)
        std::snprintf(text, sizeof text, "-t %d -s %d -e %d", o.titles, o.start_chapter,
                      o.end_chapter);
    else if (o.do_chapter != 0)
        std::snprintf(text, sizeof text, "-s %d -e %d", o.start_chapter, o.end_chapter);
    else
        text[0] = '\0';
}
