#include "cli/played_title.h"

#include <cstdio>

#include "inventory/navigation.h"

int settle_played_title(disc_t *dvd, run_description_t *run) {
    if (!run->played_title)
        return 0;
    const navigation_t navigation = DVDGetNavigation(dvd);
    if (navigation.feature_title == 0) {
        std::fprintf(stderr,
                     "discvault: the disc's navigation reaches no title; give -t a number\n");
        return 1;
    }
    run->titles = navigation.feature_title;
    return 0;
}
