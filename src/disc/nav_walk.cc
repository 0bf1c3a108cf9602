#include "disc/nav_walk.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>

#include "disc/child_probe.h"
#include "disc/direct_read.h"
#include "disc/disc.h"
#include "disc/disc_block.h"
#include "handles.h"

namespace {

// The child's report, line by line on its standard error, each line after a
// mark that none of the library's own lines holds:
//   step PATH TITLE TITLE_SET PGC CELL CELLS FIRST LAST H M S F   (TITLE 0: a break)
//   end PATH TEXT                        how a path ended
//   cost BLOCKS BUTTONS                  at the walk's end
//   bad BLOCK                            a block of the medium whose one try failed
//   reads N                              the medium's blocks tried, at the walk's end
constexpr char MARK = '\x01';

std::int64_t now_ms() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

__attribute__((format(printf, 1, 2))) void put(const char *format, ...) {
    char line[512];
    line[0] = MARK;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line + 1, sizeof line - 2, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 3) + 1;
    line[length++] = '\n';
    for (std::size_t done = 0; done < length;) {
        const ssize_t written = write(STDERR_FILENO, line + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

// The library's own lines stay in the child: the walk is a look of the
// program's, which a run without it never showed.
void quiet_log(void *, dvdnav_logger_level_t, const char *, va_list) {}
const dvdnav_logger_cb QUIET_LOGGER = {quiet_log};
// An IFO's blocks as the rescue parsed them, given to the walk in their place.
struct served_blocks_t {
    std::uint32_t first_block = 0; // of the medium
    const std::vector<unsigned char> *bytes = nullptr;
};

struct walk_request_t {
    const char *device;
    dvd_reader_t *reader;                // the parent's, for the IFOs the searches need
    const walk_reads_t *reads = nullptr; // on the medium: how
    std::vector<served_blocks_t> served; // on the medium: IFOs given from memory
};

// The medium as the walk reads it: every read() of the process that
// reaches the medium (libdvdnav's, libdvdread's for the walker's IFOs) is
// trapped (seccomp, SECCOMP_RET_TRAP) and done here instead, block by block:
// an IFO given from memory, a block skipped or failed before fails at once,
// any other tried once, each failure said at once (a walk killed later keeps
// it). libdvdread 6.1's own file input takes no stream callbacks (only its
// CSS input does), so the reads are met at the system call.
struct medium_reads_t {
    bool block_device = false;
    dev_t dev = 0; // of an image file, with ino
    ino_t ino = 0;
    dev_t rdev = 0;           // of a block device
    direct_device_ptr device; // a block device's blocks, past the page cache
    const walk_reads_t *reads = nullptr;
    const std::vector<served_blocks_t> *served = nullptr;
    std::set<std::uint32_t> failed;
    long tried = 0;
};

// The walk's, for the trap's handler: the walk child has one thread.
medium_reads_t *watched = nullptr;

bool skipped(const medium_reads_t &m, std::uint32_t block) {
    const auto &s = m.reads->skipped;
    const auto after =
        std::upper_bound(s.begin(), s.end(), block,
                         [](std::uint32_t b, const std::pair<std::uint32_t, std::uint32_t> &r) {
                             return b < r.first;
                         });
    return (after != s.begin() && block < std::prev(after)->second) || m.failed.count(block) > 0;
}

// Block block of the medium (fd: the descriptor read) into data: from an IFO
// given, else one try.
bool medium_block(medium_reads_t &m, int fd, std::uint32_t block, unsigned char *data) {
    for (const served_blocks_t &s : *m.served) {
        const std::size_t blocks = s.bytes->size() / DVD_VIDEO_LB_LEN;
        if (block >= s.first_block && block - s.first_block < blocks) {
            std::memcpy(data,
                        s.bytes->data() + std::size_t{block - s.first_block} * DVD_VIDEO_LB_LEN,
                        DVD_VIDEO_LB_LEN);
            return true;
        }
    }
    if (skipped(m, block))
        return false;
    const auto &kept = m.reads->kept;
    const auto after =
        std::upper_bound(kept.begin(), kept.end(), block,
                         [](std::uint32_t b, const walk_kept_t &k) { return b < k.first_block; });
    if (after != kept.begin() && block - std::prev(after)->first_block < std::prev(after)->blocks) {
        const walk_kept_t &k = *std::prev(after);
        const int backup = ::open(k.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        const off_t at = static_cast<off_t>(k.offset_bytes) +
                         static_cast<off_t>(block - k.first_block) * DVD_VIDEO_LB_LEN;
        const bool got =
            backup >= 0 && ::pread(backup, data, DVD_VIDEO_LB_LEN, at) == DVD_VIDEO_LB_LEN;
        if (backup >= 0)
            ::close(backup);
        if (got)
            return true; // else from the disc, as if the backup did not hold it
    }
    m.tried++;
    const bool ok = m.device
                        ? DVDReadDirectBlock(m.device.get(), block, data) == 0
                        : ::pread(fd, data, DVD_VIDEO_LB_LEN,
                                  static_cast<off_t>(block) * DVD_VIDEO_LB_LEN) == DVD_VIDEO_LB_LEN;
    if (!ok) {
        m.failed.insert(block);
        put("bad %u", block);
    }
    return ok;
}

bool is_medium(const medium_reads_t &m, int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    return m.block_device ? S_ISBLK(st.st_mode) && st.st_rdev == m.rdev
                          : S_ISREG(st.st_mode) && st.st_dev == m.dev && st.st_ino == m.ino;
}

// read(fd, buffer, bytes) of the medium, whole blocks from the descriptor's
// offset, up to the first that fails: the bytes read, or -EIO when that is
// the first. Reads that are not of whole blocks pass as they are.
long read_medium_blocks(medium_reads_t &m, int fd, unsigned char *buffer, std::size_t bytes) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at % DVD_VIDEO_LB_LEN != 0 || bytes % DVD_VIDEO_LB_LEN != 0 ||
        at / DVD_VIDEO_LB_LEN + static_cast<off_t>(bytes / DVD_VIDEO_LB_LEN) > UINT32_MAX) {
        iovec whole = {buffer, bytes};
        const long n = ::syscall(SYS_readv, fd, &whole, 1);
        return n < 0 ? -errno : n;
    }
    std::size_t done = 0;
    for (; done < bytes; done += DVD_VIDEO_LB_LEN)
        if (!medium_block(
                m, fd,
                static_cast<std::uint32_t>((at + static_cast<off_t>(done)) / DVD_VIDEO_LB_LEN),
                buffer + done))
            break;
    if (done == 0 && bytes > 0)
        return -EIO;
    ::lseek(fd, at + static_cast<off_t>(done), SEEK_SET);
    return static_cast<long>(done);
}

#if defined(__x86_64__)
constexpr std::uint32_t WATCHED_ARCH = AUDIT_ARCH_X86_64;
#define WALK_WATCHES_READS 1
#elif defined(__aarch64__)
constexpr std::uint32_t WATCHED_ARCH = AUDIT_ARCH_AARCH64;
#define WALK_WATCHES_READS 1
#endif

#ifdef WALK_WATCHES_READS
// SIGSYS of a trapped read(): done here, its result in the caller's register.
void on_trapped_read(int, siginfo_t *, void *context) {
    const int saved_errno = errno;
    auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
    greg_t *regs = uc->uc_mcontext.gregs;
    const int fd = static_cast<int>(regs[REG_RDI]);
    auto *buffer = reinterpret_cast<unsigned char *>(regs[REG_RSI]);
    const auto bytes = static_cast<std::size_t>(regs[REG_RDX]);
#else
    auto *regs = uc->uc_mcontext.regs;
    const int fd = static_cast<int>(regs[0]);
    auto *buffer = reinterpret_cast<unsigned char *>(regs[1]);
    const auto bytes = static_cast<std::size_t>(regs[2]);
#endif
    long result = 0;
    if (watched != nullptr && is_medium(*watched, fd)) {
        result = read_medium_blocks(*watched, fd, buffer, bytes);
    } else {
        iovec whole = {buffer, bytes};
        result = ::syscall(SYS_readv, fd, &whole, 1);
        if (result < 0)
            result = -errno;
    }
#if defined(__x86_64__)
    regs[REG_RAX] = result;
#else
    regs[0] = static_cast<unsigned long long>(result);
#endif
    errno = saved_errno;
}
#endif

// From here on in this process, every read() of the medium goes through
// medium_block. False where the system can't trap them (the walk must then
// not read the medium).
bool watch_medium_reads(medium_reads_t &m, const char *device) {
#ifdef WALK_WATCHES_READS
    struct stat st;
    if (::stat(device, &st) != 0)
        return false;
    m.block_device = S_ISBLK(st.st_mode);
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.rdev = st.st_rdev;
    if (m.block_device) {
        m.device.reset(DVDOpenDirect(device));
        if (!m.device)
            return false;
    } else if (!S_ISREG(st.st_mode)) {
        return false;
    }
    watched = &m;
    struct sigaction trap = {};
    trap.sa_sigaction = on_trapped_read;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    sigset_t sys;
    sigemptyset(&sys);
    sigaddset(&sys, SIGSYS);
    if (sigaction(SIGSYS, &trap, nullptr) != 0 ||
        pthread_sigmask(SIG_UNBLOCK, &sys, nullptr) != 0 ||
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, WATCHED_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    (void)m;
    (void)device;
    return false;
#endif
}

struct walker_t {
    dvd_reader_t *reader = nullptr;
    std::vector<int> title_sets; // [t - 1]: the title set of title t, by the video manager
    std::vector<ifo_ptr> ifos = std::vector<ifo_ptr>(100); // by title set, opened when needed
    std::vector<bool> ifo_tried = std::vector<bool>(100);
    std::int64_t deadline_ms = 0;
    long blocks = 0;
    int cells = 0;
    int buttons = 0;
    int next_path = 1;
    std::set<std::string> menus_tried; // the button commands of each menu whose buttons were tried
    const char *bound = nullptr;       // a bound of the whole walk was met
};

const pgc_t *chain_of(walker_t &w, int title_set, int pgcn) {
    if (title_set < 1 || title_set > 99)
        return nullptr;
    const auto at = static_cast<std::size_t>(title_set);
    if (!w.ifo_tried[at]) {
        w.ifo_tried[at] = true;
        w.ifos[at].reset(ifoOpen(w.reader, title_set));
    }
    const ifo_handle_t *ifo = w.ifos[at].get();
    if (ifo == nullptr || ifo->vts_pgcit == nullptr || ifo->vts_pgcit->pgci_srp == nullptr ||
        pgcn < 1 || pgcn > ifo->vts_pgcit->nr_of_pgci_srp)
        return nullptr;
    return ifo->vts_pgcit->pgci_srp[pgcn - 1].pgc;
}

// Searches the machine, just entered into cell of its chain, to the cell's
// last blocks: the cell's commands run at its end, after a VOBU or two.
// Returns true when it searched.
bool search_to_cell_end(walker_t &w, dvdnav_t *nav, int title_set, int pgcn, int cell) {
    const pgc_t *pgc = chain_of(w, title_set, pgcn);
    if (pgc == nullptr || pgc->cell_playback == nullptr || cell < 1 || cell > pgc->nr_of_cells)
        return false;
    // The search counts the chain's cells' blocks from its first cell, as
    // libdvdnav does with its positioning by program chain: of an angle
    // block only the first cell counts, and only that one can be searched.
    std::int64_t offset = 0;
    for (int c = 1; c <= cell; c++) {
        const cell_playback_t &p = pgc->cell_playback[c - 1];
        const bool other_angle =
            p.block_type == BLOCK_TYPE_ANGLE_BLOCK && p.block_mode != BLOCK_MODE_FIRST_CELL;
        if (p.last_sector < p.first_sector || (other_angle && c == cell))
            return false;
        if (other_angle)
            continue;
        const std::int64_t length = std::int64_t{p.last_sector} - p.first_sector + 1;
        if (c < cell) {
            offset += length;
        } else {
            if (length < 64)
                return false; // a VOBU or two: read as it is
            offset += length - 1;
        }
    }
    return dvdnav_sector_search(nav, offset, SEEK_SET) == DVDNAV_STATUS_OK;
}

void put_break(int path) { put("step %d 0 0 0 0 0 0 0 0 0 0 0", path); }

// The step with its cell's extent and time from the IFO; false, and nothing
// put, where the tables don't hold it.
bool put_step(walker_t &w, const nav_step_t &step) {
    if (step.title < 1 || step.title > static_cast<int>(w.title_sets.size()) ||
        w.title_sets[static_cast<std::size_t>(step.title - 1)] != step.title_set)
        return false;
    const pgc_t *pgc = chain_of(w, step.title_set, step.pgc);
    if (pgc == nullptr || pgc->cell_playback == nullptr || step.cell < 1 ||
        step.cell > pgc->nr_of_cells)
        return false;
    const cell_playback_t &cell = pgc->cell_playback[step.cell - 1];
    if (cell.last_sector < cell.first_sector)
        return false;
    const dvd_time_t &t = cell.playback_time;
    put("step %d %d %d %d %d %d %u %u %u %u %u %u", step.path, step.title, step.title_set, step.pgc,
        step.cell, pgc->nr_of_cells, cell.first_sector, cell.last_sector, unsigned{t.hour},
        unsigned{t.minute}, unsigned{t.second}, unsigned{t.frame_u});
    return true;
}

bool in_menu(dvdnav_t *nav) { return dvdnav_is_domain_vmgm(nav) || dvdnav_is_domain_vtsm(nav); }

bool walk_path(walker_t &w, dvdnav_t *nav, int path, int depth, int title_set);

// Presses the menu's buttons, the default first, each on a copy of the
// machine that is then walked as a path of its own.
void try_buttons(walker_t &w, dvdnav_t *nav, int depth, int title_set) {
    pci_t *pci = dvdnav_get_current_nav_pci(nav);
    if (pci == nullptr || (pci->hli.hl_gi.btn_ns & 0x3f) == 0)
        return;
    const int count = std::min<int>(pci->hli.hl_gi.btn_ns & 0x3f, 36);
    // A menu is known by its buttons' commands: every nav packet of a menu
    // carries them, and two menus whose buttons do the same are one to try.
    std::string menu(1, static_cast<char>(dvdnav_is_domain_vtsm(nav) ? title_set : 0));
    for (int b = 0; b < count; b++)
        menu.append(reinterpret_cast<const char *>(pci->hli.btnit[b].cmd.bytes),
                    sizeof pci->hli.btnit[b].cmd.bytes);
    if (!w.menus_tried.insert(menu).second || depth >= WALK_DEPTH)
        return;
    int first = pci->hli.hl_gi.fosl_btnn;
    if (first < 1 || first > count) {
        int32_t highlighted = 0;
        first = dvdnav_get_current_highlight(nav, &highlighted) == DVDNAV_STATUS_OK &&
                        highlighted >= 1 && highlighted <= count
                    ? highlighted
                    : 1;
    }
    std::vector<int> order{first};
    for (int b = 1; b <= count; b++)
        if (b != first)
            order.push_back(b);
    int pressed = 0;
    for (const int button : order) {
        if (w.bound != nullptr || pressed == WALK_MENU_BUTTONS || w.buttons == WALK_BUTTONS)
            return;
        dvdnav_t *raw = nullptr;
        if (dvdnav_dup(&raw, nav) != DVDNAV_STATUS_OK || raw == nullptr)
            return;
        const dvdnav_dup_ptr copy(raw);
        pressed++;
        w.buttons++;
        const int path = w.next_path++;
        if (dvdnav_button_select_and_activate(copy.get(), dvdnav_get_current_nav_pci(copy.get()),
                                              button) != DVDNAV_STATUS_OK) {
            put("end %d button %d can't be pressed", path, button);
            continue;
        }
        walk_path(w, copy.get(), path, depth + 1, title_set);
    }
}

// Follows the machine until it stops, waits in a menu, or a bound ends it.
// Returns false where the library failed.
bool walk_path(walker_t &w, dvdnav_t *nav, int path, int depth, int title_set) {
    // Events come as structs in the block: aligned for any of them.
    alignas(std::max_align_t) unsigned char block[DVD_VIDEO_LB_LEN];
    bool at_break = true;
    // The cell last entered and searched: libdvdnav may announce it again after the search.
    nav_step_t searched;
    bool search_due = false;
    nav_step_t current;
    for (;;) {
        if (now_ms() > w.deadline_ms)
            w.bound = "the walk's time ran out";
        else if (w.blocks >= WALK_BLOCKS)
            w.bound = "the walk read as many blocks as it may";
        else if (w.cells >= WALK_CELLS)
            w.bound = "the walk entered as many cells as it may";
        if (w.bound != nullptr) {
            put("end %d %s", path, w.bound);
            return true;
        }
        int event = 0;
        int length = 0;
        const std::size_t failed_before = watched != nullptr ? watched->failed.size() : 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
            // A block of the disc that can't be read ends the path; what it
            // reached until then it reached.
            if (watched != nullptr && watched->failed.size() > failed_before) {
                put("end %d a block of the disc can't be read", path);
                return true;
            }
            put("end %d libdvdnav: %s", path, dvdnav_err_to_string(nav));
            return false;
        }
        switch (event) {
        case DVDNAV_BLOCK_OK:
            w.blocks++;
            break;
        case DVDNAV_NAV_PACKET:
            w.blocks++;
            if (search_due) {
                search_due = false;
                if (search_to_cell_end(w, nav, current.title_set, current.pgc, current.cell))
                    searched = current;
            }
            if (in_menu(nav))
                try_buttons(w, nav, depth, title_set);
            break;
        case DVDNAV_VTS_CHANGE: {
            const auto *change = reinterpret_cast<const dvdnav_vts_change_event_t *>(block);
            title_set = change->new_vtsN;
            break;
        }
        case DVDNAV_CELL_CHANGE: {
            w.cells++;
            if (!dvdnav_is_domain_vts(nav)) {
                if (!at_break)
                    put_break(path);
                at_break = true;
                search_due = false;
                break;
            }
            const auto *change = reinterpret_cast<const dvdnav_cell_change_event_t *>(block);
            int32_t title = 0;
            int32_t pgcn = 0;
            int32_t pgn = 0;
            if (dvdnav_current_title_program(nav, &title, &pgcn, &pgn) != DVDNAV_STATUS_OK)
                break;
            const nav_step_t step{path, title, title_set, pgcn, change->cellN};
            const bool again = searched.title == step.title && searched.title_set == title_set &&
                               searched.pgc == step.pgc && searched.cell == step.cell;
            searched = nav_step_t{};
            if (again)
                break;
            if (!put_step(w, step) && !at_break)
                put_break(path);
            at_break = false;
            current = step;
            // Searched at once where the library lets it, else at the cell's first nav packet.
            if (search_to_cell_end(w, nav, title_set, pgcn, change->cellN))
                searched = current;
            else
                search_due = true;
            break;
        }
        case DVDNAV_STILL_FRAME: {
            const auto *still = reinterpret_cast<const dvdnav_still_event_t *>(block);
            if (in_menu(nav)) {
                try_buttons(w, nav, depth, title_set);
                // A player left alone waits here for a button.
                if (still->length == 0xff) {
                    put("end %d a menu waits for a button", path);
                    return true;
                }
            }
            dvdnav_still_skip(nav);
            break;
        }
        case DVDNAV_WAIT:
            dvdnav_wait_skip(nav);
            break;
        case DVDNAV_STOP:
            put("end %d the navigation stopped", path);
            return true;
        default:
            break;
        }
    }
}

bool walk_in_child(void *context) {
    const walk_request_t *request = static_cast<const walk_request_t *>(context);
    const std::int64_t deadline_ms = now_ms() + std::int64_t{WALK_SECONDS} * 1000;
    medium_reads_t medium;
    if (request->reads != nullptr) {
        medium.reads = request->reads;
        medium.served = &request->served;
        if (!watch_medium_reads(medium, request->device)) {
            put("end 0 the walk can't watch its reads of the disc");
            return false;
        }
    }
    walker_t w;
    w.reader = request->reader;
    w.deadline_ms = deadline_ms;
    if (const ifo_ptr vmg(ifoOpen(w.reader, 0));
        vmg && vmg->tt_srpt != nullptr && vmg->tt_srpt->title != nullptr)
        for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; t++)
            w.title_sets.push_back(vmg->tt_srpt->title[t].title_set_nr);
    dvdnav_t *raw = nullptr;
    if (dvdnav_open2(&raw, nullptr, &QUIET_LOGGER, request->device) != DVDNAV_STATUS_OK ||
        raw == nullptr) {
        if (request->reads != nullptr)
            put("reads %ld", medium.tried);
        put("end 0 libdvdnav can't open the disc");
        return false;
    }
    const dvdnav_ptr nav(raw);
    // Only the blocks asked for are read; searches count blocks in the whole chain.
    dvdnav_set_readahead_flag(nav.get(), 0);
    dvdnav_set_PGC_positioning_flag(nav.get(), 1);
    const bool walked = walk_path(w, nav.get(), 0, 0, 0);
    put("cost %ld %d", w.blocks, w.buttons);
    if (request->reads != nullptr)
        put("reads %ld", medium.tried);
    return walked;
}

// The child's lines, read back into walk.
void read_report(const std::string &text, nav_walk_t &walk) {
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(MARK, from)) != std::string::npos; from = at + 1) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(at + 1, end - at - 1);
        nav_step_t s;
        unsigned time[4] = {};
        long blocks = 0;
        int buttons = 0;
        int path = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "step %d %d %d %d %d %d %u %u %u %u %u %u", &s.path, &s.title,
                        &s.title_set, &s.pgc, &s.cell, &s.chain_cells, &s.first_sector,
                        &s.last_sector, &time[0], &time[1], &time[2], &time[3]) == 12) {
            s.playback_time = {static_cast<uint8_t>(time[0]), static_cast<uint8_t>(time[1]),
                               static_cast<uint8_t>(time[2]), static_cast<uint8_t>(time[3])};
            walk.steps.push_back(s);
        } else if (std::sscanf(line.c_str(), "cost %ld %d", &blocks, &buttons) == 2)
            walk.blocks = blocks, walk.buttons = buttons;
        else if (unsigned bad = 0; std::sscanf(line.c_str(), "bad %u", &bad) == 1)
            walk.failed_blocks.push_back(bad);
        else if (std::sscanf(line.c_str(), "reads %ld", &blocks) == 1)
            walk.medium_reads = blocks;
        else if (std::sscanf(line.c_str(), "end %d %n", &path, &used) == 1 && path == 0 && used > 0)
            walk.ended = line.substr(static_cast<std::size_t>(used));
        at = end;
    }
}

} // namespace

