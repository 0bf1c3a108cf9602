/*
 * Turns a title, or a range of its chapters, into a plan that copies the cells behind it.
 * DVDPlanTitles is the range from chapter 1 to the last, so both modes go through DVDPlanChapters,
 * which settles the title, opens its title set's IFO, cuts the range to fit and looks up the
 * cells' sectors. Title 0 stands for the main feature, and DVDChapterTitle finds it with the same
 * helper, so a caller can learn the number without making a plan.
 */
#include "modes/titles.h"

#include <cstdio>
#include <new>

#include <dvdread/ifo_read.h>

#include "copy/cell_writer.h"
#include "copy/runner.h"
#include "disc/ifo_open.h"
#include "handles.h"
#include "inventory/chapter_cells.h"
#include "inventory/file_set.h"
#include "inventory/titles.h"

namespace {

// The title of the main title set with the most chapters, the earliest of
// equals; 0 when no title of that set has a chapter.
int main_feature_title(const titles_info_t &titles_info) {
    // Both start at 0, so a title without chapters is never picked, and the strict comparison
    // keeps the first of equals. Chapter counts 5, 12, 12 within the main title set give title 2.
    int titles = 0;
    int chapters = 0;
    for (int i = 0; i < titles_info.number_of_titles; ++i) {
        const titles_t &title = titles_info.titles[i];
        if (title.title_set == titles_info.main_title_set && title.chapters > chapters) {
            // Titles count from 1, the array from 0.
            titles = i + 1;
            chapters = title.chapters;
        }
    }
    return titles;
}

} // namespace

int DVDChapterTitle(disc_t *dvd, int titles) {
    if (titles != 0)
        return titles;
    // The plan has said why a video manager it can't open failed it; the
    // title is 0 then, and nothing more is said.
    const ifo_ptr vmg(DVDOpenIfo(dvd, 0));
    // The IFO serves only as a check here; the chapter counts come from DVDGetInfo.
    if (!vmg || !vmg->vmgi_mat)
        return 0;
    const titles_info_ptr titles_info(DVDGetInfo(dvd));
    return titles_info ? main_feature_title(*titles_info) : 0;
}

plan_t DVDPlanTitles(disc_t *dvd, int titles) {
    plan_t plan;
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        plan_refuse(plan, "Faild to obtain titles information\n");
        return plan;
    }
    // Has to pass before titles - 1 is used as an index below.
    if (!title_on_disc(*titles_info, titles)) {
        plan_refuse(plan, "");
        return plan;
    }
    const int chapters = titles_info->titles[titles - 1].chapters;
    // A title with no chapters gives the range 1 to 0, which DVDPlanChapters refuses by its own
    // chapter check before it looks at the range.
    return DVDPlanChapters(dvd, 1, chapters, titles);
}

plan_t DVDPlanChapters(disc_t *dvd, int start_chapter, int end_chapter, int titles) {
    plan_t plan;
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        plan_refuse(plan, "Faild to obtain titles information\n");
        return plan;
    }
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        plan_refuse(plan, "");
        return plan;
    }
    if (titles == 0) {
        // Said now, ahead of what opening the IFO may say.
        std::fprintf(stderr, "No title specified for chapter extraction, will try to figure out "
                             "main feature title\n");
        titles = main_feature_title(*titles_info);
        if (titles == 0) {
            plan_refuse(plan, plan_text("No title of the main title set %d has chapters\n",
                                        titles_info->main_title_set));
            return plan;
        }
    } else if (!title_on_disc(*titles_info, titles)) {
        plan_refuse(plan, "");
        return plan;
    }
    // The index is in range on both paths: a picked title comes from the array itself, a given one
    // has passed title_on_disc.
    const titles_t &title = titles_info->titles[titles - 1];
    // Only a title given by number can fail this, as a picked one has at least one chapter. The
    // range below needs a chapter to be cut to.
    if (title.chapters < 1) {
        plan_refuse(plan, plan_text("Title %d has no chapters\n", titles));
        return plan;
    }

    // Cells are looked up in the IFO of the title's own title set, not in the video manager's.
    ifo_ptr vts_ifo(DVDOpenIfo(dvd, title.title_set));
    if (!vts_ifo) {
        plan_refuse(plan, plan_text("Coundn't open tile_set %d IFO file\n", title.title_set));
        return plan;
    }
    const chapter_range_t range = clamp_chapter_range(title.chapters, start_chapter, end_chapter);
    if (range.end_cut) {
        plan_say(plan, plan_text("Turncated the end_chapter only %d chapters in %d title\n",
                                 title.chapters, titles));
    }
    if (range.start_cut) {
        plan_say(plan, plan_text("Turncated the end_chapter only %d chapters in %d title\n",
                                 range.end_chapter, titles));
    }

    chapter_cells_t cells;
    // Running out of memory for the cell lists becomes a refusal like the other failures, so the
    // caller still gets a plan.
    try {
        cells = DVDGetTitleCells(vts_ifo.get(), title, range.start_chapter, range.end_chapter);
    } catch (const std::bad_alloc &) {
        plan_refuse(plan, "Memory allocation error 1\n");
        return plan;
    }
    if (!cells.error.empty()) {
        plan_refuse(plan, cells.error);
        return plan;
    }
    // The two lists run in parallel: entry i of each gives the first and last sector of one cell,
    // so one length serves both.
    const int length = static_cast<int>(cells.cell_start_sector.size());
    // The lists and both inventories are locals that end with this function, while the plan is
    // returned, so no step may keep a pointer into them.
    DVDPlanCells(plan, cells.cell_start_sector.data(), cells.cell_end_sector.data(), length, titles,
                 title_set_info.get(), titles_info.get());
    return plan;
}

int DVDMirrorTitles(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                    const char *title_name, int titles) {
    // The plan is complete before DVDRunPlan starts, so whatever planning prints comes ahead of
    // the copy.
    return DVDRunPlan(dvd, seams, DVDPlanTitles(dvd, titles), targetdir, title_name);
}

int DVDMirrorChapters(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int start_chapter, int end_chapter, int titles) {
    return DVDRunPlan(dvd, seams, DVDPlanChapters(dvd, start_chapter, end_chapter, titles),
                      targetdir, title_name);
}
