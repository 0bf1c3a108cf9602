#include "modes/titles.h"

#include <cstdio>
#include <new>

#include <dvdread/ifo_read.h>

#include "copy/cell_writer.h"
#include "disc/ifo_guard.h"
#include "handles.h"
#include "inventory/chapter_cells.h"
#include "inventory/file_set.h"
#include "inventory/titles.h"
#include "progress.h"

namespace {

// The title of the main title set with the most chapters, the earliest of
// equals; 0 when no title of that set has a chapter.
int main_feature_title(const titles_info_t &titles_info) {
    int titles = 0;
    int chapters = 0;
    for (int i = 0; i < titles_info.number_of_titles; ++i) {
        const titles_t &title = titles_info.titles[i];
        if (title.title_set == titles_info.main_title_set && title.chapters > chapters) {
            titles = i + 1;
            chapters = title.chapters;
        }
    }
    return titles;
}

} // namespace

int DVDMirrorTitles(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                    const char *title_name, int titles) {
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        std::fprintf(stderr, "Faild to obtain titles information\n");
        return 1;
    }
    if (!title_on_disc(*titles_info, titles)) {
        return 1;
    }
    const int chapters = titles_info->titles[titles - 1].chapters;
    return DVDMirrorChapters(dvd, seams, targetdir, title_name, 1, chapters, titles) != 0 ? 1 : 0;
}

int DVDMirrorChapters(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int start_chapter, int end_chapter, int titles) {
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        std::fprintf(stderr, "Faild to obtain titles information\n");
        return 1;
    }
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        return 1;
    }
    if (titles == 0) {
        std::fprintf(stderr, "No title specified for chapter extraction, will try to figure out "
                             "main feature title\n");
        titles = main_feature_title(*titles_info);
        if (titles == 0) {
            std::fprintf(stderr, "No title of the main title set %d has chapters\n",
                         titles_info->main_title_set);
            return 1;
        }
    } else if (!title_on_disc(*titles_info, titles)) {
        return 1;
    }
    const titles_t &title = titles_info->titles[titles - 1];
    if (title.chapters < 1) {
        std::fprintf(stderr, "Title %d has no chapters\n", titles);
        return 1;
    }

    ifo_ptr vts_ifo(DVDOpenIfo(dvd, title.title_set));
    if (!vts_ifo) {
        std::fprintf(stderr, "Coundn't open tile_set %d IFO file\n", title.title_set);
        return 1;
    }
    const chapter_range_t range = clamp_chapter_range(title.chapters, start_chapter, end_chapter);
    if (range.end_cut) {
        std::fprintf(stderr, "Turncated the end_chapter only %d chapters in %d title\n",
                     title.chapters, titles);
    }
    if (range.start_cut) {
        std::fprintf(stderr, "Turncated the end_chapter only %d chapters in %d title\n",
                     range.end_chapter, titles);
    }

    chapter_cells_t cells;
    try {
        cells = DVDGetTitleCells(vts_ifo.get(), title, range.start_chapter, range.end_chapter);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Memory allocation error 1\n");
        return 1;
    }
    if (!cells.error.empty()) {
        std::fputs(cells.error.c_str(), stderr);
        return 1;
    }
    const int length = static_cast<int>(cells.cell_start_sector.size());
    const progress_run_t progress(DVDCountCellBytes(cells.cell_start_sector.data(),
                                                    cells.cell_end_sector.data(), length, titles,
                                                    title_set_info.get(), titles_info.get()));
    const int result = DVDWriteCells(
        dvd, seams, cells.cell_start_sector.data(), cells.cell_end_sector.data(), length, titles,
        title_set_info.get(), titles_info.get(), targetdir, title_name);
    return result != 0 ? 1 : 0;
}
