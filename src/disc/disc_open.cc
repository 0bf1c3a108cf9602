#include "disc/disc_open.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "disc/child_probe.h"

namespace {

// Lines that never change a result: ifo_read.c's checks of reserved fields
// and values (dvdauthor's discs fail some), and the mount-point search that
// every directory tree fails.
bool is_harmless(std::string_view line) {
    return line.starts_with("Zero check failed") || line.starts_with("CHECK_VALUE failed") ||
           line == "Couldn't find device name.";
}

// Writes line unless disc has met it already.
void write_new_line(disc_t &disc, std::string_view line, bool shown) {
    try {
        if (!disc.library_lines.emplace(line).second)
            return;
    } catch (...) {
        // Out of memory: the line may show again rather than be lost.
    }
    if (shown)
        std::fprintf(stderr, "libdvdread: %.*s\n", static_cast<int>(line.size()), line.data());
}

// Puts errno back as it was when it goes out of scope.
struct errno_keeper_t {
    int saved = errno;
    ~errno_keeper_t() { errno = saved; }
};

// libdvdread passes one line without its line end; its own logger prefixes
// "libdvdread: " and adds the end, and so does this one. priv is the disc.
// The library logs between a failed call and its return, so errno stays as
// that call left it, for the line that names the failed read.
__attribute__((format(printf, 3, 0))) void
log_library_line(void *priv, dvd_logger_level_t level, const char *format, va_list args) noexcept {
    const errno_keeper_t keeper;
    disc_t &disc = *static_cast<disc_t *>(priv);
    char buffer[1024];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    try {
        if (length >= static_cast<int>(sizeof buffer)) { // a long path in it
            text.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, again);
            text.resize(static_cast<std::size_t>(length));
        } else {
            text = buffer;
        }
    } catch (...) {
        text.clear(); // out of memory: the shortened line is shown
    }
    va_end(again);
    const std::string_view line = text.empty() ? std::string_view(buffer) : text;

    bool shown = disc.settings.verbose >= 1;
    switch (level) {
    case DVD_LOGGER_LEVEL_ERROR:
        shown = shown || !is_harmless(line);
        break;
    case DVD_LOGGER_LEVEL_WARN:
        if (line.starts_with("Encrypted DVD support unavailable."))
            disc.css_unavailable = true;
        break;
    case DVD_LOGGER_LEVEL_INFO:
    case DVD_LOGGER_LEVEL_DEBUG:
    default:
        break;
    }
    if (!disc.quiet)
        write_new_line(disc, line, shown);
}

const dvd_logger_cb library_logger = {log_library_line};

// The first look-up of a file on the disc: on an image or a drive it reads
// the anchor, the volume descriptors, the file set and every entry of
// VIDEO_TS; later look-ups only search what it read.
bool first_look_up(dvd_reader_t *dvd, int) {
    dvd_stat_t stat;
    return DVDFileStat(dvd, 0, DVD_READ_INFO_FILE, &stat) == 0;
}

} // namespace

namespace {

disc_ptr open_disc_as(const char *device, const disc_settings_t &settings, bool quiet) {
    disc_ptr disc(new (std::nothrow) disc_t);
    if (!disc)
        return disc;
    disc->device = device;
    disc->settings = settings;
    disc->quiet = quiet;
    disc->reader.reset(DVDOpen2(disc.get(), &library_logger, device));
    if (!disc->reader)
        return nullptr;
    if (DVDProbeInChild(disc->reader.get(), 0, first_look_up).verdict == probe_verdict_t::crashed) {
        if (!quiet)
            std::fprintf(stderr, "libdvdread crashed while reading the disc's file system; it "
                                 "counts as unreadable\n");
        return nullptr;
    }
    return disc;
}

} // namespace

disc_ptr open_disc(const char *device, const disc_settings_t &settings) {
    return open_disc_as(device, settings, false);
}

disc_ptr open_disc_quietly(const char *device) { return open_disc_as(device, {}, true); }

void write_library_lines(disc_t &disc, const std::string &lines) {
    constexpr std::string_view PREFIX = "libdvdread: ";
    if (disc.quiet)
        return;
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view whole = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!whole.starts_with(PREFIX)) { // not the logger's: as it came
            std::fprintf(stderr, "%.*s\n", static_cast<int>(whole.size()), whole.data());
            continue;
        }
        write_new_line(disc, whole.substr(PREFIX.size()), true);
    }
}

bool disc_css_library_loaded(const disc_t &disc) { return !disc.css_unavailable; }
