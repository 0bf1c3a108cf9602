// The main-feature choice: five rankings of the title sets and the decision
// between the largest title set and a similar one. Pure code on plain arrays,
// so that the heuristic can be tried without a disc.
#pragma once

#include <cstdint>
#include <vector>

#include "inventory/title_entry.h"

// What the choice needs of title set n, at [n - 1]. A title set without an
// entry in the video manager's attribute table has all counts 0, aspect 0.
struct title_set_facts_t {
    int32_t size_blocks;    // title VOBs together, 0 when they can't be opened
    int32_t aspect_ratio;   // display aspect ratio code of the title VOBs
    int32_t audio_tracks;   // audio streams as the table declares them
    int32_t audio_channels; // largest channel count of the (at most 8) streams
    int32_t sub_pictures;   // sub-picture streams
};

// Key arrays with the title-set numbers that go with them. As gathered,
// [i - 1] of the chapter ranking is title i (its companion is the title's
// title_set, which the disc may set out of range) and [n - 1] of the others
// is title set n; after sorting with bsort_max_to_min, [0] is the top.
struct sort_arrays_t {
    std::vector<int> chapter_chapter_array, title_set_chapter_array;  // T entries
    std::vector<int> subpicture_sub_array, title_set_sub_array;       // N entries
    std::vector<int> audio_audio_array, title_set_audio_array;        // N entries
    std::vector<int> size_size_array, title_set_size_array;           // N entries, blocks
    std::vector<int> channels_channel_array, title_set_channel_array; // N entries
};

// Gathers the five rankings from the titles and the title sets and sorts them
// descending. Example: sort_arrays_t r = DVDRankTitleSets(titles, t, facts, n);
sort_arrays_t DVDRankTitleSets(const titles_t *titles, int number_of_titles,
                               const title_set_facts_t *title_sets, int number_of_title_sets);

// Returns 1 when the size at position target of a descending size ranking of
// size entries is similar to the one at reference (B <= A < 1.5 B), else 0.
// A target of size 0 or past the end fails without dividing or reading.
// Example: CheckSizeArray(size_size_array, 0, 1, n)
int CheckSizeArray(const int *size_array, int reference, int target, int size);

// Returns 0 to 3: in how many of the three descending rankings (audio
// streams, sub-picture streams, channels) of title_sets entries the title set
// candidate shares the value at position reference. Reads nothing when
// reference is not below title_sets.
int CheckAudioSubChannels(const int *audio_audio_array, const int *title_set_audio_array,
                          const int *subpicture_sub_array, const int *title_set_sub_array,
                          const int *channels_channel_array, const int *title_set_channel_array,
                          int reference, int candidate, int title_sets);

// The decision on sorted rankings: returns the main title set, 1 to N, or 0
// when there is no title set. preferred_aspect is 0 (4:3) or 3 (16:9). Writes
// the notice about a very special disc to standard error where it applies.
// Example: info->main_title_set = DVDChooseMainTitleSet(r, titles, t, facts, n, aspect);
int DVDChooseMainTitleSet(const sort_arrays_t &rankings, const titles_t *titles,
                          int number_of_titles, const title_set_facts_t *title_sets,
                          int number_of_title_sets, int preferred_aspect);
