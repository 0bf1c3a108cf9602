#include "disc/disc_files.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include <dvdread/dvd_udf.h>

namespace {

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct dir_closer {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

std::vector<std::string> disc_tree_directories(const char *device) {
    std::vector<std::string> dirs;
    if (!is_directory(device))
        return dirs;
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(device, nullptr),
                                                               &std::free);
    std::string root = resolved ? resolved.get() : device;
    if (root.size() > 1 && root.back() == '/')
        root.pop_back();
    constexpr std::size_t SUFFIX_BYTES = 9; // "/VIDEO_TS"
    if (root.size() > SUFFIX_BYTES &&
        strcasecmp(root.c_str() + root.size() - SUFFIX_BYTES, "/video_ts") == 0)
        root.resize(root.size() - SUFFIX_BYTES);
    for (const std::string &dir : {root, root + "/VIDEO_TS", root + "/video_ts"})
        if (is_directory(dir))
            dirs.push_back(dir);
    return dirs;
}

std::string find_disc_tree_file(const std::vector<std::string> &dirs, const char *name) {
    for (const std::string &dir : dirs) {
        const std::unique_ptr<DIR, dir_closer> listing(opendir(dir.c_str()));
        if (!listing)
            continue;
        while (const dirent *entry = readdir(listing.get()))
            if (strcasecmp(entry->d_name, name) == 0)
                return dir + "/" + entry->d_name;
    }
    return "";
}

disc_file_t DVDFindTitleVob(disc_t *dvd, int title_set, int vob, int64_t *size_bytes) {
    if (dvd == nullptr || dvd->device.empty())
        return disc_file_t::unknown;
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", title_set, vob);
    const std::vector<std::string> dirs = disc_tree_directories(dvd->device.c_str());
    if (!dirs.empty()) {
        const std::string path = find_disc_tree_file(dirs, name);
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0)
            return disc_file_t::absent;
        *size_bytes = st.st_size;
        return disc_file_t::found;
    }
    char udf_name[48];
    std::snprintf(udf_name, sizeof udf_name, "/VIDEO_TS/%s", name);
    uint32_t size = 0;
    // An empty file has no extent: the look-up answers 0 for it, as for a missing one.
    if (UDFFindFile(dvd->reader.get(), udf_name, &size) == 0)
        return disc_file_t::absent;
    *size_bytes = size;
    return disc_file_t::found;
}
