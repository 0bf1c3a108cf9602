// The block copy loop that the VOB copiers and the cell writer share, and
// its chunk buffer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include <dvdread/dvd_reader.h>

constexpr int CHUNK_BLOCKS = 512; // blocks moved per read and per write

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

// One per copy call, sized for one chunk, reused by every chunk.
using chunk_buffer = std::vector<unsigned char, page_allocator<unsigned char>>;

enum class copy_result { done, read_failed, write_failed };

// Copies size_blocks blocks from block offset_blocks of the opened domain to
// out, in chunks of at most CHUNK_BLOCKS through buffer (room for one chunk),
// and counts each chunk written on the progress line. Stops at the first
// short read or write.
copy_result copy_blocks(dvd_file_t *dvd_file, int offset_blocks, int size_blocks,
                        chunk_buffer &buffer, FILE *out);
