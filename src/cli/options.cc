#include "cli/options.h"

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <string_view>

#include "cli/title_name.h"
#include "inventory/limits.h"

namespace {

// Values of the long options past every byte, so that none stands for a short one.
constexpr int OPTION_HELP = 256;
constexpr int OPTION_VERSION = 257;
constexpr int OPTION_CHECKSUMS = 258;
constexpr int OPTION_VERIFY = 259;
constexpr int OPTION_JSON = 260;
constexpr int OPTION_RESCUE = 261;
constexpr int OPTION_IMAGE = 262;
constexpr int OPTION_DRY_RUN = 263;
constexpr int OPTION_EJECT = 264;
constexpr int OPTION_QUICK = 265;
constexpr int OPTION_RETRIES = 266;
constexpr int OPTION_SCRAPE_UNPLAYED = 267;
constexpr int MAX_RETRIES = 99;

// The long options; each sets its flag in options_t. The short ones keep getopt's classic rules.
// Each has its line in LONG_OPTION_HELP, in the same order.
constexpr option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"checksums", no_argument, nullptr, OPTION_CHECKSUMS},
    {"verify", no_argument, nullptr, OPTION_VERIFY},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"rescue", no_argument, nullptr, OPTION_RESCUE},
    {"image", no_argument, nullptr, OPTION_IMAGE},
    {"dry-run", no_argument, nullptr, OPTION_DRY_RUN},
    {"eject", no_argument, nullptr, OPTION_EJECT},
    {"quick", no_argument, nullptr, OPTION_QUICK},
    {"retries", required_argument, nullptr, OPTION_RETRIES},
    {"scrape-unplayed", no_argument, nullptr, OPTION_SCRAPE_UNPLAYED},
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
    {"image", "", "back up the whole disc, block for block, into <title name>.iso"},
    {"dry-run", "", "with a backup mode: print what it would write and remove, do nothing"},
    {"eject", "", "with a backup mode: eject the disc after status 0, 3 or 5; not with --dry-run"},
    {"quick", "", "with --rescue: copy and trim, leave the scraping to a run without it"},
    {"retries", "=N", "with --rescue: N more passes over the bad blocks (0 to 99, default 0)"},
    {"scrape-unplayed", "", "with --rescue: scrape and retry what the disc never plays too"},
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

// Prints "discvault: <reason>" on standard error, in getopt's own form, and
// returns 1: the caller adds the usage text.
__attribute__((format(printf, 1, 2))) int refuse(const char *format, ...) {
    std::fprintf(stderr, "discvault: ");
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\n");
    return 1;
}

enum class number_t { ok, not_number, out_of_range };

// A whole decimal number: digits only, nothing before or after them, then
// low <= value <= high. Never wraps: a value past any int is out of range.
number_t read_number(const char *text, int low, int high, int *value) {
    if (text[0] == '\0')
        return number_t::not_number;
    long long read = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return number_t::not_number;
        if (read <= INT_MAX)
            read = read * 10 + (*c - '0');
    }
    if (read < low || read > high)
        return number_t::out_of_range;
    *value = static_cast<int>(read);
    return number_t::ok;
}

// A numbered option's value: what it counts and its range, as the manual gives them.
struct number_option_t {
    char letter;
    const char *what; // "a title set"
    int low;
    int high;
};

constexpr number_option_t VERBOSE_OPTION{'v', "a level", 0, INT_MAX};
constexpr number_option_t ASPECT_OPTION{'a', "a code", 0, INT_MAX}; // any number with -I
constexpr number_option_t TITLE_OPTION{'t', "a title", 1, INT_MAX};
constexpr number_option_t START_OPTION{'s', "a chapter", 1, MAX_CHAPTERS};
constexpr number_option_t END_OPTION{'e', "a chapter", 1, MAX_CHAPTERS};
constexpr number_option_t TITLE_SET_OPTION{'T', "a title set", 0, MAX_TITLE_SETS};

