#include "inventory/report.h"

#include <cstdio>
#include <unistd.h>

#include "disc/volume_label.h"
#include "disc_text.h"
#include "handles.h"
#include "inventory/file_set.h"
#include "inventory/inventory_texts.h"
#include "inventory/titles.h"

namespace {

// The text for an aspect ratio code; 3 is tested first.
const char *aspect_text(int aspect_ratio) {
    if (aspect_ratio == 3)
        return "16:9";
    if (aspect_ratio == 0)
        return "4:3";
    return "unknown";
}

// The first title of title set n in inventory order, or nullptr.
const titles_t *first_title_of(const titles_info_t &titles_info, int n) {
    for (int i = 0; i < titles_info.number_of_titles; i++)
        if (titles_info.titles[i].title_set == n)
            return &titles_info.titles[i];
    return nullptr;
}

void print_file_structure(const char *title_name, const title_set_info_t &files) {
    printf("\n\n\nDVD-Video information of the DVD with tile %s\n\n",
           shown_text(STDOUT_FILENO, title_name).c_str());
    printf("File Structure DVD\n");
    printf("VIDEO_TS/\n");
    const title_set_t &vmg = files.title_set[0];
    printf("\tVIDEO_TS.IFO\t%i\n", vmg.size_ifo);
    if (vmg.size_menu != 0)
        printf("\tVIDEO_TS.VOB\t%i\n", vmg.size_menu);
    printf("\tVIDEO_TS.BUP\t%i\n", vmg.size_bup);
    for (int n = 1; n <= files.number_of_title_sets; n++) {
        const title_set_t &set = files.title_set[n];
        printf("\tVTS_%02i_0.IFO\t%i\n", n, set.size_ifo);
        if (set.size_menu != 0)
            printf("\tVTS_%02i_0.VOB\t%i\n", n, set.size_menu);
        for (int k = 1; k <= set.number_of_vob_files; k++)
            printf("\tVTS_%02i_%i.VOB\t%i\n", n, k, set.size_vob[k - 1]);
        printf("\tVTS_%02i_0.BUP\t%i\n", n, set.size_bup);
    }
}

void print_main_feature(const titles_info_t &titles_info) {
    printf("\n\nMain feature:\n");
    const int main_title_set = titles_info.main_title_set;
    printf("\tTitle set containing the main feature is  %d\n", main_title_set);
    const titles_t *first = first_title_of(titles_info, main_title_set);
    if (!first)
        return;
    printf("\tThe aspect ratio of the main feature is %s\n", aspect_text(first->aspect_ratio));
    printf("\tThe main feature has %d angle(s)\n", first->angles);
    printf("\tThe main feature has %d audio_track(s)\n", first->audio_tracks);
    printf("\tThe main feature has %d subpicture channel(s)\n", first->sub_pictures);
    int chapters = 0;
    int channels = 0;
    for (int i = 0; i < titles_info.number_of_titles; i++) {
        const titles_t &title = titles_info.titles[i];
        if (title.title_set != main_title_set)
            continue;
        if (title.chapters > chapters)
            chapters = title.chapters;
        if (title.audio_channels > channels)
            channels = title.audio_channels;
    }
    printf("\tThe main feature has a maximum of %d chapter(s) in on of it's titles\n", chapters);
    printf("\tThe main feature has a maximum of %d audio channel(s) in on of it's titles\n",
           channels);
}

void print_title_sets(const titles_info_t &titles_info, int number_of_title_sets) {
    printf("\n\nTitle Sets:");
    for (int n = 1; n <= number_of_title_sets; n++) {
        printf("\n\n\tTitle set %d\n", n);
        if (const titles_t *first = first_title_of(titles_info, n)) {
            printf("\t\tThe aspect ratio of title set %d is %s\n", n,
                   aspect_text(first->aspect_ratio));
            printf("\t\tTitle set %d has %d angle(s)\n", n, first->angles);
            printf("\t\tTitle set %d has %d audio_track(s)\n", n, first->audio_tracks);
            printf("\t\tTitle set %d has %d subpicture channel(s)\n", n, first->sub_pictures);
        }
        printf("\n\t\tTitles included in title set %d is/are\n", n);
        for (int i = 0; i < titles_info.number_of_titles; i++) {
            const titles_t &title = titles_info.titles[i];
            if (title.title_set != n)
                continue;
            printf("\t\t\tTitle %d:\n", i + 1);
            printf("\t\t\t\tTitle %d has %d chapter(s)\n", i + 1, title.chapters);
            printf("\t\t\t\tTitle %d has %d audio channle(s)\n", i + 1, title.audio_channels);
        }
    }
}

} // namespace

int DVDDisplayInfo(disc_t *dvd, const char *device) {
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        fputs(MAIN_FEATURE_GUESS_FAILED_TEXT, stderr);
        return 1;
    }
    title_set_info_ptr files(DVDGetFileSet(dvd));
    if (!files)
        return 1;
    char title_name[TITLE_NAME_BYTES] = {};
    DVDGetTitleName(device, title_name);

    print_file_structure(title_name, *files);
    print_main_feature(*titles_info);
    print_title_sets(*titles_info, files->number_of_title_sets);
    titles_info.reset();
    files.reset();
    return 0;
}
