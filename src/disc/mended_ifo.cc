/*
 * Rebuilds an IFO that has unreadable blocks and has the result parsed in its place. read_ifo
 * collects the bytes, once per title set, into the disc's mended_ifos; DVDOpenMendedIfo writes
 * them into a temporary directory tree, opens that as a disc of its own and parses the IFO there
 * through the guard. The tree's disc is then moved into the caller's mended_trees, where it
 * outlives the call.
 */
#include "disc/mended_ifo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disc/disc_block.h"
#include "disc/disc_open.h"
#include "disc/ifo_guard.h"

namespace {

constexpr ssize_t MAX_IFO_BLOCKS = 1 << 20; // far past any real IFO

// The IFO's bytes, read once: whole when it reads whole (or isn't there).
mended_ifo_t &read_ifo(disc_t &disc, int title_set) {
    for (mended_ifo_t &known : disc.mended_ifos)
        if (known.title_set == title_set)
            return known;
    mended_ifo_t &m = disc.mended_ifos.emplace_back();
    m.title_set = title_set;
    dvd_reader_t *reader = disc.reader.get();
    const dvd_file_ptr ifo(DVDOpenFile(reader, title_set, DVD_READ_INFO_FILE));
    const ssize_t blocks = ifo ? DVDFileSize(ifo.get()) : -1;
    // Checked before the buffer is sized: at 2048 bytes a block the limit allows 2 GiB. An IFO
    // turned away here is remembered too, and not tried again.
    if (blocks <= 0 || blocks > MAX_IFO_BLOCKS)
        return m;
    m.bytes.assign(static_cast<std::size_t>(blocks) * DVD_VIDEO_LB_LEN, 0);
    if (DVDFileSeek(ifo.get(), 0) == 0 && DVDReadBytes(ifo.get(), m.bytes.data(), m.bytes.size()) ==
                                              static_cast<ssize_t>(m.bytes.size())) {
        m.bytes.clear();
        return m;
    }
    m.whole = false;
    dvd_file_ptr bup;
    for (int block = 0; block < blocks; ++block) {
        unsigned char *at = m.bytes.data() + static_cast<std::size_t>(block) * DVD_VIDEO_LB_LEN;
        if (DVDReadFileBlock(ifo.get(), block, at))
            continue;
        // The BUP is opened only at the first block that fails, then kept for later ones.
        if (!bup)
            bup.reset(DVDOpenFile(reader, title_set, DVD_READ_INFO_BACKUP_FILE));
        if (DVDReadFileBlock(bup.get(), block, at)) {
            m.twin_blocks.push_back(block);
            continue;
        }
        // Zeros replace whatever the failed reads left, and the block keeps its place, so offsets
        // to later blocks still hold.
        std::fill(at, at + DVD_VIDEO_LB_LEN, 0);
        m.lost_blocks.push_back(block);
    }
    return m;
}

bool write_whole(const char *path, const std::vector<unsigned char> &bytes) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // A write may take only part of the bytes, so each round goes on from done.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

} // namespace

ifo_handle_t *DVDOpenMendedIfo(disc_t *dvd, int title_set, bool *mended) {
    *mended = false;
    if (!dvd->mend_ifos)
        return nullptr;
    const mended_ifo_t &m = read_ifo(*dvd, title_set);
    if (m.whole)
        return nullptr;
    // A directory tree holding the one IFO, for as long as ifoOpen reads it.
    char root[] = "/tmp/discvault-ifo-XXXXXX";
    if (::mkdtemp(root) == nullptr)
        return nullptr;
    // The 16 spare bytes suffice each time: /VIDEO_TS takes 9 characters and /VTS_02_0.IFO takes
    // 13.
    char video_ts[sizeof root + 16];
    char file[sizeof video_ts + 16];
    std::snprintf(video_ts, sizeof video_ts, "%s/VIDEO_TS", root);
    if (title_set == 0)
        std::snprintf(file, sizeof file, "%s/VIDEO_TS.IFO", video_ts);
    else
        std::snprintf(file, sizeof file, "%s/VTS_%02d_0.IFO", video_ts, title_set);
    disc_ptr tree;
    if (::mkdir(video_ts, 0700) == 0 && write_whole(file, m.bytes))
        tree = open_disc(root, dvd->settings);
    ifo_handle_t *ifo = nullptr;
    // mended is set before the parse, so a null handle from here means that the mended bytes
    // failed, and DVDOpenIfo doesn't go back to the damaged IFO.
    if (tree) {
        *mended = true;
        ifo = DVDOpenGuardedIfo(tree.get(), title_set);
    }
    ::unlink(file);
    ::rmdir(video_ts);
    ::rmdir(root);
    // The handle reads through the tree's reader until it is closed.
    if (tree)
        dvd->mended_trees.push_back(std::move(tree));
    return ifo;
}
