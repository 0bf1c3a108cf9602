#include "modes/main_feature.h"

#include <cstdio>

#include "handles.h"
#include "inventory/file_set.h"
#include "inventory/titles.h"
#include "modes/mirror.h"
#include "progress.h"

int DVDMirrorMainFeature(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                         const char *title_name) {
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        std::fprintf(stderr, "Guess work of main feature film faild\n");
        return 1;
    }
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        return 1;
    }
    const int main_title_set = titles_info->main_title_set;
    // No choice was made (a disc without title sets): title set 0 would copy
    // the video manager's files instead of a feature.
    if (main_title_set < 1 || !title_set_on_disc(*title_set_info, main_title_set)) {
        std::fprintf(stderr, "Guess work of main feature film faild\n");
        return 1;
    }
    const progress_run_t progress(DVDCountTitleSetBytes(title_set_info.get(), main_title_set));
    if (DVDMirrorTitleX(dvd, seams, title_set_info.get(), main_title_set, targetdir, title_name)) {
        std::fprintf(stderr, "Mirror of main featur file which is title set %d faild\n",
                     main_title_set);
        return 1;
    }
    return 0;
}
