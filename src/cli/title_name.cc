#include "cli/title_name.h"

#include <cstdio>
#include <cstring>

#include "cli/raw_volume.h"

namespace {

constexpr int LABEL_POSITION_BYTES = 32808; // volume identifier of the primary volume descriptor
constexpr int LABEL_BYTES = 32;

// Owns one raw volume handle for the length of a read.
struct raw_volume_t {
    int handle;
    ~raw_volume_t() { os2_close(handle); }
};

} // namespace

int DVDGetTitleName(const char *device, char *title) {
    const raw_volume_t volume{os2_open(device)};
    if (volume.handle == 0) {
        std::fprintf(stderr, "Can't open secified device %s - check your DVD device\n", device);
        return 1;
    }
    if (os2_seek(volume.handle, LABEL_POSITION_BYTES) != LABEL_POSITION_BYTES) {
        std::fprintf(stderr, "Can't seek DVD device %s - check your DVD device\n", device);
        return 1;
    }
    if (os2_read(volume.handle, title, LABEL_BYTES) != LABEL_BYTES) {
        std::fprintf(stderr, "Can't read title from DVD device %s\n", device);
        return 1;
    }
    trim_volume_label(title);
    return 0;
}

void trim_volume_label(char *title) {
    title[LABEL_BYTES] = '\0';
    for (int i = LABEL_BYTES - 1; i >= 0; --i) {
        if (title[i] != ' ') {
            title[i + 1] = '\0';
            return;
        }
    }
}

disc_title_t check_disc_title(const char *title) {
    if (std::strstr(title, "DVD_VIDEO") != nullptr)
        return disc_title_t::generic;
    if (std::strchr(title, '/') != nullptr || std::strchr(title, '\\') != nullptr ||
        std::strcmp(title, ".") == 0 || std::strcmp(title, "..") == 0)
        return disc_title_t::no_directory;
    return disc_title_t::usable;
}

title_name_result_t settle_title_name(const char *provided_title_name, const char *device,
                                      char *title_name) {
    if (provided_title_name != nullptr) {
        if (std::strlen(provided_title_name) > TITLE_NAME_BYTES - 1) {
            std::fprintf(stderr, "The title name specified is longer than 32 charachters, "
                                 "truncating the title name\n");
        }
        std::strncpy(title_name, provided_title_name, TITLE_NAME_BYTES - 1);
        title_name[TITLE_NAME_BYTES - 1] = '\0';
        return title_name_result_t::settled;
    }
    if (DVDGetTitleName(device, title_name) != 0) {
        std::fprintf(stderr, "You must provide a title name when you read your DVD-Video "
                             "structure direct from the HD\n");
        return title_name_result_t::unreadable;
    }
    switch (check_disc_title(title_name)) {
    case disc_title_t::usable:
        return title_name_result_t::settled;
    case disc_title_t::generic:
        std::fprintf(stderr, "The DVD-Video title on the disk is DVD_VIDEO which is to generic "
                             "please provide a title with the -n switch\n");
        return title_name_result_t::refused;
    case disc_title_t::no_directory:
        std::fprintf(stderr, "The DVD-Video title on the disk can't be used as a directory name "
                             "please provide a title with the -n switch\n");
        return title_name_result_t::refused;
    }
    return title_name_result_t::refused;
}
