#include "disc/nav_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>

#include "disc/child_probe.h"
#include "disc/disc.h"
#include "handles.h"

namespace {

// The child's report, line by line on its standard error, each line after a
// mark that none of the library's own lines holds:
//   step PATH TITLE TITLE_SET PGC CELL CELLS FIRST LAST H M S F   (TITLE 0: a break)
//   end PATH TEXT                        how a path ended
//   cost BLOCKS BUTTONS                  at the walk's end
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

struct walk_request_t {
    const char *device;
    dvd_reader_t *reader; // the parent's, for the IFOs the searches need
};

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
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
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
    walker_t w;
    w.reader = request->reader;
    w.deadline_ms = now_ms() + std::int64_t{WALK_SECONDS} * 1000;
    if (const ifo_ptr vmg(ifoOpen(w.reader, 0));
        vmg && vmg->tt_srpt != nullptr && vmg->tt_srpt->title != nullptr)
        for (int t = 0; t < vmg->tt_srpt->nr_of_srpts; t++)
            w.title_sets.push_back(vmg->tt_srpt->title[t].title_set_nr);
    dvdnav_t *raw = nullptr;
    if (dvdnav_open2(&raw, nullptr, &QUIET_LOGGER, request->device) != DVDNAV_STATUS_OK ||
        raw == nullptr) {
        put("end 0 libdvdnav can't open the disc");
        return false;
    }
    const dvdnav_ptr nav(raw);
    // Only the blocks asked for are read; searches count blocks in the whole chain.
    dvdnav_set_readahead_flag(nav.get(), 0);
    dvdnav_set_PGC_positioning_flag(nav.get(), 1);
    const bool walked = walk_path(w, nav.get(), 0, 0, 0);
    put("cost %ld %d", w.blocks, w.buttons);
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
        else if (std::sscanf(line.c_str(), "end %d %n", &path, &used) == 1 && path == 0 && used > 0)
            walk.ended = line.substr(static_cast<std::size_t>(used));
        at = end;
    }
}

} // namespace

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
    walk_request_t request{dvd->device.c_str(), dvd->reader.get()};
    const std::int64_t start = now_ms();
    const probe_result_t result = DVDProbeInChildWithin(walk_in_child, &request, WALK_KILL_SECONDS);
    walk.milliseconds = static_cast<long>(now_ms() - start);
    read_report(result.library_lines, walk);
    switch (result.verdict) {
    case probe_verdict_t::passed:
        return walk;
    case probe_verdict_t::failed:
        break;
    case probe_verdict_t::crashed:
        walk.ended = result.timed_out ? "libdvdnav ran " + std::to_string(WALK_KILL_SECONDS) +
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
