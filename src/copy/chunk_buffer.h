// The engine's buffer: page-aligned, one per copy call (or one for a title's
// runs), reused by every chunk.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include <dvdread/dvd_reader.h>

constexpr int CHUNK_BLOCKS = 512; // blocks moved per read and per write
constexpr std::size_t CHUNK_BYTES = static_cast<std::size_t>(CHUNK_BLOCKS) * DVD_VIDEO_LB_LEN;

// Page-aligned storage. glibc serves a 1 MiB block from a mapping of its own
// at 16 bytes past a page start, and the kernel's copy into such a buffer runs
// at a third of its speed on some processors (measured: a -t backup at twice
// the time of dd until its buffer was aligned).
template <class T> struct page_allocator {
    using value_type = T;
    static constexpr std::align_val_t PAGE{4096};
    page_allocator() = default;
    template <class U> page_allocator(const page_allocator<U> &) noexcept {}
    T *allocate(std::size_t n) { return static_cast<T *>(::operator new(n * sizeof(T), PAGE)); }
    void deallocate(T *p, std::size_t) noexcept { ::operator delete(p, PAGE); }
    template <class U> bool operator==(const page_allocator<U> &) const noexcept { return true; }
};

using chunk_buffer = std::vector<unsigned char, page_allocator<unsigned char>>;

// Grows buffer to at least bytes. Returns 0, or 1 after "Out of memory coping
// %s\n" with targetname. A buffer already large enough is kept as it is.
// Example: if (reserve_buffer(buffer, CHUNK_BYTES, targetname)) return 1;
int reserve_buffer(chunk_buffer &buffer, std::size_t bytes, const char *targetname);
