#include "disc/disc_block.h"

#include <string>

#include <dvdread/dvd_udf.h>

#include "disc/disc_files.h"

uint32_t DVDFirstDiscBlock(disc_t *dvd, int title_set, dvd_read_domain_t domain) {
    if (title_set < 0 || title_set > 99)
        return 0;
    const bool title_vobs = domain == DVD_READ_TITLE_VOBS;
    if (title_vobs && title_set == 0)
        return 0;
    const std::string name = "/VIDEO_TS/" + disc_file_name(title_set, domain, title_vobs ? 1 : 0);
    uint32_t size_bytes = 0;
    return UDFFindFile(dvd->reader.get(), name.c_str(), &size_bytes);
}

bool DVDReadFileBlock(dvd_file_t *file, int block, unsigned char *data) {
    const int32_t offset_bytes = block * DVD_VIDEO_LB_LEN;
    return file != nullptr && DVDFileSeek(file, offset_bytes) == offset_bytes &&
           DVDReadBytes(file, data, DVD_VIDEO_LB_LEN) == DVD_VIDEO_LB_LEN;
}
