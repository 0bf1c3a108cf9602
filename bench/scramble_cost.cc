// Times the scrambled-pack count of a backup alone: over one chunk buffer
// filled from the start of a VOB, as many times as bytes fill it, the way
// the copy runs it on each chunk it writes. Prints the seconds it took.
// Usage: discvault_scramble_cost VOB bytes
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "copy/chunk_buffer.h"
#include "disc/css_pack.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: discvault_scramble_cost VOB bytes\n");
        return 1;
    }
    chunk_buffer buffer(CHUNK_BYTES);
    std::FILE *vob = std::fopen(argv[1], "rb");
    if (vob == nullptr || std::fread(buffer.data(), 1, CHUNK_BYTES, vob) != CHUNK_BYTES) {
        std::fprintf(stderr, "Can't read a chunk of %s\n", argv[1]);
        return 1;
    }
    std::fclose(vob);
    const long long chunks = std::atoll(argv[2]) / static_cast<long long>(CHUNK_BYTES);
    volatile std::int64_t scrambled = 0; // kept, so that the count is not left out
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < chunks; ++i) {
        scrambled = scrambled + count_scrambled_packs(buffer.data(), CHUNK_BLOCKS);
        // The copy's next read refills the buffer: the count may not be hoisted out.
        asm volatile("" : : "r"(buffer.data()) : "memory");
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
}