bool DVDWalksOnMedium(const disc_t *dvd) {
    struct stat st;
    return !dvd->device.empty() && ::stat(dvd->device.c_str(), &st) == 0 &&
           (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

const nav_walk_t &DVDWalkNavigation(disc_t *dvd) {
    nav_walk_t &walk = dvd->nav_walk;
    if (walk.walked)
        return walk;
    walk.walked = true;
    if (dvd->device.empty()) {
        walk.ended = "the disc was opened without a path libdvdnav can open";
        walk.failed = true;
        return walk;
    }
    walk_request_t request{dvd->device.c_str(), dvd->reader.get(), nullptr, {}};
    if (dvd->walk_reads.on_medium && DVDWalksOnMedium(dvd)) {
        walk.on_medium = true;
        request.reads = &dvd->walk_reads;
        for (const mended_ifo_t &m : dvd->mended_ifos) {
            const std::uint32_t first =
                m.whole ? 0 : DVDFirstDiscBlock(dvd, m.title_set, DVD_READ_INFO_FILE);
            if (first != 0)
                request.served.push_back({first, &m.bytes});
        }
    }
    const std::int64_t start = now_ms();
    const int kill_seconds = walk.on_medium ? WALK_ON_MEDIUM_KILL_SECONDS : WALK_KILL_SECONDS;
    const probe_result_t result = DVDProbeInChildWithin(walk_in_child, &request, kill_seconds);
    walk.milliseconds = static_cast<long>(now_ms() - start);
    read_report(result.library_lines, walk);
    switch (result.verdict) {
    case probe_verdict_t::passed:
        return walk;
    case probe_verdict_t::failed:
        break;
    case probe_verdict_t::crashed:
        walk.ended = result.timed_out ? "libdvdnav ran " + std::to_string(kill_seconds) +
                                            " s without ending (a loop of commands?)"
                                      : "libdvdnav crashed";
        break;
    case probe_verdict_t::not_run:
        walk.ended = "no child process could be started for it";
        break;
    }
    // What a failed walk saw before it failed is not what the disc plays.
    walk.failed = true;
    walk.steps.clear();
    return walk;
}
