#include "copy/vob_copy.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>

#include "copy/block_copy.h"
#include "copy/target_file.h"
#include "handles.h"
#include "path.h"
#include "progress.h"

namespace {

// A size of -1 is the inventory's mark for a file of 2 GiB or more; like every
// other negative size it is no whole number of blocks.
bool valid_dvd_size(int32_t size_bytes) {
    return size_bytes >= 0 && size_bytes % DVD_VIDEO_LB_LEN == 0;
}

// What is left for the copier to report; none when the target is complete
// and closed.
enum class vob_failure { none, reported, domain_open, read, write };

// The part both copiers share once the sizes are settled: target, buffer,
// domain, block loop, and the releases in the order domain, buffer, target.

vob_failure copy_vob(dvd_reader_t *dvd, int title_set, dvd_read_domain_t domain, int offset_blocks,
                     int size_blocks, const char *targetname, target_kind kind) {
    file_ptr out = open_target(targetname, kind);
    if (!out) {
        return vob_failure::reported;
    }
    chunk_buffer buffer;
    try {
        buffer.resize(static_cast<std::size_t>(CHUNK_BLOCKS) * DVD_VIDEO_LB_LEN);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Out of memory coping %s\n", targetname);
        return vob_failure::reported;
    }
    dvd_file_ptr dvd_file(DVDOpenFile(dvd, title_set, domain));
    if (!dvd_file) {
        return vob_failure::domain_open;
    }
    progress_begin_file(targetname, static_cast<int64_t>(size_blocks) * DVD_VIDEO_LB_LEN);
    switch (copy_blocks(dvd_file.get(), offset_blocks, size_blocks, buffer, out.get())) {
    case copy_result::read_failed:
        return vob_failure::read;
    case copy_result::write_failed:
        return vob_failure::write;
    case copy_result::done:
        break;
    }
    dvd_file.reset();
    buffer = {};
    if (std::fclose(out.release()) != 0) {
        return vob_failure::write;
    }
    return vob_failure::none;
}

} // namespace

int DVDCopyMenu(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                const char *targetdir, const char *title_name) {
    if (title_set < 0 || title_set > title_set_info->number_of_title_sets) {
        return 1;
    }
    const int32_t size_menu = title_set_info->title_set[title_set].size_menu;
    if (size_menu == 0) {
        return 0;
    }
    if (!valid_dvd_size(size_menu)) {
        std::fprintf(stderr, "The Menu VOB of title set %d doesn't have a valid DVD size\n",
                     title_set);
        return 1;
    }
    const int size_blocks = size_menu / DVD_VIDEO_LB_LEN;
    char targetname[PATH_BYTES];
    const int too_long = title_set == 0 ? compose_path(targetname, "%s/%s/VIDEO_TS/VIDEO_TS.VOB",
                                                       targetdir, title_name)
                                        : compose_path(targetname, "%s/%s/VIDEO_TS/VTS_%02i_0.VOB",
                                                       targetdir, title_name, title_set);
    if (too_long) {
        return 1;
    }
    switch (copy_vob(dvd, title_set, DVD_READ_MENU_VOBS, 0, size_blocks, targetname,
                     target_kind::menu)) {
    case vob_failure::none:
        return 0;
    case vob_failure::reported:
        break;
    case vob_failure::domain_open:
        std::fprintf(stderr, "Faild opending MENU VOB\n");
        break;
    case vob_failure::read:
        std::fprintf(stderr, "Error reading MENU VOB\n");
        break;
    case vob_failure::write:
        std::fprintf(stderr, "Error writing MENU VOB\n");
        break;
    }
    return 1;
}

int DVDCopyTileVobX(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                    int vob, const char *targetdir, const char *title_name) {
    if (title_set < 0 || title_set > title_set_info->number_of_title_sets) {
        std::fprintf(stderr, "Faild num title test\n");
        return 1;
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    // A VOB number outside the size table is refused like one past the count.
    if (files.number_of_vob_files < vob || vob < 1 ||
        vob > static_cast<int>(std::size(files.size_vob))) {
        std::fprintf(stderr, "Faild vob test\n");
        return 1;
    }
    if (files.size_vob[0] == 0) {
        std::fprintf(stderr, "Faild vob 1 size test\n");
        return 0;
    }
    const int32_t size_vob = files.size_vob[vob - 1];
    if (size_vob == 0) {
        std::fprintf(stderr, "Faild vob %d test\n", vob);
        return 0;
    }
    if (!valid_dvd_size(size_vob)) {
        std::fprintf(stderr,
                     "The Title VOB number %d of title set %d doesn't have a valid DVD size\n", vob,
                     title_set);
        return 1;
    }
    const int size_blocks = size_vob / DVD_VIDEO_LB_LEN;
    if (title_set == 0) {
        std::fprintf(stderr,
                     "Don't try to copy a Title VOB from the VMG domain there aren't any\n");
        return 1;
    }
    char targetname[PATH_BYTES];
    if (compose_path(targetname, "%s/%s/VIDEO_TS/VTS_%02i_%i.VOB", targetdir, title_name, title_set,
                     vob)) {
        return 1;
    }
    // At most nine earlier VOBs of under 2^20 blocks each: the sum fits an int.
    int offset_blocks = 0;
    for (int i = 0; i < vob - 1; ++i) {
        if (!valid_dvd_size(files.size_vob[i])) {
            std::fprintf(stderr,
                         "The Title VOB number %d of title set %d doesn't have a valid DVD size\n",
                         i + 1, title_set);
            return 1;
        }
        offset_blocks += files.size_vob[i] / DVD_VIDEO_LB_LEN;
    }
    switch (copy_vob(dvd, title_set, DVD_READ_TITLE_VOBS, offset_blocks, size_blocks, targetname,
                     target_kind::title)) {
    case vob_failure::none:
        return 0;
    case vob_failure::reported:
        break;
    case vob_failure::domain_open:
        std::fprintf(stderr, "Faild opending TITLE VOB\n");
        break;
    case vob_failure::read:
        std::fprintf(stderr, "Error reading TITLE VOB\n");
        break;
    case vob_failure::write:
        std::fprintf(stderr, "Error writing TITLE VOB\n");
        break;
    }
    return 1;
}
