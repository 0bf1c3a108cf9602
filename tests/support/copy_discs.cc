#include "copy_discs.h"

#include <memory>

namespace discs {

const disc_t &long_disc() {
    disc_spec_t spec;
    spec.name = "copy-long";
    spec.label = "LONG";
    title_set_spec_t ts;
    ts.clip.seconds = 4.0;
    ts.clip.audio_channels = {6, 6, 6, 6, 6, 6, 6, 6};
    ts.titles = {title_spec_t{{0.0, 2.0}, 1}};
    spec.title_sets = {ts};
    return build_disc(spec);
}

const disc_t &three_set_disc() {
    disc_spec_t spec;
    spec.name = "copy-three-sets";
    spec.label = "THREESETS";
    title_set_spec_t first;
    first.clip.seconds = 1.0;
    title_set_spec_t second;
    second.clip.seconds = 3.0;
    second.clip.widescreen = true;
    second.titles = {title_spec_t{{0.0, 3.0, 6.0}, 3}};
    second.menu = false;
    title_set_spec_t third;
    third.clip.seconds = 1.0;
    third.titles = {title_spec_t{}, title_spec_t{}};
    spec.title_sets = {first, second, third};
    return build_disc(spec);
}

const disc_t &menuless_disc() {
    disc_spec_t spec;
    spec.name = "copy-menuless";
    spec.label = "NOMENUS";
    spec.vmg_menu = false;
    title_set_spec_t ts;
    ts.clip.seconds = 2.0;
    ts.menu = false;
    spec.title_sets = {ts};
    return build_disc(spec);
}

const disc_t &split_disc() {
    static const std::unique_ptr<disc_t> disc = [] {
        auto split = std::make_unique<disc_t>();
        split->root = copy_tree(long_disc());
        split_vob(split->root, 1, 1, 700);
        split->image = make_image(split->root, "SPLIT");
        return split;
    }();
    return *disc;
}

} // namespace discs
