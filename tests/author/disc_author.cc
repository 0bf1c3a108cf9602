// disc_author: the one way this project authors DVD-Video discs, for the
// tests, the demo, the benchmark and the fuzz targets' disc.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "alter.h"
#include "author.h"
#include "plan.h"
#include "subprocess.h"

namespace {

const char USAGE[] =
    "Usage: disc_author author PLAN DIR\n"
    "         authors the disc in DIR/root (the tree) and DIR/disc.iso; nothing is\n"
    "         done when DIR already holds this plan\n"
    "       disc_author plan PLAN\n"
    "         prints the plan's text\n"
    "       disc_author extend ROOT TITLE_SET BYTES\n"
    "         grows the tree's title VOBs of TITLE_SET to BYTES with random blocks\n"
    "         and makes the first program chain's last cell end at the last one\n"
    "       disc_author image [-udf] ROOT LABEL IMAGE\n"
    "         writes IMAGE of the tree at ROOT (-udf: plain UDF, not -dvd-video)\n"
    "PLAN is a plan file, or \"sample\" for the plan of the tests' sample disc.\n";

// Ends with 2 for a command line that fits no form; a command that was understood but failed ends
// with 1, from main.
int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

discs::disc_plan_t plan_named(const std::string &what) {
    if (what == "sample")
        return discs::sample_plan();
    // Opened only to learn whether it can be: slurp returns an empty string for a file it can't
    // open, and read_plan would take that for a plan without title sets.
    std::ifstream in(what, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the plan " + what + ": " + std::strerror(errno));
    return discs::read_plan(discs::slurp(what));
}

std::uint64_t whole_number(const std::string &word) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    // strtoull gives 0 for an empty word and wraps a leading minus, so -1 would become
    // 18446744073709551615. A number too large shows only in errno, hence the reset above.
    if (word.empty() || word[0] == '-' || *end != '\0' || errno != 0)
        throw std::runtime_error("not a whole number: " + word);
    return value;
}

int run(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "author" && argc == 4) {
        discs::author_disc(plan_named(argv[2]), argv[3]);
    } else if (command == "plan" && argc == 3) {
        const discs::disc_plan_t plan = plan_named(argv[2]);
        // read_plan looks only at the form, so a plan with no title set, for one, is refused here
        // before anything is printed.
        discs::check_plan(plan);
        std::fputs(discs::plan_text(plan).c_str(), stdout);
    } else if (command == "extend" && argc == 5) {
        const std::uint64_t title_set = whole_number(argv[3]);
        // Checked at 64 bits, before the cast to int could turn 4294967297 into title set 1.
        if (title_set < 1 || title_set > 99)
            throw std::runtime_error(std::string("no title set ") + argv[3]);
        discs::extend_title_vobs(argv[2], static_cast<int>(title_set), whole_number(argv[4]));
    } else if (command == "image" && (argc == 5 || (argc == 6 && !std::strcmp(argv[2], "-udf")))) {
        // ROOT, LABEL and IMAGE are the last three arguments: they start at 2 without -udf and at
        // 3 with it.
        const int at = argc - 3;
        const std::string image = argv[at + 2];
        discs::write_image(argv[at], argv[at + 1], image, image + ".log", argc == 6);
    } else {
        return usage();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "disc_author: %s\n", e.what());
        return 1;
    }
}
