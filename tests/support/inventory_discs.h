// The authored discs on which the inventory, the main-feature choice and the
// report are checked, each with the title set the choice must give.
#pragma once

#include <string>
#include <vector>

#include "disc_builder.h"

namespace inventory_discs {

struct case_t {
    discs::disc_plan_t plan;
    int largest;           // title set with the most title VOB blocks
    bool similar;          // the second largest is of similar size
    int main_title_set;    // with the default preference, 16:9
    int main_title_set_43; // with -a 0
};

inline discs::title_set_plan_t title_set(double seconds, bool widescreen,
                                         std::vector<int> audio_channels,
                                         std::vector<discs::title_plan_t> titles,
                                         int sub_pictures = 0, bool menu = true) {
    discs::title_set_plan_t set;
    set.clip.seconds = seconds;
    set.clip.widescreen = widescreen;
    set.clip.audio_channels = std::move(audio_channels);
    set.clip.sub_pictures = sub_pictures;
    set.titles = std::move(titles);
    set.menu = menu;
    return set;
}

inline discs::disc_plan_t disc(const std::string &name, bool vmg_menu,
                               std::vector<discs::title_set_plan_t> title_sets) {
    discs::disc_plan_t plan;
    plan.name = name;
    plan.label = "INVENTORY";
    plan.vmg_menu = vmg_menu;
    plan.title_sets = std::move(title_sets);
    return plan;
}

// Title sets of similar size hold title VOBs of B <= A < 1.5 B blocks; the
// tests assert it, so that a change of the authoring tools shows.
inline const std::vector<case_t> &cases() {
    using discs::title_plan_t;
    static const std::vector<case_t> all{
        // Three title sets, the second clearly largest; no video manager menu,
        // the third without a menu, sub-pictures and a title set with two titles.
        {disc("inventory-three", false,
              {title_set(1.0, true, {2}, {title_plan_t{{0.0, 0.5}, 1}}, 1),
               title_set(4.0, false, {2, 6},
                         {title_plan_t{{0.0}, 1}, title_plan_t{{0.0, 1.0, 2.0}, 1}}),
               title_set(1.0, true, {1}, {title_plan_t{{0.0}, 1}}, 2, false)}),
         2, false, 2, 2},
        // Similar sizes, 16:9 (the smaller) and 4:3, equal chapter maxima.
        {disc("inventory-dual", true,
              {title_set(2.0, true, {2}, {title_plan_t{{0.0, 1.0}, 1}}),
               title_set(2.5, false, {2}, {title_plan_t{{0.0, 1.0}, 1}})}),
         2, true, 1, 2},
        // Similar sizes, one format; title set 1 (the smaller) holds the title
        // with the most chapters but lacks an audio stream: the largest wins.
        {disc("inventory-multi-no-audio", true,
              {title_set(2.0, true, {2}, {title_plan_t{{0.0, 0.5, 1.0, 1.5}, 1}}),
               title_set(2.0, true, {2, 2}, {title_plan_t{{0.0}, 1}})}),
         2, true, 2, 2},
        // The same with the audio stream: title set 1 wins.
        {disc("inventory-multi", true,
              {title_set(1.6, true, {2, 2}, {title_plan_t{{0.0, 0.5, 1.0, 1.5}, 1}}),
               title_set(2.0, true, {2, 2}, {title_plan_t{{0.0}, 1}})}),
         2, true, 1, 1},
    };
    return all;
}

} // namespace inventory_discs
