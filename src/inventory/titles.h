// The title inventory of a disc and its chosen main title set.
#pragma once

#include <cstdint>
#include <memory>

#include "disc/disc.h"
#include "inventory/title_entry.h"

struct titles_info_t {
    int32_t main_title_set;   // title set chosen as the main feature, from 1; 0 without any
    int32_t number_of_titles; // T
    titles_t *titles;         // T entries, owned; [i - 1] is title i
};

// Builds the title inventory and chooses the main title set, honouring the
// disc's settings.aspect. Returns a record the caller owns and releases with
// DVDFreeTitlesInfo, or nullptr (after "Can't open VMG info.\n" when the
// video manager can't be parsed; silently when it lacks a table or declares
// more than 99 titles or title sets). main_title_set is 0 when the disc
// declares no title set; callers must refuse that.
// Example: titles_info_ptr titles_info(DVDGetInfo(dvd));
titles_info_t *DVDGetInfo(disc_t *dvd);

// True when titles numbers a title of the inventory (from 1); else prints
// "Title %d is not on the DVD, which has %d titles\n" ("1 title" for one) and returns false.
// Example: if (!title_on_disc(*titles_info, 3)) return 1;
bool title_on_disc(const titles_info_t &titles_info, int titles);

// Releases the title array, then the record. Never called with nullptr.
void DVDFreeTitlesInfo(titles_info_t *titles_info);

struct titles_info_freer {
    void operator()(titles_info_t *info) const { DVDFreeTitlesInfo(info); }
};
using titles_info_ptr = std::unique_ptr<titles_info_t, titles_info_freer>;
