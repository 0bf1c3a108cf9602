/*
 * Adds up, per target file, the scrambled packs in the chunks handed to chunk_written. A target
 * without any never enters the list, so an empty list means that no scrambled pack was counted.
 */
#include "checks/scramble_count.h"

#include "disc/css_pack.h"

void scramble_observer_t::target_begun(const copy_target_t &) {}

void scramble_observer_t::chunk_written(const copy_target_t &target, int64_t,
                                        const unsigned char *data, std::size_t bytes) {
    if (target.job.domain != DVD_READ_MENU_VOBS && target.job.domain != DVD_READ_TITLE_VOBS)
        return;
    // The division leaves out a last part shorter than a block.
    const std::int64_t packs = count_scrambled_packs(data, bytes / DVD_VIDEO_LB_LEN);
    if (packs == 0)
        return;
    for (scrambled_target_t &known : targets_) {
        if (known.targetname == target.targetname) {
            known.packs += packs;
            return;
        }
    }
    targets_.push_back({target.targetname, packs});
}

void scramble_observer_t::target_ended(const copy_target_t &, bool) {}
