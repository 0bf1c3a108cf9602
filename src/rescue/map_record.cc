#include "rescue/map_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "file_report.h"
#include "path.h"

void rescue_mark_incomplete(const rescue_session_t &session, run_record_t &record) {
    for (const map_file_t &file : session.map.files) {
        if (map_count(file, range_state::unreadable).ranges == 0)
            continue;
        for (record_file_t &written : record.files)
            if (file.name == base_name(written.name.c_str()) && written.result == record_result_t::written)
                written.result = record_result_t::incomplete;
    }
}

int forget_rewritten_files(const char *title_dir, const run_record_t &record) {
    char path[PATH_BYTES];
    if (try_compose_path(path, "%s/discvault.map", title_dir) != 0)
        return 0;
    rescue_map_t map;
    switch (load_rescue_map(path, &map)) {
    case 0:
        break;
    case 1:
        return 0;
    default:
        return 1;
    }
    const std::size_t listed = map.files.size();
    std::erase_if(map.files, [&](const map_file_t &file) {
        return std::any_of(record.files.begin(), record.files.end(),
                           [&](const record_file_t &f) { return file.name == base_name(f.name.c_str()); });
    });
    if (map.files.size() == listed)
        return 0;
    if (!map.files.empty())
        return save_rescue_map(map, path);
    if (::unlink(path) != 0 && errno != ENOENT) {
        const int saved_errno = errno;
        say_file("Error removing the map %s\n%s\n", path, std::strerror(saved_errno));
        return 1;
    }
    return 0;
}
