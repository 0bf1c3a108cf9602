#include "modes/mirror.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/engine.h"
#include "copy/ifo_copy.h"
#include "copy/vob_copy.h"
#include "disc_text.h"
#include "handles.h"
#include "inventory/limits.h"
#include "progress.h"
#include "settings.h"

namespace {

// The title VOBs DVDMirrorTitleX hands to DVDCopyTileVobX: 1 to this, the
// VOBs before a gap.
int title_vobs_tried(const title_set_t &files) {
    return files.missing_vob != 0 ? std::min(files.number_of_vob_files, files.missing_vob - 1)
                                  : files.number_of_vob_files;
}

// Removes name of an earlier backup when it is there; names it at -v 1.
// Returns 1 after the sink's lines when it can't be removed.
int remove_stale_file(const copy_seams_t &seams, const video_ts_file_t &file, const char *targetdir,
                      const char *title_name) {
    char targetname[PATH_BYTES];
    struct stat fileinfo;
    if (try_compose_target_path(targetname, targetdir, title_name, file) != 0 ||
        lstat(targetname, &fileinfo) != 0) {
        return 0;
    }
    copy_job_t job{};
    job.targetdir = targetdir;
    job.title_name = title_name;
    job.file = file;
    if (DVDRemoveStaleTarget(seams, job)) {
        return 1;
    }
    if (verbose >= 1 && lstat(targetname, &fileinfo) != 0) {
        std::fprintf(stderr, "Removed %s, which the DVD doesn't have\n",
                     shown_text(STDERR_FILENO, targetname).c_str());
    }
    return 0;
}

// Before a title set is written: the files of its names that an earlier
// backup left and the disc doesn't have, so that the backup holds the
// disc's files and no others. The IFO and BUP are always on the disc (the
// inventory needs both); a title VOB after a gap may be too, so with a gap
// no title VOB name is touched.
int remove_stale_files(const copy_seams_t &seams, const title_set_info_t *title_set_info,
                       int title_set, const char *targetdir, const char *title_name) {
    const title_set_t &files = title_set_info->title_set[title_set];
    if (files.size_menu == 0 &&
        remove_stale_file(seams, {video_ts_kind_t::vob, title_set, 0}, targetdir, title_name)) {
        return 1;
    }
    if (title_set == 0 || files.missing_vob != 0) {
        return 0;
    }
    for (int vob = files.number_of_vob_files + 1; vob <= MAX_TARGET_VOBS; ++vob) {
        if (remove_stale_file(seams, {video_ts_kind_t::vob, title_set, vob}, targetdir,
                              title_name)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

int DVDMirrorVMG(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                 const char *targetdir, const char *title_name) {
    if (remove_stale_files(seams, title_set_info, 0, targetdir, title_name)) {
        return 1;
    }
    if (DVDCopyIfoBup(dvd, seams, title_set_info, 0, targetdir, title_name)) {
        return 1;
    }
    return DVDCopyMenu(dvd, seams, title_set_info, 0, targetdir, title_name) ? 1 : 0;
}

int DVDMirrorTitleX(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                    int title_set, const char *targetdir, const char *title_name) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return 1;
    }
    if (remove_stale_files(seams, title_set_info, title_set, targetdir, title_name)) {
        return 1;
    }
    if (DVDCopyIfoBup(dvd, seams, title_set_info, title_set, targetdir, title_name)) {
        return 1;
    }
    if (DVDCopyMenu(dvd, seams, title_set_info, title_set, targetdir, title_name)) {
        return 1;
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    for (int vob = 1; vob <= title_vobs_tried(files); ++vob) {
        if (DVDCopyTileVobX(dvd, seams, title_set_info, title_set, vob, targetdir, title_name)) {
            return 1;
        }
    }
    // What was copied before the gap stays; a title set with a hole is no
    // backup, whatever the VOBs after it hold.
    if (files.missing_vob != 0) {
        std::fprintf(stderr,
                     "Title VOB VTS_%02d_%d.VOB is missing or empty on the DVD, so title set %d "
                     "can't be copied whole\n",
                     title_set, files.missing_vob, title_set);
        return 1;
    }
    return 0;
}

int64_t DVDCountTitleSetBytes(const title_set_info_t *title_set_info, int title_set) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return 0;
    }
    int64_t bytes = 0;
    for (const video_ts_kind_t which : {video_ts_kind_t::ifo, video_ts_kind_t::bup}) {
        copy_job_t job{};
        if (DVDDescribeInfoFile(title_set_info, title_set, which, "", "", job) ==
            info_plan_t::copy) {
            bytes += job_bytes(job);
        }
    }
    const vob_description_t menu = DVDDescribeMenu(title_set_info, title_set, "", "");
    if (menu.plan == vob_plan_t::copy) {
        bytes += job_bytes(menu.job);
    }
    if (title_set == 0) {
        return bytes;
    }
    for (int vob = 1; vob <= title_vobs_tried(title_set_info->title_set[title_set]); ++vob) {
        const vob_description_t title_vob =
            DVDDescribeTitleVob(title_set_info, title_set, vob, "", "");
        if (title_vob.plan == vob_plan_t::copy) {
            bytes += job_bytes(title_vob.job);
        }
    }
    return bytes;
}

int DVDMirror(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
              const char *title_name) {
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        return 1;
    }
    int64_t run_bytes = 0;
    for (int i = 0; i <= title_set_info->number_of_title_sets; ++i) {
        run_bytes += DVDCountTitleSetBytes(title_set_info.get(), i);
    }
    const progress_run_t progress(run_bytes);
    if (DVDMirrorVMG(dvd, seams, title_set_info.get(), targetdir, title_name)) {
        std::fprintf(stderr, "Mirror of VMG faild\n");
        return 1;
    }
    for (int i = 0; i < title_set_info->number_of_title_sets; ++i) {
        if (DVDMirrorTitleX(dvd, seams, title_set_info.get(), i + 1, targetdir, title_name)) {
            std::fprintf(stderr, "Mirror of Title set %d faild\n", i + 1);
            return 1;
        }
    }
    return 0;
}

int DVDMirrorTitleSet(disc_t *dvd, const copy_seams_t &seams, const char *targetdir,
                      const char *title_name, int title_set) {
    title_set_info_ptr title_set_info(DVDGetFileSet(dvd));
    if (!title_set_info) {
        return 1;
    }
    if (!title_set_on_disc(*title_set_info, title_set)) {
        std::fprintf(stderr,
                     "Can't copy title_set %d there is only %d title_sets present on this DVD\n",
                     title_set, title_set_info->number_of_title_sets);
        return 1;
    }
    const progress_run_t progress(DVDCountTitleSetBytes(title_set_info.get(), title_set));
    if (title_set == 0) {
        if (DVDMirrorVMG(dvd, seams, title_set_info.get(), targetdir, title_name)) {
            std::fprintf(stderr, "Mirror of Title set 0 (VMG) faild\n");
            return 1;
        }
        return 0;
    }
    if (DVDMirrorTitleX(dvd, seams, title_set_info.get(), title_set, targetdir, title_name)) {
        std::fprintf(stderr, "Mirror of Title set %d faild\n", title_set);
        return 1;
    }
    return 0;
}
