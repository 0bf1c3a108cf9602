/*
 * Grows the shared chunk buffer on demand and turns a failed allocation into a message and a
 * return code, not an exception.
 */
#include "copy/chunk_buffer.h"

#include <cstdio>
#include <unistd.h>

#include "file_report.h"

int reserve_buffer(chunk_buffer &buffer, std::size_t bytes, const char *targetname) {
    if (buffer.size() >= bytes) {
        return 0;
    }
    try {
        buffer.resize(bytes);
    } catch (const std::bad_alloc &) {
        say_file("Out of memory coping %s\n", targetname);
        return 1;
    }
    return 0;
}
