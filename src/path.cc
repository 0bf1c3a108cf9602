/*
 * Formats paths into fixed buffers, whole or not at all, through one helper that the two variadic
 * functions call with or without a message.
 */
#include "path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "file_report.h"

namespace {

// Formats into buf; on a path that does not fit, empties buf and, when say is
// set, prints the whole path in the message.
int format_path(char (&buf)[PATH_BYTES], bool say, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

int format_path(char (&buf)[PATH_BYTES], bool say, const char *format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so formatting the whole path for the message needs a copy,
    // which must be ended on each way out.
    va_copy(again, args);
    const int needed = std::vsnprintf(buf, PATH_BYTES, format, args);
    // needed leaves out the terminator: 259 fits, 260 does not. A negative value is a formatting
    // error and counts as not fitting.
    if (needed >= 0 && static_cast<std::size_t>(needed) < PATH_BYTES) {
        va_end(again);
        return 0;
    }
    // vsnprintf may have left a cut path here, which could name a different file.
    buf[0] = '\0';
    if (!say) {
        va_end(again);
        return 1;
    }
    std::string whole;
    if (needed > 0) {
        // One byte more for the terminator, dropped again after formatting.
        whole.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        whole.resize(static_cast<std::size_t>(needed));
    }
    va_end(again);
    say_file("The path %s is longer than %zu characters\n", whole.c_str(), PATH_BYTES - 1);
    return 1;
}

} // namespace

int compose_path(char (&buf)[PATH_BYTES], const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = format_path(buf, true, format, args);
    va_end(args);
    return result;
}

int try_compose_path(char (&buf)[PATH_BYTES], const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = format_path(buf, false, format, args);
    va_end(args);
    return result;
}

// Returns a pointer into path, valid only as long as path is. A path ending in '/' gives an empty
// string.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}
