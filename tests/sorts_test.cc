/*
 * Runs two in-place sorts over tables of small cases, each with keys and a companion array that
 * has to move along with them. check sorts copies of both arrays and compares both with the
 * expected result, so a companion parted from its key fails as surely as a wrong order. The order
 * of ties is part of what is expected.
 */
#include <gtest/gtest.h>
#include <vector>

#include "inventory/sorts.h"

namespace {

struct sort_case_t {
    const char *name;
    std::vector<int> keys, companions;
    std::vector<int> keys_after, companions_after;
};

// Expected orders worked out by hand from the exchange procedure; ties are
// where it differs from any stable sort, and the main-feature choice relies on it.
const sort_case_t MAX_TO_MIN[] = {
    {"empty", {}, {}, {}, {}},
    {"one entry", {7}, {1}, {7}, {1}},
    {"tie ahead of a smaller key swaps the tied pair",
     {28, 28, 2},
     {1, 2, 3},
     {28, 28, 2},
     {2, 1, 3}},
    {"tie behind a larger key", {1, 1, 3}, {1, 2, 3}, {3, 1, 1}, {3, 2, 1}},
    {"equal keys keep their order", {5, 5}, {1, 2}, {5, 5}, {1, 2}},
    {"all equal stay put", {4, 4, 4, 4}, {1, 2, 3, 4}, {4, 4, 4, 4}, {1, 2, 3, 4}},
    {"signed comparison", {-1, 5, 0}, {1, 2, 3}, {5, 0, -1}, {2, 3, 1}},
    {"sizes of three title sets",
     {900000, 1000000, 950000},
     {1, 2, 3},
     {1000000, 950000, 900000},
     {2, 3, 1}},
};

// In the tie case, exchanging the first and last entries of {2, 2, 1} gives the companions {3, 2,
// 1}; a stable sort would give {3, 1, 2}.
const sort_case_t MIN_TO_MAX[] = {
    {"empty", {}, {}, {}, {}},
    {"distinct keys", {3, 1, 2}, {1, 2, 3}, {1, 2, 3}, {2, 3, 1}},
    {"tie ahead of a smaller key", {2, 2, 1}, {1, 2, 3}, {1, 2, 2}, {3, 2, 1}},
    {"cell starts carry their ends",
     {500, 0, 200},
     {699, 199, 499},
     {0, 200, 500},
     {199, 499, 699}},
    {"signed comparison", {1, -3}, {1, 2}, {-3, 1}, {2, 1}},
};

// The length is taken from keys alone, so companions needs as many entries.
void check(const sort_case_t &c, void (*sort)(int *, int *, int)) {
    std::vector<int> keys = c.keys, companions = c.companions;
    sort(keys.data(), companions.data(), static_cast<int>(keys.size()));
    EXPECT_EQ(keys, c.keys_after) << c.name;
    EXPECT_EQ(companions, c.companions_after) << c.name;
}

} // namespace

TEST(InventorySorts, MaxToMin) {
    for (const sort_case_t &c : MAX_TO_MIN)
        check(c, bsort_max_to_min);
}

TEST(InventorySorts, MinToMax) {
    for (const sort_case_t &c : MIN_TO_MAX)
        check(c, bsort_min_to_max);
}
