#include "disc/disc_open.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "disc/child_probe.h"
#include "disc/disc_files.h"
#include "settings.h"

namespace {

// What the library has said during this run.
struct library_lines_t {
    std::set<std::string> seen; // every line met, shown or not
    bool css_unavailable = false;
};

library_lines_t library_lines;

// Lines that never change a result: ifo_read.c's checks of reserved fields
// and values (dvdauthor's discs fail some), and the mount-point search that
// every directory tree fails.
bool is_harmless(std::string_view line) {
    return line.starts_with("Zero check failed") || line.starts_with("CHECK_VALUE failed") ||
           line == "Couldn't find device name.";
}

// libdvdread passes one line without its line end; its own logger prefixes
// "libdvdread: " and adds the end, and so does this one.
__attribute__((format(printf, 3, 0))) void
log_library_line(void *, dvd_logger_level_t level, const char *format, va_list args) noexcept {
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

    bool shown = verbose >= 1;
    switch (level) {
    case DVD_LOGGER_LEVEL_ERROR:
        shown = shown || !is_harmless(line);
        break;
    case DVD_LOGGER_LEVEL_WARN:
        if (line.starts_with("Encrypted DVD support unavailable."))
            library_lines.css_unavailable = true;
        break;
    case DVD_LOGGER_LEVEL_INFO:
    case DVD_LOGGER_LEVEL_DEBUG:
    default:
        break;
    }
    try {
        if (!library_lines.seen.emplace(line).second)
            return;
    } catch (...) {
        // Out of memory: the line may show again rather than be lost.
    }
    if (shown)
        std::fprintf(stderr, "libdvdread: %.*s\n", static_cast<int>(line.size()), line.data());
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

dvd_reader_ptr open_disc_reader(const char *device) {
    dvd_reader_ptr dvd(DVDOpen2(nullptr, &library_logger, device));
    if (!dvd)
        return dvd;
    if (DVDProbeInChild(dvd.get(), 0, first_look_up).verdict == probe_verdict_t::crashed) {
        std::fprintf(stderr, "libdvdread crashed while reading the disc's file system; it "
                             "counts as unreadable\n");
        return nullptr;
    }
    remember_disc_device(dvd.get(), device);
    return dvd;
}

void write_library_lines(const std::string &lines) {
    constexpr std::string_view PREFIX = "libdvdread: ";
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view whole = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!whole.starts_with(PREFIX)) { // not the logger's: as it came
            std::fprintf(stderr, "%.*s\n", static_cast<int>(whole.size()), whole.data());
            continue;
        }
        const std::string_view line = whole.substr(PREFIX.size());
        try {
            if (!library_lines.seen.emplace(line).second)
                continue;
        } catch (...) {
            // Out of memory: the line may show again rather than be lost.
        }
        std::fprintf(stderr, "libdvdread: %.*s\n", static_cast<int>(line.size()), line.data());
    }
}

bool disc_css_library_loaded() { return !library_lines.css_unavailable; }
