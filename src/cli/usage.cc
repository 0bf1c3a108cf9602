/*
 * Prints the short usage text and the longer help. Both go through write_usage, which takes the
 * stream as a parameter, so that the text lands on standard error before usage ends the process
 * and on standard output when print_help asks for it. print_help then adds the long options as an
 * aligned table, in two passes over long_option_help: one to measure, one to print.
 */
#include "cli/usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/options.h"
#include "cli/standard_descriptors.h"
#include "exit_status.h"

namespace {

void write_usage(FILE *stream) {
    std::fprintf(stream, "\nUsage: discvault [options]\n");
    std::fprintf(stream, "\t-i device\twhere device is your dvd device\n");
    std::fprintf(stream, "\t-v X\t\twhere X is the amount of verbosity\n");
    std::fprintf(stream, "\t-I\t\tfor information about the DVD\n");
    std::fprintf(stream, "\t-o directory\twhere directory is your backup target\n");
    std::fprintf(stream, "\t-M\t\tbackup the whole DVD\n");
    std::fprintf(stream, "\t-F\t\tbackup the main feature of the DVD\n");
    std::fprintf(stream, "\t-T X\t\tbackup title set X\n");
    std::fprintf(stream, "\t-t X\t\tbackup title X\n");
    std::fprintf(stream, "\t-s X\t\tbackup from chapter X\n");
    std::fprintf(stream, "\t-e X\t\tbackup to chapter X\n");
    std::fprintf(stream, "\t-a 0\t\tto get aspect ratio 4:3 instead of 16:9 if both are present\n");
    std::fprintf(stream, "\t-h\t\tprint a brief usage message\n");
    std::fprintf(stream, "\t-?\t\tprint a brief usage message\n\n");
    std::fprintf(stream, "\t-i is manditory\n");
    std::fprintf(stream, "\t-o is manditory except if you use -I\n");
    std::fprintf(stream, "\t-a is option to the -F switch and has no effect on other options\n");
    std::fprintf(stream, "\t-s and -e should prefereibly be used together with -t \n\n");
}

} // namespace

void usage() {
    write_usage(stderr);
    std::exit(EXIT_USAGE);
}

int print_help() {
    write_usage(stdout);
    int width = 0; // of the widest "--name=ARG"
    for (const long_option_help_t &o : long_option_help()) {
        // The 2 stands for the leading "--". No "=" is counted here or printed below, so
        // o.argument has to bring its own.
        const int chars = static_cast<int>(2 + std::strlen(o.name) + std::strlen(o.argument));
        width = chars > width ? chars : width;
    }
    std::printf("Long options:\n");
    // The name prints at its own length and the argument is padded to fill the rest: with width 20
    // and a six-letter name the argument gets 12 columns. The result can't be negative, because
    // width covers the longest pair.
    for (const long_option_help_t &o : long_option_help())
        std::printf("\t--%s%-*s  %s\n", o.name, width - 2 - static_cast<int>(std::strlen(o.name)),
                    o.argument, o.text);
    // The one short option that the classic usage text leaves out.
    std::printf("\t%-*s  %s\n", width, "-n name",
                "the title name, the directory under -o; needed for a directory tree");
    std::printf("\nThe manual page tells the rest: man discvault (from a checkout: man -l "
                "man/discvault.1)\n");
    // The printf results above go unchecked; output that could not be written shows in this return
    // value.
    return flush_standard_output("help");
}
