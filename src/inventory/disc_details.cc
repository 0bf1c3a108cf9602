#include "inventory/disc_details.h"

#include <algorithm>

#include "disc/ifo_open.h"
#include "handles.h"

disc_details_t DVDGetDiscDetails(disc_t *dvd, const titles_info_t &titles_info,
                                 int number_of_title_sets) {
    disc_details_t details;
    details.title_sets.resize(static_cast<size_t>(std::max(number_of_title_sets, 0)));
    // Sized up front so that a title whose title set isn't parsed still has an entry at its own
    // index.
    details.titles.resize(static_cast<size_t>(std::max(titles_info.number_of_titles, 0)));
    for (int n = 1; n <= number_of_title_sets; n++) {
        ifo_ptr vts(DVDOpenIfo(dvd, n));
        title_set_details_t &set = details.title_sets[static_cast<size_t>(n - 1)];
        set.parsed = DVDGetTitleSetStreams(vts.get(), set.streams);
        if (!set.parsed)
            continue;
        for (int i = 0; i < titles_info.number_of_titles; i++) {
            const titles_t &title = titles_info.titles[i];
            if (title.title_set == n)
                details.titles[static_cast<size_t>(i)] =
                    DVDGetTitlePlayback(vts.get(), title.vts_title, title.chapters);
        }
    }
    return details;
}
