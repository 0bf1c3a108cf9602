/*
 * Opens a disc through libdvdread with a silent logger. The disc object is made first because its
 * address is handed to DVDOpen2 as the logger's private pointer, which the callback ignores.
 */
#include "dvd_open.h"

#include <cstdarg>

namespace discs {

namespace {

void drop_line(void *, dvd_logger_level_t, const char *, va_list) {}

const dvd_logger_cb QUIET_LOGGER = {drop_line};

} // namespace

disc_ptr open_disc(const std::string &path) {
    disc_ptr disc = std::make_unique<disc_t>();
    disc->reader.reset(DVDOpen2(disc.get(), &QUIET_LOGGER, path.c_str()));
    if (!disc->reader)
        return nullptr;
    return disc;
}

} // namespace discs