// Converts text into *value, or refuses it with the option's reason.
int convert(const number_option_t &option, const char *text, int *value) {
    switch (read_number(text, option.low, option.high, value)) {
    case number_t::ok:
        return 0;
    case number_t::not_number:
        return refuse("-%c takes a whole number, not '%s'", option.letter, text);
    case number_t::out_of_range:
        break;
    }
    return refuse("-%c takes %s from %d to %d, not %s", option.letter, option.what, option.low,
                  option.high, text);
}

// The modes the command line names, as the user typed them, in a fixed order.
struct named_modes_t {
    const char *names[8] = {};
    int count = 0;
};

named_modes_t named_modes(const options_t &o) {
    named_modes_t modes;
    const auto add = [&modes](bool given, const char *name) {
        if (given)
            modes.names[modes.count++] = name;
    };
    const bool start = o.start_chapter_temp != nullptr;
    const bool end = o.end_chapter_temp != nullptr;
    add(o.do_mirror != 0, "-M");
    add(o.title_set_temp != nullptr, "-T");
    add(o.do_feature != 0, "-F");
    add(o.titles_temp != nullptr && !start && !end, "-t");
    add(start || end, start && end ? "-s/-e" : start ? "-s" : "-e");
    add(o.do_info != 0, "-I");
    add(o.do_image != 0, "--image");
    return modes;
}

int refuse_modes(const named_modes_t &modes) {
    if (modes.count == 0)
        return refuse("give one mode: -M, -T, -F, -t, -s/-e, --image or -I");
    static const char *const COUNTS[] = {"", "", "two", "three", "four", "five", "six", "seven"};
    char list[64] = "";
    for (int i = 0; i < modes.count; ++i) {
        const std::size_t used = std::strlen(list);
        const char *joint = i == 0 ? "" : i == modes.count - 1 ? " and " : ", ";
        std::snprintf(list + used, sizeof list - used, "%s%s", joint, modes.names[i]);
    }
    return refuse("%s are %s modes; give one", list, COUNTS[modes.count]);
}

