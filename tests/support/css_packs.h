// Packs of an authored disc's VOBs made to look CSS-scrambled, as a disc
// copied without libdvdcss holds them: the scrambling-control bits of the
// PES header (byte 0x14 of the pack) set, the payload left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace discs {

// The stream id (byte 0x11) of each pack of VIDEO_TS/<name> under root:
// 0xBB for a NAV pack, 0xE0 video, 0xBD and 0xC0-0xC7 audio, 0xBE padding.
std::vector<std::uint8_t> pack_streams(const std::string &root, const std::string &name);

// The first count packs of VIDEO_TS/<name> with stream id stream, from pack
// from on. Throws std::runtime_error when there are fewer.
std::vector<std::uint64_t> packs_of_stream(const std::string &root, const std::string &name,
                                           std::uint8_t stream, int count, std::uint64_t from = 0);

// Sets the scrambling-control bits (0x30 of byte 0x14) of each pack listed.
void scramble_packs(const std::string &root, const std::string &name,
                    const std::vector<std::uint64_t> &packs);

} // namespace discs
