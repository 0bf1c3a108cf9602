#include "file_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "disc_text.h"

namespace {

// lead, then format with the shown path for its first conversion (the text
// before it holds no conversion but "%%") and the rest of args for the
// others, in one write, as fprintf's is on the unbuffered stream.
void write_file_line(std::string line, const char *format, va_list args) {
    const char *path = va_arg(args, const char *);
    const char *at = format;
    for (; *at != '\0' && !(at[0] == '%' && at[1] != '%'); ++at) {
        line += at[0];
        if (at[0] == '%')
            ++at;
    }
    if (*at != '\0') {
        line += shown_text(STDERR_FILENO, path);
        // The rest of a format that say_file's callers gave as a literal, which
        // the compiler checked against all of their arguments.
        const char *rest_format = at + 2; // past the path's "%s"
        va_list again;
        va_copy(again, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int rest = std::vsnprintf(nullptr, 0, rest_format, args);
        if (rest > 0) {
            const std::size_t from = line.size();
            line.resize(from + static_cast<std::size_t>(rest) + 1);
            std::vsnprintf(line.data() + from, static_cast<std::size_t>(rest) + 1, rest_format,
                           again);
            line.resize(from + static_cast<std::size_t>(rest));
        }
#pragma GCC diagnostic pop
        va_end(again);
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

const char *io_text(file_io_t io) {
    switch (io) {
    case file_io_t::read:
        break;
    case file_io_t::write:
        return "write";
    case file_io_t::flush:
        return "flush";
    }
    return "read";
}

} // namespace

void say_file(const char *format, ...) {
    va_list args;
    va_start(args, format);
    write_file_line(std::string(), format, args);
    va_end(args);
}

void say_file_after(const char *lead, const char *format, ...) {
    va_list args;
    va_start(args, format);
    write_file_line(lead, format, args);
    va_end(args);
}

void say_file_failure(const char *path, file_io_t io, int64_t offset_bytes, int error) {
    const char *what = io_text(io);
    say_file("%s: %s error at byte %lld: %s\n", path, what, static_cast<long long>(offset_bytes),
             std::strerror(error != 0 ? error : EIO));
}

void note_file_failure(file_failure_t *failure, file_io_t io, const char *path,
                       int64_t offset_bytes, int error) {
    if (failure == nullptr || failure->failed)
        return;
    failure->failed = true;
    failure->io = io;
    failure->path = path;
    failure->offset_bytes = offset_bytes;
    failure->error = error;
}

void say_file_failure(const file_failure_t &failure) {
    say_file_failure(failure.path.c_str(), failure.io, failure.offset_bytes, failure.error);
}

void say_directory_failure(const char *path, int error) {
    say_file("%s: can't be created: %s\n", path, std::strerror(error));
}

std::string file_failure_line(const file_failure_t &failure) {
    char tail[160];
    std::snprintf(tail, sizeof tail, ": %s error at byte %lld: %s", io_text(failure.io),
                  static_cast<long long>(failure.offset_bytes),
                  std::strerror(failure.error != 0 ? failure.error : EIO));
    return failure.path + tail;
}

void say_rescue_hint() {
    std::fprintf(stderr, "run again with --rescue to read past unreadable blocks\n");
}
