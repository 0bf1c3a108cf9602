#include "rescue/map_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "backup/own_file.h"
#include "file_report.h"
#include "path.h"

void rescue_mark_incomplete(const rescue_session_t &session, run_record_t &record) {
    for (const map_file_t &file : session.map.files) {
        if (map_count(file, range_state::read).bytes == file.size_bytes())
            continue;
        for (record_file_t &written : record.files)
            if (file.name == base_name(written.name.c_str()) &&
                written.result == record_result_t::written)
                written.result = record_result_t::incomplete;
    }
}

stale_map_t::stale_map_t(const char *title_dir) {
    if (try_compose_path(path_, "%s/discvault.map", title_dir) != 0)
        path_[0] = '\0';
}

int stale_map_t::touching(const char *targetname) {
    if (path_[0] == '\0')
        return 0;
    if (!read_) {
        read_ = true;
        switch (load_rescue_map(path_, &map_)) {
        case 0:
            break;
        case 1:
            path_[0] = '\0';
            return 0;
        default:
            path_[0] = '\0';
            return 1;
        }
    }
    const char *name = base_name(targetname);
    const std::size_t listed = map_.files.size();
    std::erase_if(map_.files, [&](const map_file_t &file) { return file.name == name; });
    if (map_.files.size() == listed)
        return 0;
    if (!map_.files.empty())
        return save_rescue_map(map_, path_);
    // The removal lasts once the directory is on the disk.
    int error = ::unlink(path_) != 0 && errno != ENOENT ? errno : 0;
    if (error == 0)
        error = flush_directory_of(path_);
    if (error != 0) {
        say_file("Error removing the map %s\n%s\n", path_, std::strerror(error));
        return 1;
    }
    path_[0] = '\0';
    return 0;
}
