#include "path.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "disc_text.h"

int compose_path(char (&buf)[PATH_BYTES], const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(buf, PATH_BYTES, format, args);
    va_end(args);
    if (needed >= 0 && static_cast<std::size_t>(needed) < PATH_BYTES) {
        va_end(again);
        return 0;
    }
    buf[0] = '\0';
    std::string whole;
    if (needed > 0) {
        whole.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        whole.resize(static_cast<std::size_t>(needed));
    }
    va_end(again);
    std::fprintf(stderr, "The path %s is longer than %zu characters\n",
                 shown_text(STDERR_FILENO, whole.c_str()).c_str(), PATH_BYTES - 1);
    return 1;
}
