#include "disc/disc_id.h"

#include <cstdint>

int disc_id_text(dvd_reader_t *dvd, char (&text)[DISC_ID_TEXT_BYTES]) {
    text[0] = '\0';
    unsigned char id[16] = {};
    if (DVDDiscID(dvd, id) != 0)
        return 1;
    constexpr char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < sizeof id; ++i) {
        text[2 * i] = HEX[id[i] >> 4];
        text[2 * i + 1] = HEX[id[i] & 0x0f];
    }
    text[2 * sizeof id] = '\0';
    return 0;
}
