#include "disc/disc_open.h"

#include <cstdarg>
#include <cstdio>

#include "settings.h"

namespace {

// libdvdread passes one line without its line end; its own logger prefixes
// "libdvdread: " and adds the end, and so does this one.
__attribute__((format(printf, 3, 0))) void
log_library_line(void *, dvd_logger_level_t level, const char *format, va_list args) noexcept {
    switch (level) {
    case DVD_LOGGER_LEVEL_ERROR:
        break;
    case DVD_LOGGER_LEVEL_INFO:
    case DVD_LOGGER_LEVEL_WARN:
    case DVD_LOGGER_LEVEL_DEBUG:
    default:
        if (verbose < 1)
            return;
        break;
    }
    std::fputs("libdvdread: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
}

const dvd_logger_cb library_logger = {log_library_line};

} // namespace

dvd_reader_ptr open_disc_reader(const char *device) {
    return dvd_reader_ptr(DVDOpen2(nullptr, &library_logger, device));
}
