#include "copy/ifo_copy.h"

#include <cstdio>
#include <new>
#include <vector>

#include "copy/target_file.h"
#include "handles.h"
#include "path.h"
#include "progress.h"

namespace {

enum class info_file { ifo, bup };

// A size of -1 is the inventory's mark for a file of 2 GiB or more; like every
// other negative size it is no whole number of blocks.
bool valid_dvd_size(int32_t size_bytes) {
    return size_bytes >= 0 && size_bytes % DVD_VIDEO_LB_LEN == 0;
}

void say_invalid_size(info_file which, int title_set) {
    if (which == info_file::ifo) {
        std::fprintf(stderr, "The IFO of title set %d doesn't have a valid DVD size\n", title_set);
    } else {
        std::fprintf(stderr, "The BUP of title set %d doesn't have a valid DVD size\n", title_set);
    }
}

void say_open_failed(info_file which, int title_set) {
    if (which == info_file::ifo) {
        std::fprintf(stderr, "Faild opending IFO for tile set %d\n", title_set);
    } else {
        std::fprintf(stderr, "Faild opending BUP for title set %d\n", title_set);
    }
}

void say_read_failed(info_file which, int title_set) {
    if (which == info_file::ifo) {
        std::fprintf(stderr, "Error reading IFO for title set %d\n", title_set);
    } else {
        std::fprintf(stderr, "Error reading BUP for title set %d\n", title_set);
    }
}

int compose_target(char (&targetname)[PATH_BYTES], info_file which, int title_set,
                   const char *targetdir, const char *title_name) {
    if (title_set == 0) {
        return which == info_file::ifo
                   ? compose_path(targetname, "%s/%s/VIDEO_TS/VIDEO_TS.IFO", targetdir, title_name)
                   : compose_path(targetname, "%s/%s/VIDEO_TS/VIDEO_TS.BUP", targetdir, title_name);
    }
    return which == info_file::ifo ? compose_path(targetname, "%s/%s/VIDEO_TS/VTS_%02i_0.IFO",
                                                  targetdir, title_name, title_set)
                                   : compose_path(targetname, "%s/%s/VIDEO_TS/VTS_%02i_0.BUP",
                                                  targetdir, title_name, title_set);
}

// One IFO or BUP, read whole with one call and written with one call.
int copy_info_file(dvd_reader_t *dvd, info_file which, int title_set, int32_t size_bytes,
                   const char *targetdir, const char *title_name) {
    if (!valid_dvd_size(size_bytes)) {
        say_invalid_size(which, title_set);
        return 1;
    }
    char targetname[PATH_BYTES];
    if (compose_target(targetname, which, title_set, targetdir, title_name)) {
        return 1;
    }
    file_ptr out =
        open_target(targetname, which == info_file::ifo ? target_kind::ifo : target_kind::bup);
    if (!out) {
        return 1;
    }
    const auto size = static_cast<std::size_t>(size_bytes);
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Out of memory coping %s\n", targetname);
        return 1;
    }
    dvd_file_ptr dvd_file(DVDOpenFile(
        dvd, title_set, which == info_file::ifo ? DVD_READ_INFO_FILE : DVD_READ_INFO_BACKUP_FILE));
    if (!dvd_file) {
        say_open_failed(which, title_set);
        return 1;
    }
    progress_begin_file(targetname, size_bytes);
    if (DVDReadBytes(dvd_file.get(), buffer.data(), size) != static_cast<ssize_t>(size)) {
        say_read_failed(which, title_set);
        return 1;
    }
    dvd_file.reset();
    if (std::fwrite(buffer.data(), size, 1, out.get()) != 1) {
        std::fprintf(stderr, "Error writing %s\n", targetname);
        return 1;
    }
    progress_advance(size_bytes);
    buffer = {};
    if (std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "Error writing %s\n", targetname);
        return 1;
    }
    return 0;
}

} // namespace

int DVDCopyIfoBup(dvd_reader_t *dvd, const title_set_info_t *title_set_info, int title_set,
                  const char *targetdir, const char *title_name) {
    if (title_set < 0 || title_set > title_set_info->number_of_title_sets) {
        return 1;
    }
    const title_set_t &files = title_set_info->title_set[title_set];
    if (files.size_ifo == 0) {
        return 0;
    }
    if (copy_info_file(dvd, info_file::ifo, title_set, files.size_ifo, targetdir, title_name)) {
        return 1;
    }
    if (files.size_bup == 0) {
        return 0;
    }
    return copy_info_file(dvd, info_file::bup, title_set, files.size_bup, targetdir, title_name);
}
