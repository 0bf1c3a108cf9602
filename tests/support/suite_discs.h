// Every authored disc the suite backs up, in one list, and the discs of it
// that no other support file makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "disc_builder.h"

namespace discs {

// Title set 1: two titles of the same 2 s clip, the first of two chapters;
// title set 2: one title of two chapters of a 3 s clip. Disc titles 1 and 2
// lie in title set 1, title 3 in title set 2; label "MIXED".
const disc_t &mixed_disc();

// Two title sets that differ in everything the builder controls: no menus
// in the first, titles made of repeated clips with marks across repeats;
// label "VARIETY".
disc_plan_t variety_plan();

// A copy of disc's image, in a new temporary directory, with the 32 bytes of
// its volume label (byte 32808) replaced by label's first 32.
std::string image_with_label(const disc_t &disc, const std::string &label);

struct suite_disc_t {
    std::string name;
    std::function<const disc_t &()> disc;
    std::string label; // the image's volume label
};

// sample_disc(), the discs of copy_discs.h, mixed_disc(), variety_plan() and
// the inventory discs. Left out: the builder's race disc, which its test
// removes and rebuilds while others may run.
const std::vector<suite_disc_t> &suite_discs();

} // namespace discs
