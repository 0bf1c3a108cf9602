// CSS scrambling as it shows in a pack (one 2048-byte block) of a VOB.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dvdread/dvd_reader.h>

// Whether the pack is still CSS-scrambled: the scrambling-control bits of its
// PES packet (bits 5 and 4 of byte 0x14) are set, and its stream (byte
// 0x11, after the pack header's 14 bytes) is none of the streams that are
// never scrambled: the NAV pack's system header (0xBB), padding (0xBE) and
// private stream 2 (0xBF). Reads byte 0x14, and byte 0x11 only after it.
inline bool pack_is_scrambled(const unsigned char *pack) {
    if ((pack[0x14] & 0x30) == 0)
        return false;
    const unsigned char stream = pack[0x11];
    return stream != 0xBB && stream != 0xBE && stream != 0xBF;
}

// The scrambled packs among blocks whole blocks at data.
// Example: count_scrambled_packs(chunk, 512)
inline std::int64_t count_scrambled_packs(const unsigned char *data, std::size_t blocks) {
    std::int64_t scrambled = 0;
    for (std::size_t i = 0; i < blocks; ++i)
        scrambled += pack_is_scrambled(data + i * DVD_VIDEO_LB_LEN) ? 1 : 0;
    return scrambled;
}
