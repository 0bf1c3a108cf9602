#include "disc/disc_block.h"

#include <cstdio>

#include <dvdread/dvd_udf.h>

uint32_t DVDFirstDiscBlock(disc_t *dvd, int title_set, dvd_read_domain_t domain) {
    if (title_set < 0 || title_set > 99)
        return 0;
    const char *suffix = nullptr;
    switch (domain) {
    case DVD_READ_INFO_FILE:
        suffix = "0.IFO";
        break;
    case DVD_READ_INFO_BACKUP_FILE:
        suffix = "0.BUP";
        break;
    case DVD_READ_MENU_VOBS:
        suffix = "0.VOB";
        break;
    case DVD_READ_TITLE_VOBS:
        if (title_set == 0)
            return 0;
        suffix = "1.VOB";
        break;
    }
    if (suffix == nullptr)
        return 0;
    char name[32];
    if (title_set == 0)
        std::snprintf(name, sizeof name, "/VIDEO_TS/VIDEO_TS.%s", suffix + 2);
    else
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_%s", title_set, suffix);
    uint32_t size_bytes = 0;
    return UDFFindFile(dvd->reader.get(), name, &size_bytes);
}
