#include "dvd_open.h"

#include <cstdarg>

namespace discs {

namespace {

void drop_line(void *, dvd_logger_level_t, const char *, va_list) {}

const dvd_logger_cb QUIET_LOGGER = {drop_line};

} // namespace

dvd_reader_ptr open_disc(const std::string &path) {
    return dvd_reader_ptr(DVDOpen2(nullptr, &QUIET_LOGGER, path.c_str()));
}

} // namespace discs
