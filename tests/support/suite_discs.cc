/*
 * Describes discs as plans for build_disc and gathers them, with the discs of other support files,
 * into one table. A row of suite_discs holds a function, so its disc is asked for only when that
 * function is called. The table itself is made once, on first use.
 */
#include "suite_discs.h"

#include <fstream>
#include <stdexcept>

#include "copy_discs.h"
#include "inventory_discs.h"
#include "run.h"

namespace discs {

const disc_t &mixed_disc() {
    disc_plan_t plan;
    plan.name = "titles-mixed";
    plan.label = "MIXED";
    title_set_plan_t first;
    first.titles = {title_plan_t{{0.0, 1.0}}, title_plan_t{{0.0}}};
    title_set_plan_t second;
    second.clip.seconds = 3.0;
    second.titles = {title_plan_t{{0.0, 1.0}}};
    plan.title_sets = {first, second};
    return build_disc(plan);
}

disc_plan_t variety_plan() {
    disc_plan_t plan;
    plan.name = "builder-variety";
    plan.label = "VARIETY";
    plan.vmg_menu = false;
    title_set_plan_t a;
    a.clip.seconds = 2.0;
    a.clip.sub_pictures = 2;
    a.menu = false;
    // The second title plays the 2 s clip three times, 6 s in all: marks 0.0 and 1.0 fall in the
    // first pass, 2.5 in the second, 4.0 where the third begins.
    a.titles = {title_plan_t{{0.0}, 1}, title_plan_t{{0.0, 1.0, 2.5, 4.0}, 3}};
    title_set_plan_t b;
    b.clip.seconds = 1.0;
    b.clip.pal = true;
    b.clip.widescreen = true;
    b.clip.audio_channels = {1, 2, 6};
    plan.title_sets = {a, b};
    return plan;
}

std::string image_with_label(const disc_t &disc, const std::string &label) {
    constexpr std::size_t LABEL_AT = 32808, LABEL_BYTES = 32;
    std::string bytes = read_file(disc.image);
    // The image needs at least 32808 + 32 = 32840 bytes. A shorter label is refused, not padded,
    // so the caller supplies the blanks.
    if (bytes.size() < LABEL_AT + LABEL_BYTES || label.size() < LABEL_BYTES)
        throw std::runtime_error("image_with_label: no label field or a label of under 32 bytes");
    bytes.replace(LABEL_AT, LABEL_BYTES, label, 0, LABEL_BYTES);
    const std::string image = make_temp_dir("label") + "/disc.iso";
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffered bytes, so the check below also sees a failed last write.
    out.close();
    if (!out)
        throw std::runtime_error("image_with_label: cannot write " + image);
    return image;
}

const std::vector<suite_disc_t> &suite_discs() {
    static const std::vector<suite_disc_t> all = [] {
        std::vector<suite_disc_t> list = {
            {"sample", sample_disc, "SAMPLE"},
            {"long", long_disc, "LONG"},
            {"three_sets", three_set_disc, "THREESETS"},
            {"no_menus", menuless_disc, "NOMENUS"},
            {"split_title_vob", split_disc, "SPLIT"},
            {"mixed", mixed_disc, "MIXED"},
            {"variety", []() -> const disc_t & { return build_disc(variety_plan()); }, "VARIETY"},
        };
        for (const auto &c : inventory_discs::cases()) {
            std::string name = c.plan.name;
            for (char &ch : name)
                if (ch == '-')
                    ch = '_';
            // The closure holds its own copy of the plan, so the row stays valid after the loop
            // moves on.
            const disc_plan_t plan = c.plan;
            list.push_back(
                {name, [plan]() -> const disc_t & { return build_disc(plan); }, plan.label});
        }
        return list;
    }();
    return all;
}

} // namespace discs