// Applies the checks and conversions in their order to the raw texts; the
// first that fails gives the reason.
int check_options(options_t *o) {
    const named_modes_t modes = named_modes(*o);
    if (o->dvd == nullptr)
        return modes.count > 0 ? refuse("%s needs -i <disc>", modes.names[0])
                               : refuse("-i <disc> is needed");
    // Asked for before -o, which a report needs not: the report was meant.
    if (o->json && o->do_info == 0)
        return refuse("--json needs -I");
    if (o->targetdir == nullptr && o->do_info == 0)
        return modes.count > 0 ? refuse("%s needs -o <directory>", modes.names[0])
                               : refuse("-o <directory> is needed");
    // The title directory lies inside the target: -n names it, no path.
    if (o->provided_title_name != nullptr && !names_one_directory(o->provided_title_name))
        return refuse("-n takes the name of one directory, not '%s'", o->provided_title_name);
    if (o->verbose_temp != nullptr && convert(VERBOSE_OPTION, o->verbose_temp, &o->verbose))
        return 1;
    if (o->aspect_temp != nullptr) {
        const bool converted = read_number(o->aspect_temp, 0, INT_MAX, &o->aspect) == number_t::ok;
        if (o->do_info == 0 && (!converted || (o->aspect != 0 && o->aspect != 3)))
            return refuse("-a takes 0 or 3");
        if (!converted && convert(ASPECT_OPTION, o->aspect_temp, &o->aspect))
            return 1;
    }
    // -t played: the number comes from the disc (cli/played_title.h).
    if (o->titles_temp != nullptr && std::strcmp(o->titles_temp, "played") == 0)
        o->played_title = 1;
    else if (o->titles_temp != nullptr && convert(TITLE_OPTION, o->titles_temp, &o->titles))
        return 1;
    if (o->start_chapter_temp != nullptr &&
        convert(START_OPTION, o->start_chapter_temp, &o->start_chapter))
        return 1;
    if (o->end_chapter_temp != nullptr && convert(END_OPTION, o->end_chapter_temp, &o->end_chapter))
        return 1;
    const bool chapters = o->start_chapter_temp != nullptr || o->end_chapter_temp != nullptr;
    if (chapters) {
        if (o->end_chapter_temp == nullptr)
            o->end_chapter = MAX_CHAPTERS;
        if (o->start_chapter_temp == nullptr)
            o->start_chapter = 1;
        if (o->end_chapter < o->start_chapter)
            return refuse("-s %d is after -e %d", o->start_chapter, o->end_chapter);
        o->do_chapter = 1;
        if (o->titles_temp == nullptr)
            o->titles = 0;
    } else if (o->titles_temp != nullptr) {
        o->do_titles = 1;
    }
    if (o->title_set_temp != nullptr) {
        o->do_title_set = 1;
        if (convert(TITLE_SET_OPTION, o->title_set_temp, &o->title_set))
            return 1;
    }
    const int mode_count = o->do_info + o->do_titles + o->do_chapter + o->do_feature +
                           o->do_title_set + o->do_mirror + o->do_image;
    if (mode_count != 1)
        return refuse_modes(modes);
    // A manifest and a comparison belong to a backup; verify writes nothing to hash.
    if (o->checksums && o->do_info)
        return refuse("--checksums needs a backup mode");
    if (o->verify && o->do_info)
        return refuse("--verify needs a backup mode");
    if (o->verify && o->checksums)
        return refuse("--verify and --checksums can't be used together");
    // A comparison reads past nothing and writes nothing to rescue. A manifest
    // of a rescue is of the files as written, zeros in their holes.
    if (o->rescue && o->do_info)
        return refuse("--rescue needs a backup mode");
    if (o->rescue && o->verify)
        return refuse("--verify and --rescue can't be used together");
    // How much a rescue tries.
    if (o->quick && !o->rescue)
        return refuse("--quick needs --rescue");
    if (o->scrape_unplayed && !o->rescue)
        return refuse("--scrape-unplayed needs --rescue");
    if (o->retries_temp != nullptr && !o->rescue)
        return refuse("--retries needs --rescue");
    if (o->retries_temp != nullptr &&
        read_number(o->retries_temp, 0, MAX_RETRIES, &o->retries) != number_t::ok)
        return refuse("--retries takes a number from 0 to %d, not '%s'", MAX_RETRIES,
                      o->retries_temp);
    // A plan belongs to a backup; a comparison writes nothing to plan.
    if (o->dry_run && o->do_info)
        return refuse("--dry-run needs a backup mode");
    if (o->dry_run && o->verify)
        return refuse("--verify and --dry-run can't be used together");
    // The disc goes out after a backup of it, not after a report or a comparison.
    if (o->eject && o->do_info)
        return refuse("--eject needs a backup mode");
    if (o->eject && o->verify)
        return refuse("--verify and --eject can't be used together");
    if (o->eject && o->dry_run)
        return refuse("--dry-run and --eject can't be used together");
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
        case OPTION_DRY_RUN:
            options->dry_run = 1;
            continue;
        case OPTION_RESCUE:
            options->rescue = 1;
            continue;
        case OPTION_IMAGE:
            options->do_image = 1;
            continue;
        case OPTION_EJECT:
            options->eject = 1;
            continue;
        case OPTION_QUICK:
            options->quick = 1;
            continue;
        case OPTION_SCRAPE_UNPLAYED:
            options->scrape_unplayed = 1;
            continue;
        case OPTION_RETRIES:
            options->retries_temp = optarg;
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
            return refuse("-%c needs a value; '%s' looks like an option", option,
                          optarg == nullptr ? "" : optarg);
        *slot = optarg;
    }
    // Words that are no option: getopt has moved them behind the options.
    if (optind < argc)
        return refuse("unexpected argument '%s'", argv[optind]);
    return check_options(options);
}
