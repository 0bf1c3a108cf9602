/*
 * Treats a VOB as a row of 2048-byte packs numbered from 0. Pack numbers found by stream id can go
 * straight to the scrambling step, which patches one byte in each.
 */
#include "css_packs.h"

#include <stdexcept>

#include "disc_builder.h"
#include "run.h"

namespace discs {

namespace {

constexpr std::uint64_t PACK_BYTES = 2048;

} // namespace

std::vector<std::uint8_t> pack_streams(const std::string &root, const std::string &name) {
    const std::string bytes = read_file(root + "/VIDEO_TS/" + name);
    std::vector<std::uint8_t> streams;
    // A tail shorter than a pack is left out: 5000 bytes give packs at 0 and 2048, since 4096 +
    // 2048 is past the end.
    for (std::uint64_t at = 0; at + PACK_BYTES <= bytes.size(); at += PACK_BYTES)
        streams.push_back(static_cast<std::uint8_t>(bytes[at + 0x11]));
    return streams;
}

std::vector<std::uint64_t> packs_of_stream(const std::string &root, const std::string &name,
                                           std::uint8_t stream, int count, std::uint64_t from) {
    const std::vector<std::uint8_t> streams = pack_streams(root, name);
    std::vector<std::uint64_t> packs;
    // i counts from the start of the file even when from is above 0, so the results are absolute
    // pack numbers.
    for (std::uint64_t i = from; i < streams.size() && packs.size() < std::size_t(count); ++i)
        if (streams[i] == stream)
            packs.push_back(i);
    if (packs.size() < std::size_t(count))
        throw std::runtime_error(name + " has fewer packs of the stream than asked");
    return packs;
}

void scramble_packs(const std::string &root, const std::string &name,
                    const std::vector<std::uint64_t> &packs) {
    const std::string bytes = read_file(root + "/VIDEO_TS/" + name);
    for (const std::uint64_t pack : packs) {
        // For pack 3 this is 3 * 2048 + 20 = 6164; a byte 0x81 there becomes 0xB1, its other bits
        // kept.
        const std::uint64_t at = pack * PACK_BYTES + 0x14;
        if (at >= bytes.size())
            throw std::runtime_error(name + " has no such pack");
        patch_bytes(root, name, at, {static_cast<std::uint8_t>(bytes[at] | 0x30)});
    }
}

} // namespace discs
