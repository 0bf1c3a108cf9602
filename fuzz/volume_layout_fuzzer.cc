// Arbitrary bytes as the blocks that the image mode's layout walk reads on
// the authored disc (ISO 9660 descriptors, path tables and directories, the
// UDF anchors and descriptor sequences), 2048 bytes a block in the order it
// first reads them, the blocks past the end of data zeroed; every other
// block stays the authored image's. A walk must read no more blocks than
// twice the medium's, and what it gives must lie inside the medium.
// DISCVAULT_FUZZ_SEED_OUT=<file>: writes those blocks of the image as they
// are (the seed in the corpus) and exits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "inventory/volume_layout.h"

namespace {

constexpr int64_t BLOCK_BYTES = 2048;

std::vector<unsigned char> pristine; // the authored image
std::vector<unsigned char> medium;   // the image with the fuzzer's blocks
int64_t medium_blocks = 0;
std::vector<int64_t> walked; // the blocks the walk reads on the authored image
int64_t reads = 0;

[[noreturn]] void give_up(const char *what, const char *name) {
    std::fprintf(stderr, "fuzz setup: %s %s\n", what, name);
    std::exit(2);
}

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "volume layout: %s\n", what);
    std::abort();
}

bool read_block(int64_t block, unsigned char *data) {
    ++reads;
    if (block < 0 || block >= medium_blocks)
        fault("a block outside the medium asked for");
    std::memcpy(data, medium.data() + block * BLOCK_BYTES, BLOCK_BYTES);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *from_env = std::getenv("DISCVAULT_FUZZ_DISC");
    const char *disc = from_env != nullptr ? from_env : DISCVAULT_FUZZ_DISC;
    std::ifstream in(disc, std::ios::binary);
    if (!in)
        give_up("cannot open the disc image", disc);
    pristine.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    medium_blocks = static_cast<int64_t>(pristine.size()) / BLOCK_BYTES;
    if (medium_blocks <= 256)
        give_up("too small a disc image", disc);
    medium = pristine;
    std::set<int64_t> seen;
    (void)read_volume_layout(
        [&seen](int64_t block, unsigned char *data) {
            if (seen.insert(block).second)
                walked.push_back(block);
            return read_block(block, data);
        },
        medium_blocks);
    if (const char *out = std::getenv("DISCVAULT_FUZZ_SEED_OUT")) {
        std::ofstream seed(out, std::ios::binary);
        for (const int64_t b : walked)
            seed.write(reinterpret_cast<const char *>(pristine.data() + b * BLOCK_BYTES),
                       BLOCK_BYTES);
        std::exit(seed ? 0 : 2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    for (const int64_t b : walked) {
        unsigned char *block = medium.data() + b * BLOCK_BYTES;
        const std::size_t kept = std::min<std::size_t>(size, BLOCK_BYTES);
        if (kept > 0)
            std::memcpy(block, data, kept);
        std::memset(block + kept, 0, BLOCK_BYTES - kept);
        data += kept;
        size -= kept;
    }
    reads = 0;
    const volume_layout_t layout = read_volume_layout(read_block, medium_blocks);
    if (reads > 2 * medium_blocks)
        fault("more blocks read than twice the medium's");
    for (const block_extent_t &e : layout.structure)
        if (e.first_block < 0 || e.blocks <= 0 || e.end_block() > medium_blocks)
            fault("structure outside the medium");
    for (const volume_file_t &f : layout.files)
        if (f.first_block < 0 || f.first_block >= medium_blocks)
            fault("a file outside the medium");
    for (const int64_t b : walked)
        std::memcpy(medium.data() + b * BLOCK_BYTES, pristine.data() + b * BLOCK_BYTES,
                    BLOCK_BYTES);
    return 0;
}
