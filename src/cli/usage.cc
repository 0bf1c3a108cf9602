#include "cli/usage.h"

#include <cstdio>
#include <cstdlib>

void usage() {
    std::fprintf(stderr, "\nUsage: discvault [options]\n");
    std::fprintf(stderr, "\t-i device\twhere device is your dvd device\n");
    std::fprintf(stderr, "\t-v X\t\twhere X is the amount of verbosity\n");
    std::fprintf(stderr, "\t-I\t\tfor information about the DVD\n");
    std::fprintf(stderr, "\t-o directory\twhere directory is your backup target\n");
    std::fprintf(stderr, "\t-M\t\tbackup the whole DVD\n");
    std::fprintf(stderr, "\t-F\t\tbackup the main feature of the DVD\n");
    std::fprintf(stderr, "\t-T X\t\tbackup title set X\n");
    std::fprintf(stderr, "\t-t X\t\tbackup title X\n");
    std::fprintf(stderr, "\t-s X\t\tbackup from chapter X\n");
    std::fprintf(stderr, "\t-e X\t\tbackup to chapter X\n");
    std::fprintf(stderr, "\t-a 0\t\tto get aspect ratio 4:3 instead of 16:9 if both are present\n");
    std::fprintf(stderr, "\t-h\t\tprint a brief usage message\n");
    std::fprintf(stderr, "\t-?\t\tprint a brief usage message\n\n");
    std::fprintf(stderr, "\t-i is manditory\n");
    std::fprintf(stderr, "\t-o is manditory except if you use -I\n");
    std::fprintf(stderr, "\t-a is option to the -F switch and has no effect on other options\n");
    std::fprintf(stderr, "\t-s and -e should prefereibly be used together with -t \n\n");
    std::exit(1);
}
