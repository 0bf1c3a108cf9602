#include "copy/chunk_buffer.h"

#include <cstdio>
#include <unistd.h>

#include "disc_text.h"

int reserve_buffer(chunk_buffer &buffer, std::size_t bytes, const char *targetname) {
    if (buffer.size() >= bytes) {
        return 0;
    }
    try {
        buffer.resize(bytes);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Out of memory coping %s\n",
                     shown_text(STDERR_FILENO, targetname).c_str());
        return 1;
    }
    return 0;
}
