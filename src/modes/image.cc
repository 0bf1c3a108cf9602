/*
 * Sorts a medium's blocks into areas and turns them into a plan with a single write of the whole
 * medium. area_inputs gathers the extents of the structure, the IFOs, the VOBs and what is played;
 * order_image_areas makes areas of them, which DVDPlanImage hands on as ranges with matching
 * kinds.
 */
#include "modes/image.h"

#include <algorithm>
#include <vector>

#include "image/area_order.h"

namespace {

area_inputs_t area_inputs(const medium_source_t &source) {
    area_inputs_t in;
    in.medium_blocks = source.blocks();
    in.structure = source.layout().structure;
    // A volume made for DVD-Video keeps its directories and UDF file entries
    // before its first file.
    int64_t first_file = source.blocks();
    // Empty files are passed over, so their first block can't pull first_file down.
    for (const volume_file_t &f : source.layout().files)
        if (f.size_bytes > 0)
            first_file = std::min(first_file, f.first_block);
    for (const domain_extent_t &d : source.files().domains) {
        first_file = std::min(first_file, d.extent.first_block);
        switch (d.domain) {
        case DVD_READ_INFO_FILE:
        case DVD_READ_INFO_BACKUP_FILE:
            in.info.push_back(d.extent);
            break;
        case DVD_READ_MENU_VOBS:
            in.menu_vobs.push_back(d.extent);
            break;
        case DVD_READ_TITLE_VOBS:
            in.title_vobs.push_back(d.extent);
            break;
        }
    }
    // Everything before the lowest file or domain counts as structure: with files at blocks 300
    // and 280 this adds {0, 280}. With neither, first_file is still the block count and the whole
    // medium is added.
    in.structure.push_back({0, first_file});
    in.played = source.files().played;
    return in;
}

} // namespace

plan_t DVDPlanImage(const medium_source_t &medium, bool rescue) {
    std::vector<image_area_t> areas = order_image_areas(area_inputs(medium));
    // Must come before the loop below, which fills ranges and kinds in step: kinds[i] belongs to
    // ranges[i].
    if (!rescue)
        std::sort(areas.begin(), areas.end(), [](const image_area_t &a, const image_area_t &b) {
            return a.extent.first_block < b.extent.first_block;
        });
    std::vector<block_range_t> ranges;
    std::vector<area_kind_t> kinds;
    for (const image_area_t &area : areas) {
        ranges.push_back({static_cast<int>(area.extent.first_block),
                          static_cast<int>(area.extent.blocks),
                          area.extent.first_block * DVD_VIDEO_LB_LEN});
        kinds.push_back(area.kind);
    }
    plan_t plan;
    plan_write_medium(plan, {video_ts_kind_t::image, 0, 0}, medium.blocks() * DVD_VIDEO_LB_LEN,
                      ranges, kinds);
    return plan;
}
