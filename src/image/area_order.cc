/*
 * Cuts the blocks of a medium into areas without gaps or overlaps and orders them by kind. The
 * extents of five lists become begin and end edges, a sweep over the sorted edges gives each piece
 * to the first list that covers it, and a stable sort by rank keeps block order within a rank.
 */
#include "image/area_order.h"

#include <algorithm>
#include <array>

namespace {

constexpr int KINDS = 6;

struct edge_t {
    int64_t block;
    int kind;
    int step; // +1 where an extent begins, -1 after it ends
};

// Kinds after played_vob share rank 4, so the final sort leaves them mixed in block order.
int rank(area_kind_t kind) { return kind <= area_kind_t::played_vob ? static_cast<int>(kind) : 4; }

} // namespace

std::vector<image_area_t> order_image_areas(const area_inputs_t &in) {
    const int64_t end = std::max<int64_t>(in.medium_blocks, 0);
    std::vector<edge_t> edges;
    const std::vector<block_extent_t> *lists[] = {&in.structure, &in.info, &in.menu_vobs,
                                                  &in.played, &in.title_vobs};
    for (int kind = 0; kind < 5; ++kind) {
        for (const block_extent_t &e : *lists[kind]) {
            const int64_t first = std::clamp<int64_t>(e.first_block, 0, end);
            const int64_t last = std::clamp<int64_t>(e.end_block(), 0, end);
            if (first >= last)
                continue;
            edges.push_back({first, kind, 1});
            edges.push_back({last, kind, -1});
        }
    }
    std::sort(edges.begin(), edges.end(),
              [](const edge_t &a, const edge_t &b) { return a.block < b.block; });

    // Sweep: each piece between two edges takes the first kind that covers it.
    std::vector<image_area_t> pieces;
    // Open extents are counted per kind, not flagged, since extents of one kind may overlap.
    std::array<int, KINDS> depth{};
    int64_t at = 0;
    std::size_t i = 0;
    while (at < end) {
        while (i < edges.size() && edges[i].block <= at) {
            depth[static_cast<std::size_t>(edges[i].kind)] += edges[i].step;
            ++i;
        }
        // Edges up to at are used up, so next lies past at and the loop moves on. With 100 blocks,
        // structure 0 to 19 and played 10 to 49 give structure 0 to 19, played 20 to 49 and rest
        // 50 to 99.
        const int64_t next = i < edges.size() ? std::min(edges[i].block, end) : end;
        int kind = 0;
        while (kind < 5 && depth[static_cast<std::size_t>(kind)] == 0)
            ++kind;
        const area_kind_t k = kind == 4   ? area_kind_t::unplayed_vob
                              : kind == 5 ? area_kind_t::rest
                                          : static_cast<area_kind_t>(kind);
        if (!pieces.empty() && pieces.back().kind == k && pieces.back().extent.end_block() == at)
            pieces.back().extent.blocks += next - at;
        else
            pieces.push_back({{at, next - at}, k});
        at = next;
    }
    std::stable_sort(
        pieces.begin(), pieces.end(),
        [](const image_area_t &a, const image_area_t &b) { return rank(a.kind) < rank(b.kind); });
    return pieces;
}
