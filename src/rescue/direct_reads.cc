#include "rescue/direct_reads.h"

#include "disc/direct_read.h"
#include "disc/disc_open.h"
#include "disc/drive_copyright.h"

namespace {

bool library_read(dvd_file_t *file, int block, unsigned char *data) {
    return DVDReadBlocks(file, block, 1, data) == 1;
}

bool is_vob(dvd_read_domain_t domain) {
    return domain == DVD_READ_MENU_VOBS || domain == DVD_READ_TITLE_VOBS;
}

} // namespace

direct_rescue_t DVDOpenDirectRescue(const disc_t *dvd) {
    const char *device = dvd->device.c_str();
    direct_rescue_t direct;
    direct.device.reset(DVDOpenDirect(device));
    if (direct.device)
        direct.vob_data_from_library =
            disc_css_library_loaded(*dvd) && drive_copyright(device) != drive_copyright_t::none;
    return direct;
}

bool DVDReadRescueBlock(direct_rescue_t &direct, dvd_file_t *file, dvd_read_domain_t domain,
                        uint32_t first_disc_block, int block, unsigned char *data) {
    if (!direct.device || first_disc_block == 0 || block < 0)
        return library_read(file, block, data);
    const uint32_t at = first_disc_block + static_cast<uint32_t>(block);
    if (DVDReadDirectBlock(direct.device.get(), at, data) != 0)
        return false;
    return !(direct.vob_data_from_library && is_vob(domain)) || library_read(file, block, data);
}
