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

std::string disc_file_name(int title_set, dvd_read_domain_t domain, int part) {
    const char *ending = "IFO";
    switch (domain) {
    case DVD_READ_INFO_FILE:
        break;
    case DVD_READ_INFO_BACKUP_FILE:
        ending = "BUP";
        break;
    case DVD_READ_MENU_VOBS:
    case DVD_READ_TITLE_VOBS:
        ending = "VOB";
        break;
    }
    char name[32];
    if (title_set == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.%s", ending);
    else
        std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", title_set, part, ending);
    return name;
}

disc_file_place_t DVDLocateDomainByte(disc_t *dvd, int title_set, dvd_read_domain_t domain,
                                      int64_t offset_bytes) {
    int part = 0;
    dvd_stat_t stat;
    if (domain == DVD_READ_TITLE_VOBS) {
        part = 1;
        if (DVDFileStat(dvd->reader.get(), title_set, domain, &stat) == 0)
            for (int k = 0; k + 1 < stat.nr_parts && offset_bytes >= stat.parts_size[k]; ++k) {
                offset_bytes -= stat.parts_size[k];
                ++part;
            }
    }
    const std::string name = disc_file_name(title_set, domain, part);
    disc_file_place_t place{
        find_disc_tree_file(disc_tree_directories(dvd->device.c_str()), name.c_str()),
        offset_bytes};
    if (place.path.empty())
        place.path = dvd->device + "/VIDEO_TS/" + name;
    return place;
}

disc_file_t DVDFindTitleVob(disc_t *dvd, int title_set, int vob, int64_t *size_bytes) {
    if (dvd == nullptr || dvd->device.empty())
        return disc_file_t::unknown;
    const std::string name = disc_file_name(title_set, DVD_READ_TITLE_VOBS, vob);
    const std::vector<std::string> dirs = disc_tree_directories(dvd->device.c_str());
    if (!dirs.empty()) {
        const std::string path = find_disc_tree_file(dirs, name.c_str());
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0)
            return disc_file_t::absent;
        *size_bytes = st.st_size;
        return disc_file_t::found;
    }
    const std::string udf_name = "/VIDEO_TS/" + name;
    uint32_t size = 0;
    // An empty file has no extent: the look-up answers 0 for it, as for a missing one.
    if (UDFFindFile(dvd->reader.get(), udf_name.c_str(), &size) == 0)
        return disc_file_t::absent;
    *size_bytes = size;
    return disc_file_t::found;
}
