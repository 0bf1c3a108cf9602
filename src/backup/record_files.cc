#include "backup/record_files.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// The name of a target relative to its title directory: the last two
// components of <targetdir>/<title name>/VIDEO_TS/<file>.
std::string relative_name(const char *targetname) {
    const char *end = targetname + std::strlen(targetname);
    // The image, <title name>.iso, lies in the title directory itself.
    if (end - targetname > 4 && std::strcmp(end - 4, ".iso") == 0) {
        const char *slash = std::strrchr(targetname, '/');
        return slash == nullptr ? std::string(targetname) : std::string(slash + 1);
    }
    const char *at = end;
    int slashes = 0;
    while (at > targetname) {
        if (at[-1] == '/' && ++slashes == 2)
            break;
        --at;
    }
    return std::string(at, end);
}

int64_t size_of(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

} // namespace

record_file_t &record_file_entry(run_record_t &record, const char *targetname) {
    for (record_file_t &file : record.files)
        if (file.targetname == targetname)
            return file;
    record_file_t file;
    file.name = relative_name(targetname);
    file.targetname = targetname;
    record.files.push_back(std::move(file));
    return record.files.back();
}

void record_file_ended(run_record_t &record, record_file_t &file, bool complete) {
    file.bytes = size_of(file.targetname.c_str());
    if (!complete)
        file.result = record_result_t::failed;
    record.current = -1;
}
