#include "copy/vob_copy.h"

#include <cstdint>
#include <cstdio>

#include "copy/engine.h"

namespace {

copy_job_t vob_job(int title_set, int vob, dvd_read_domain_t domain, int first_block, int blocks,
                   const char *targetdir, const char *title_name) {
    copy_job_t job = vob_run_job(title_set, vob, domain, first_block, blocks,
                                 target_open_t::replace, targetdir, title_name);
    job.target_bytes = static_cast<int64_t>(blocks) * DVD_VIDEO_LB_LEN;
    return job;
}

void say_bad_title_vob(int vob, int title_set) {
    std::fprintf(stderr, "The Title VOB number %d of title set %d doesn't have a valid DVD size\n",
                 vob, title_set);
}

int copy_job(disc_t *dvd, const copy_seams_t &seams, const copy_job_t &job) {
    chunk_buffer buffer;
    return DVDCopyTarget(dvd, seams, job, buffer);
}

} // namespace

vob_description_t DVDDescribeMenu(const title_set_info_t *title_set_info, int title_set,
                                  const char *targetdir, const char *title_name) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return {vob_plan_t::no_title_set, 0, {}};
    }
    const int32_t size_menu = title_set_info->title_set[title_set].size_menu;
    if (size_menu == 0) {
        return {vob_plan_t::empty, 0, {}};
    }
    if (!whole_blocks(size_menu)) {
        return {vob_plan_t::bad_size, 0, {}};
    }
    return {vob_plan_t::copy, 0,
            vob_job(title_set, 0, DVD_READ_MENU_VOBS, 0, size_menu / DVD_VIDEO_LB_LEN, targetdir,
                    title_name)};
}

vob_description_t DVDDescribeTitleVob(const title_set_info_t *title_set_info, int title_set,
                                      int vob, const char *targetdir, const char *title_name) {
    if (!title_set_on_disc(*title_set_info, title_set)) {
        return {vob_plan_t::no_title_set, 0, {}};
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    // A VOB number outside the size table is refused like one past the count.
    if (files.number_of_vob_files < vob || vob < 1 || vob > TITLE_VOB_SLOTS) {
        return {vob_plan_t::no_such_vob, 0, {}};
    }
    if (files.size_vob[0] == 0) {
        return {vob_plan_t::first_vob_empty, 0, {}};
    }
    const int32_t size_vob = files.size_vob[vob - 1];
    if (size_vob == 0) {
        return {vob_plan_t::empty, 0, {}};
    }
    if (!whole_blocks(size_vob)) {
        return {vob_plan_t::bad_size, vob, {}};
    }
    if (title_set == 0) {
        return {vob_plan_t::video_manager, 0, {}};
    }
    // At most nine earlier VOBs of under 2^20 blocks each: the sum fits an int.
    int offset_blocks = 0;
    for (int i = 0; i < vob - 1; ++i) {
        if (!whole_blocks(files.size_vob[i])) {
            return {vob_plan_t::bad_size, i + 1, {}};
        }
        offset_blocks += files.size_vob[i] / DVD_VIDEO_LB_LEN;
    }
    return {vob_plan_t::copy, 0,
            vob_job(title_set, vob, DVD_READ_TITLE_VOBS, offset_blocks, size_vob / DVD_VIDEO_LB_LEN,
                    targetdir, title_name)};
}

int DVDCopyMenu(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                int title_set, const char *targetdir, const char *title_name) {
    const vob_description_t menu =
        DVDDescribeMenu(title_set_info, title_set, targetdir, title_name);
    switch (menu.plan) {
    case vob_plan_t::copy:
        return copy_job(dvd, seams, menu.job);
    case vob_plan_t::empty:
        return 0;
    case vob_plan_t::bad_size:
        std::fprintf(stderr, "The Menu VOB of title set %d doesn't have a valid DVD size\n",
                     title_set);
        return 1;
    case vob_plan_t::no_title_set:
    case vob_plan_t::no_such_vob:
    case vob_plan_t::first_vob_empty:
    case vob_plan_t::video_manager:
        break;
    }
    return 1;
}

int DVDCopyTileVobX(disc_t *dvd, const copy_seams_t &seams, const title_set_info_t *title_set_info,
                    int title_set, int vob, const char *targetdir, const char *title_name) {
    const vob_description_t title_vob =
        DVDDescribeTitleVob(title_set_info, title_set, vob, targetdir, title_name);
    switch (title_vob.plan) {
    case vob_plan_t::copy:
        return copy_job(dvd, seams, title_vob.job);
    case vob_plan_t::no_title_set:
        std::fprintf(stderr, "Faild num title test\n");
        return 1;
    case vob_plan_t::no_such_vob:
        std::fprintf(stderr, "Faild vob test\n");
        return 1;
    case vob_plan_t::first_vob_empty:
        std::fprintf(stderr, "Faild vob 1 size test\n");
        return 0;
    case vob_plan_t::empty:
        std::fprintf(stderr, "Faild vob %d test\n", vob);
        return 0;
    case vob_plan_t::bad_size:
        say_bad_title_vob(title_vob.bad_vob, title_set);
        return 1;
    case vob_plan_t::video_manager:
        std::fprintf(stderr,
                     "Don't try to copy a Title VOB from the VMG domain there aren't any\n");
        return 1;
    }
    return 1;
}
