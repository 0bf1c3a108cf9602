/*
 * The plans here go to build_disc(), which keeps finished discs by plan name, so a repeated call
 * refills the plan and gets the same disc back. A plan's name must therefore stay unique within
 * the process. The split disc goes another way: it alters a copy of the long disc's tree and keeps
 * the result in a static of its own.
 */
#include "copy_discs.h"

#include <memory>

namespace discs {

const disc_t &long_disc() {
    disc_plan_t plan;
    plan.name = "copy-long";
    plan.label = "LONG";
    title_set_plan_t ts;
    ts.clip.seconds = 4.0;
    ts.clip.audio_channels = {6, 6, 6, 6, 6, 6, 6, 6};
    ts.titles = {title_plan_t{{0.0, 2.0}, 1}};
    plan.title_sets = {ts};
    return build_disc(plan);
}

const disc_t &three_set_disc() {
    disc_plan_t plan;
    plan.name = "copy-three-sets";
    plan.label = "THREESETS";
    title_set_plan_t first;
    first.clip.seconds = 1.0;
    title_set_plan_t second;
    second.clip.seconds = 3.0;
    second.clip.widescreen = true;
    second.titles = {title_plan_t{{0.0, 3.0, 6.0}, 3}};
    second.menu = false;
    title_set_plan_t third;
    third.clip.seconds = 1.0;
    third.titles = {title_plan_t{}, title_plan_t{}};
    plan.title_sets = {first, second, third};
    return build_disc(plan);
}

const disc_t &menuless_disc() {
    disc_plan_t plan;
    plan.name = "copy-menuless";
    plan.label = "NOMENUS";
    plan.vmg_menu = false;
    title_set_plan_t ts;
    ts.clip.seconds = 2.0;
    ts.menu = false;
    plan.title_sets = {ts};
    return build_disc(plan);
}

const disc_t &split_disc() {
    // The copy needs process life because this static hands out its paths until exit. The VOB is
    // split before the image is made, so that the image holds both parts.
    static const std::unique_ptr<disc_t> disc = [] {
        auto split = std::make_unique<disc_t>();
        split->root = copy_tree(long_disc(), scratch_life_t::process);
        split_vob(split->root, 1, 1, 700);
        split->image = make_image(split->root, "SPLIT");
        return split;
    }();
    return *disc;
}

} // namespace discs
