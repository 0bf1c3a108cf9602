/*
 * Plans and runs the backup of one title set, the one the titles inventory names as main. The
 * choice is checked against the file inventory before DVDPlanTitleSetFiles adds the steps, and
 * each failure on the way returns a plan that holds just a refusal.
 */
#include "modes/main_feature.h"

#include "copy/runner.h"
#include "handles.h"
#include "inventory/file_set.h"
#include "inventory/inventory_texts.h"
#include "inventory/titles.h"
#include "modes/mirror.h"

plan_t DVDPlanMainFeature(disc_t *dvd) {
    plan_t plan;
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        plan_refuse(plan, MAIN_FEATURE_GUESS_FAILED_TEXT);
        return plan;
    }
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        plan_refuse(plan, "");
        return plan;
    }
    const int main_title_set = titles_info->main_title_set;
    // No choice was made (a disc without title sets): title set 0 would copy
    // the video manager's files instead of a feature.
    if (main_title_set < 1 || !title_set_on_disc(*title_set_info, main_title_set)) {
        plan_refuse(plan, MAIN_FEATURE_GUESS_FAILED_TEXT);
        return plan;
    }
    DVDPlanTitleSetFiles(plan, *title_set_info, main_title_set);
    // Has to follow DVDPlanTitleSetFiles, since from step 0 on it covers the steps added so far.
    // That call's result can be ignored: when it is false, the refusal is already in the plan.
    plan_fail_with(
        plan, 0,
        plan_text("Mirror of main featur file which is title set %d faild\n", main_title_set));
    return plan;
}

int DVDMirrorMainFeature(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                         const char *title_name) {
    return DVDRunPlan(dvd, seams, DVDPlanMainFeature(dvd), targetdir, title_name);
}
