#include "disc/disc_id.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include <dvdread/ifo_read.h>

#include "disc/disc_block.h"
#include "disc/ifo_open.h"
#include "handles.h"

namespace {

constexpr int DISC_ID_TITLE_SETS = 10; // the video manager and title sets 1 to 9, as DVDDiscID

struct md_ctx_freer {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using md_ctx_ptr = std::unique_ptr<EVP_MD_CTX, md_ctx_freer>;

// DVDDiscID's digest, the MD5 of the IFOs of the video manager and of the
// first title sets in order, with each block that an IFO can't give taken
// from its BUP, and one that both lack counted as zeros (the same damaged
// disc gives the same digest again). DVDDiscID gives up at the first
// unreadable block, and a damaged disc is what a rescue is for. Returns 0,
// or 1 when the video manager can't be parsed or no IFO opens.
int disc_id_from_twins(disc_t *dvd, unsigned char (&id)[16]) {
    const ifo_ptr vmg(DVDOpenIfo(dvd, 0));
    if (!vmg || vmg->vmgi_mat == nullptr)
        return 1;
    const int title_sets = std::min(vmg->vmgi_mat->vmg_nr_of_title_sets + 1, DISC_ID_TITLE_SETS);
    const md_ctx_ptr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return 1;
    int files = 0;
    std::vector<unsigned char> bytes;
    for (int title_set = 0; title_set < title_sets; ++title_set) {
        const dvd_file_ptr ifo(DVDOpenFile(dvd->reader.get(), title_set, DVD_READ_INFO_FILE));
        if (!ifo)
            continue;
        const ssize_t blocks = DVDFileSize(ifo.get());
        if (blocks < 0 || blocks > 1 << 20)
            return 1;
        bytes.assign(static_cast<std::size_t>(blocks) * DVD_VIDEO_LB_LEN, 0);
        dvd_file_ptr bup;
        for (int block = 0; block < blocks; ++block) {
            unsigned char *at = bytes.data() + static_cast<std::size_t>(block) * DVD_VIDEO_LB_LEN;
            if (DVDReadFileBlock(ifo.get(), block, at))
                continue;
            if (!bup)
                bup.reset(DVDOpenFile(dvd->reader.get(), title_set, DVD_READ_INFO_BACKUP_FILE));
            if (!DVDReadFileBlock(bup.get(), block, at))
                std::fill(at, at + DVD_VIDEO_LB_LEN, 0);
        }
        if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1)
            return 1;
        ++files;
    }
    unsigned int length = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (files == 0 || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != sizeof id)
        return 1;
    std::copy(digest, digest + sizeof id, id);
    return 0;
}

// The identity as disc_identity gives it, read from the disc; text is left
// empty when the video manager can't be parsed.
void read_disc_id(disc_t *dvd, std::string &text) {
    unsigned char id[16] = {};
    // DVDDiscID parses the video manager's IFO with ifoOpen, unguarded: the
    // guard's child parses it first, and a manager it can't parse gives no id.
    if (!ifo_ptr(DVDOpenIfo(dvd, 0)))
        return;
    // Its look-ups of title sets the disc lacks log lines that no backup
    // showed before the identity was asked for.
    dvd->quiet = true;
    const bool found = DVDDiscID(dvd->reader.get(), id) == 0 || disc_id_from_twins(dvd, id) == 0;
    dvd->quiet = false;
    if (!found)
        return;
    constexpr char HEX[] = "0123456789abcdef";
    for (const unsigned char byte : id) {
        text += HEX[byte >> 4];
        text += HEX[byte & 0x0f];
    }
}

} // namespace

const char *disc_identity(disc_t *dvd) {
    if (!dvd->id_asked) {
        dvd->id_asked = true;
        read_disc_id(dvd, dvd->id);
    }
    return dvd->id.c_str();
}
