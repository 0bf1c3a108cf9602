#include "inventory/titles.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc/ifo_open.h"
#include "handles.h"
#include "inventory/inventory_texts.h"
#include "inventory/limits.h"
#include "inventory/main_feature.h"

namespace {

// The facts of title set n from its entry of the attribute table. An entry the
// table lacks counts as all 0; a stream count above 8 is kept as the disc
// declares it, but only the 8 stream attributes that exist are scanned.
title_set_facts_t read_facts(const vts_atrt_t &vts_atrt, int n) {
    title_set_facts_t facts{};
    if (!vts_atrt.vts || n > vts_atrt.nr_of_vtss)
        return facts;
    const vts_attributes_t &attributes = vts_atrt.vts[n - 1];
    facts.aspect_ratio = attributes.vtstt_vobs_video_attr.display_aspect_ratio;
    facts.audio_tracks = attributes.nr_of_vtstt_audio_streams;
    facts.sub_pictures = attributes.nr_of_vtstt_subp_streams;
    const int streams = std::min(facts.audio_tracks, 8);
    for (int k = 0; k < streams; k++)
        facts.audio_channels =
            std::max(facts.audio_channels, attributes.vtstt_audio_attr[k].channels + 1);
    return facts;
}

// Blocks of all title VOBs of title set n, 0 when they can't be opened.
int32_t title_vob_blocks(disc_t *dvd, int n) {
    dvd_file_ptr file(DVDOpenFile(dvd->reader.get(), n, DVD_READ_TITLE_VOBS));
    if (!file)
        return 0;
    const ssize_t blocks = DVDFileSize(file.get());
    return static_cast<int32_t>(std::clamp<ssize_t>(blocks, 0, INT32_MAX));
}

} // namespace

titles_info_t *DVDGetInfo(disc_t *dvd) {
    ifo_ptr vmg(DVDOpenIfo(dvd, 0));
    if (!vmg || !vmg->vmgi_mat) {
        fputs(VMG_INFO_FAILED_TEXT, stderr);
        return nullptr;
    }
    if (!vmg->tt_srpt || !vmg->vts_atrt)
        return nullptr;
    const tt_srpt_t &tt_srpt = *vmg->tt_srpt;
    const int number_of_titles = tt_srpt.title ? tt_srpt.nr_of_srpts : 0;
    const int number_of_title_sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    // DVD-Video has at most 99 of each; more is no DVD-Video, and the
    // quadratic sorts would take minutes over the 65535 that the fields allow.
    if (number_of_titles > MAX_TITLES || number_of_title_sets > MAX_TITLE_SETS)
        return nullptr;

    titles_info_ptr info(new (std::nothrow) titles_info_t{0, number_of_titles, nullptr});
    if (!info)
        return nullptr;
    info->titles = new (std::nothrow) titles_t[static_cast<size_t>(number_of_titles)]();
    if (!info->titles)
        return nullptr;

    for (int i = 1; i <= number_of_titles; i++) {
        const title_info_t &entry = tt_srpt.title[i - 1];
        titles_t &title = info->titles[i - 1];
        title.title = i;
        title.title_set = entry.title_set_nr;
        title.vts_title = entry.vts_ttn;
        title.chapters = entry.nr_of_ptts;
        title.angles = entry.nr_of_angles;
    }

    std::vector<title_set_facts_t> title_sets(static_cast<size_t>(number_of_title_sets));
    for (int n = 1; n <= number_of_title_sets; n++) {
        title_set_facts_t &facts = title_sets[static_cast<size_t>(n - 1)];
        facts = read_facts(*vmg->vts_atrt, n);
        // A title whose title set lies outside 1 to N keeps its zeros.
        for (int i = 0; i < number_of_titles; i++) {
            titles_t &title = info->titles[i];
            if (title.title_set != n)
                continue;
            title.aspect_ratio = facts.aspect_ratio;
            title.sub_pictures = facts.sub_pictures;
            title.audio_tracks = facts.audio_tracks;
            title.audio_channels = facts.audio_channels;
        }
    }
    vmg.reset();
    for (int n = 1; n <= number_of_title_sets; n++)
        title_sets[static_cast<size_t>(n - 1)].size_blocks = title_vob_blocks(dvd, n);

    const sort_arrays_t rankings =
        DVDRankTitleSets(info->titles, number_of_titles, title_sets.data(), number_of_title_sets);
    info->main_title_set =
        DVDChooseMainTitleSet(rankings, info->titles, number_of_titles, title_sets.data(),
                              number_of_title_sets, dvd->settings.aspect);
    return info.release();
}

bool title_on_disc(const titles_info_t &titles_info, int titles) {
    if (titles >= 1 && titles <= titles_info.number_of_titles)
        return true;
    fprintf(stderr, "Title %d is not on the DVD, which has %d title%s\n", titles,
            titles_info.number_of_titles, titles_info.number_of_titles == 1 ? "" : "s");
    return false;
}

void DVDFreeTitlesInfo(titles_info_t *titles_info) {
    delete[] titles_info->titles;
    delete titles_info;
}
