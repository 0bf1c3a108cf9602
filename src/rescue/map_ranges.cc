#include "rescue/map_ranges.h"

#include <algorithm>

void map_ranges_t::clear() {
    slots_.clear();
    gap_at_ = 0;
    gap_ = 0;
}

void map_ranges_t::move_gap(std::size_t to) {
    const auto at = [this](std::size_t s) {
        return slots_.begin() + static_cast<std::ptrdiff_t>(s);
    };
    if (to < gap_at_)
        std::move_backward(at(to), at(gap_at_), at(gap_at_ + gap_));
    else if (to > gap_at_)
        std::move(at(gap_at_ + gap_), at(to + gap_), at(gap_at_));
    gap_at_ = to;
}

void map_ranges_t::replace(std::size_t first, std::size_t last, const map_range_t *parts,
                           std::size_t count) {
    move_gap(last);
    // The ranges [first, last) now stand just before the gap: they join it.
    gap_ += last - first;
    gap_at_ = first;
    if (gap_ < count) {
        // A new gap of a quarter of the ranges, so growing stays linear.
        const std::size_t ranges = size();
        const std::size_t grown = count + std::max<std::size_t>(16, ranges / 4);
        std::vector<map_range_t> slots(ranges + grown);
        const auto at = [this](std::size_t s) {
            return slots_.begin() + static_cast<std::ptrdiff_t>(s);
        };
        std::copy(at(0), at(gap_at_), slots.begin());
        std::copy(at(gap_at_ + gap_), slots_.end(),
                  slots.begin() + static_cast<std::ptrdiff_t>(gap_at_ + grown));
        slots_.swap(slots);
        gap_ = grown;
    }
    std::copy(parts, parts + count, slots_.begin() + static_cast<std::ptrdiff_t>(gap_at_));
    gap_at_ += count;
    gap_ -= count;
}
