#include "inventory/main_feature.h"

#include <cstdio>

#include "inventory/sorts.h"

namespace {

// Largest chapter count of the titles of title set n, 0 when it has none.
int max_chapters(const titles_t *titles, int number_of_titles, int n) {
    int chapters = 0;
    for (int i = 0; i < number_of_titles; i++)
        if (titles[i].title_set == n && titles[i].chapters > chapters)
            chapters = titles[i].chapters;
    return chapters;
}

int aspect_of(const title_set_facts_t *title_sets, int number_of_title_sets, int n) {
    return n >= 1 && n <= number_of_title_sets ? title_sets[n - 1].aspect_ratio : 0;
}

// 1 when candidate shares the top value of one descending ranking.
int leads(const int *key, const int *title_set, int reference, int candidate, int title_sets) {
    if (reference < 0 || reference >= title_sets)
        return 0;
    const int top = key[reference];
    for (int i = 0; i < title_sets && key[i] >= top; i++)
        if (title_set[i] == candidate)
            return 1;
    return 0;
}

int streams_led(const sort_arrays_t &r, int candidate, int number_of_title_sets) {
    return CheckAudioSubChannels(r.audio_audio_array.data(), r.title_set_audio_array.data(),
                                 r.subpicture_sub_array.data(), r.title_set_sub_array.data(),
                                 r.channels_channel_array.data(), r.title_set_channel_array.data(),
                                 0, candidate, number_of_title_sets);
}

} // namespace

sort_arrays_t DVDRankTitleSets(const titles_t *titles, int number_of_titles,
                               const title_set_facts_t *title_sets, int number_of_title_sets) {
    sort_arrays_t r;
    for (int i = 0; i < number_of_titles; i++) {
        r.chapter_chapter_array.push_back(titles[i].chapters);
        r.title_set_chapter_array.push_back(titles[i].title_set);
    }
    for (int n = 1; n <= number_of_title_sets; n++) {
        const title_set_facts_t &facts = title_sets[n - 1];
        r.subpicture_sub_array.push_back(facts.sub_pictures);
        r.title_set_sub_array.push_back(n);
        r.audio_audio_array.push_back(facts.audio_tracks);
        r.title_set_audio_array.push_back(n);
        r.size_size_array.push_back(facts.size_blocks);
        r.title_set_size_array.push_back(n);
        r.channels_channel_array.push_back(facts.audio_channels);
        r.title_set_channel_array.push_back(n);
    }
    bsort_max_to_min(r.chapter_chapter_array.data(), r.title_set_chapter_array.data(),
                     number_of_titles);
    bsort_max_to_min(r.subpicture_sub_array.data(), r.title_set_sub_array.data(),
                     number_of_title_sets);
    bsort_max_to_min(r.audio_audio_array.data(), r.title_set_audio_array.data(),
                     number_of_title_sets);
    bsort_max_to_min(r.size_size_array.data(), r.title_set_size_array.data(), number_of_title_sets);
    bsort_max_to_min(r.channels_channel_array.data(), r.title_set_channel_array.data(),
                     number_of_title_sets);
    return r;
}

int CheckSizeArray(const int *size_array, int reference, int target, int size) {
    if (reference < 0 || reference >= size || target < 0 || target >= size)
        return 0;
    // 64 bits, so that hostile sizes near the 32-bit limit cannot overflow;
    // for the sizes of real discs this is the 32-bit arithmetic exactly.
    const int64_t a = size_array[reference];
    const int64_t b = size_array[target];
    if (b == 0)
        return 0;
    return a / b == 1 && (2 * a - b) / b == 1 && 3 * (a % b) < a;
}

int CheckAudioSubChannels(const int *audio_audio_array, const int *title_set_audio_array,
                          const int *subpicture_sub_array, const int *title_set_sub_array,
                          const int *channels_channel_array, const int *title_set_channel_array,
                          int reference, int candidate, int title_sets) {
    return leads(audio_audio_array, title_set_audio_array, reference, candidate, title_sets) +
           leads(subpicture_sub_array, title_set_sub_array, reference, candidate, title_sets) +
           leads(channels_channel_array, title_set_channel_array, reference, candidate, title_sets);
}

int DVDChooseMainTitleSet(const sort_arrays_t &r, const titles_t *titles, int number_of_titles,
                          const title_set_facts_t *title_sets, int number_of_title_sets,
                          int preferred_aspect) {
    if (number_of_title_sets < 1)
        return 0;
    const int *sizes = r.size_size_array.data();
    const int ts0 = r.title_set_size_array[0];
    int candidate = ts0;
    bool dual = false;
    bool multi = false;

    if (CheckSizeArray(sizes, 0, 1, number_of_title_sets)) {
        const int ts1 = r.title_set_size_array[1];
        const int chapters_1 = max_chapters(titles, number_of_titles, ts0);
        const int chapters_2 = max_chapters(titles, number_of_titles, ts1);
        const int ar0 = aspect_of(title_sets, number_of_title_sets, ts0);
        const int ar1 = aspect_of(title_sets, number_of_title_sets, ts1);
        if (ar0 == ar1) {
            multi = true;
        } else if (chapters_1 == chapters_2) {
            dual = true;
            if (ar0 != preferred_aspect && ar1 == preferred_aspect)
                candidate = ts1;
            else if (ar0 != preferred_aspect)
                fprintf(stderr, "You have encountered a very special DVD, please send a bug "
                                "report along with all IFO files from this title\n");
        }
    }

    const int found = streams_led(r, candidate, number_of_title_sets);
    int found_chapter = 6;
    for (int i = 0; i < 4 && i < number_of_titles; i++) {
        if (r.title_set_chapter_array[static_cast<size_t>(i)] == candidate) {
            found_chapter = i + 1;
            break;
        }
    }

    if (dual)
        return found == 3 && found_chapter <= 2 ? candidate : ts0;
    if (multi) {
        int number_of_multi = 0;
        while (CheckSizeArray(sizes, 0, number_of_multi + 1, number_of_title_sets))
            number_of_multi++;
        if (number_of_titles >= 1) {
            const int t = r.title_set_chapter_array[0];
            if (t >= 1 && t <= number_of_multi)
                candidate = t;
        }
        return streams_led(r, candidate, number_of_title_sets) == 3 ? candidate : ts0;
    }
    return candidate;
}
