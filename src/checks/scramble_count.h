// The count of CSS-scrambled packs in the VOBs a backup writes: an observer
// of the engine that looks at one byte of each block of every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "copy/chunk_observer.h"

// A target that got scrambled packs, and how many.
struct scrambled_target_t {
    std::string targetname; // <targetdir>/<title_name>/VIDEO_TS/<file>
    std::int64_t packs = 0;
};

// Counts the scrambled packs (disc/css_pack.h) of every chunk written to a
// menu or title VOB; IFO and BUP files are no packs.
// Example: scramble_observer_t scrambled; seams.observers.push_back(&scrambled);
class scramble_observer_t final : public chunk_observer_t {
  public:
    void target_begun(const copy_target_t &target) override;
    void chunk_written(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                       std::size_t bytes) override;
    void target_ended(const copy_target_t &target, bool complete) override;

    // The targets with scrambled packs, in the order of their first such pack.
    const std::vector<scrambled_target_t> &targets() const { return targets_; }

  private:
    std::vector<scrambled_target_t> targets_;
};
