#include "cli/disc_overlap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disc/disc_files.h"
#include "file_report.h"
#include "path.h"

namespace {

struct file_id_t {
    dev_t device;
    ino_t inode;
    bool operator==(const file_id_t &) const = default;
};

struct dir_closer {
    void operator()(DIR *dir) const { closedir(dir); }
};

// The names any backup mode writes or removes in VIDEO_TS.
bool dvd_video_name(const char *name) {
    const char *ext = std::strrchr(name, '.');
    if (ext == nullptr || (std::strcmp(ext, ".IFO") != 0 && std::strcmp(ext, ".BUP") != 0 &&
                           std::strcmp(ext, ".VOB") != 0))
        return false;
    const std::string stem(name, static_cast<std::size_t>(ext - name));
    if (stem == "VIDEO_TS")
        return true;
    if (stem.size() < 8 || stem.size() > 9 || stem.compare(0, 4, "VTS_") != 0 || stem[6] != '_')
        return false;
    for (std::size_t i = 4; i < stem.size(); ++i)
        if (i != 6 && !std::isdigit(static_cast<unsigned char>(stem[i])))
            return false;
    return true;
}

// The disc's own files and directories: the image or drive itself, or each
// directory libdvdread reads a tree from and every file in it.
std::vector<file_id_t> disc_files(const char *device) {
    std::vector<file_id_t> ids;
    struct stat st;
    const std::vector<std::string> dirs = disc_tree_directories(device);
    if (dirs.empty()) {
        if (stat(device, &st) == 0)
            ids.push_back({st.st_dev, st.st_ino});
        return ids;
    }
    for (const std::string &dir : dirs) {
        if (stat(dir.c_str(), &st) == 0)
            ids.push_back({st.st_dev, st.st_ino});
        const std::unique_ptr<DIR, dir_closer> listing(opendir(dir.c_str()));
        if (!listing)
            continue;
        while (const dirent *entry = readdir(listing.get()))
            if (stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ids.push_back({st.st_dev, st.st_ino});
    }
    return ids;
}

bool is_disc_file(const std::vector<file_id_t> &ids, const struct stat &st) {
    for (const file_id_t &id : ids)
        if (id == file_id_t{st.st_dev, st.st_ino})
            return true;
    return false;
}

int refuse(const std::string &path) {
    say_file("The backup would overwrite the disc's own %s\n", path.c_str());
    return 1;
}

} // namespace

int refuse_backup_into_disc(const char *device, const char *targetdir, const char *title_name) {
    char video_ts[PATH_BYTES];
    if (compose_path(video_ts, "%s/%s/VIDEO_TS", targetdir, title_name))
        return 1;
    struct stat st;
    // Nothing there yet, or no directory: no file of the disc is in the way.
    if (stat(video_ts, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    const std::vector<file_id_t> ids = disc_files(device);
    if (is_disc_file(ids, st))
        return refuse(video_ts);
    const std::unique_ptr<DIR, dir_closer> listing(opendir(video_ts));
    if (!listing)
        return 0;
    while (const dirent *entry = readdir(listing.get())) {
        if (!dvd_video_name(entry->d_name))
            continue;
        const std::string path = std::string(video_ts) + "/" + entry->d_name;
        // stat follows a symbolic link, as the copy's fopen would.
        if (stat(path.c_str(), &st) == 0 && is_disc_file(ids, st))
            return refuse(path);
    }
    return 0;
}
