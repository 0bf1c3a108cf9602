/*
 * Settles the name of the directory that a backup gets under its target. settle_title_name drives
 * the step: a provided name is only cut to length, while a label read from the disc is cut and
 * then judged by check_disc_title. names_one_directory stands apart and settle_title_name does not
 * call it, so a provided name has to be tested with it separately.
 */
#include "cli/title_name.h"

#include <cstdio>
#include <cstring>

#include "disc_text.h"

disc_title_t check_disc_title(const char *title) {
    // Matches anywhere in the label, so "MY_DVD_VIDEO_2" counts as generic too.
    if (std::strstr(title, "DVD_VIDEO") != nullptr)
        return disc_title_t::generic;
    if (std::strchr(title, '/') != nullptr || std::strchr(title, '\\') != nullptr ||
        std::strcmp(title, ".") == 0 || std::strcmp(title, "..") == 0)
        return disc_title_t::no_directory;
    return disc_title_t::usable;
}

bool names_one_directory(const char *name) {
    // A backslash is allowed here, although check_disc_title turns it down in a label.
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strchr(name, '/') == nullptr;
}

title_name_result_t settle_title_name(const char *provided_title_name, const char *device,
                                      char *title_name) {
    if (provided_title_name != nullptr) {
        // Counts bytes, not characters, so accented letters use up the limit sooner.
        if (std::strlen(provided_title_name) > TITLE_NAME_BYTES - 1) {
            std::fprintf(stderr, "The title name specified is longer than 32 charachters, "
                                 "truncating the title name\n");
        }
        // With 31 ASCII bytes followed by a two-byte character, kept is 31, not 32. The copy
        // brings no terminator, so one is set after it.
        const std::size_t kept =
            utf8_cut(provided_title_name, std::strlen(provided_title_name), TITLE_NAME_BYTES - 1);
        std::memcpy(title_name, provided_title_name, kept);
        title_name[kept] = '\0';
        return title_name_result_t::settled;
    }
    if (DVDGetTitleName(device, title_name) != 0) {
        std::fprintf(stderr, "You must provide a title name when you read your DVD-Video "
                             "structure direct from the HD\n");
        std::fprintf(stderr, "give a title name with -n NAME; the backup then goes into "
                             "<directory>/NAME/VIDEO_TS\n");
        return title_name_result_t::unreadable;
    }
    // A label that fills its 32 bytes may end inside a character that the
    // authoring tool cut.
    title_name[utf8_cut(title_name, std::strlen(title_name), TITLE_NAME_BYTES - 1)] = '\0';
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
    // Reached only by a value outside the three enumerators, which is refused.
    return title_name_result_t::refused;
}
