#include "inventory/playback_times.h"

#include <algorithm>
#include <cmath>

#include "inventory/limits.h"

namespace {

int bcd(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0f); }

// Program chain pgcn (from 1) of the title set, or nullptr.
const pgc_t *program_chain(const ifo_handle_t &vts_ifo, int pgcn) {
    const pgcit_t *pgcit = vts_ifo.vts_pgcit;
    if (pgcit == nullptr || pgcit->pgci_srp == nullptr || pgcn < 1 || pgcn > pgcit->nr_of_pgci_srp)
        return nullptr;
    return pgcit->pgci_srp[pgcn - 1].pgc;
}

// The first cell (from 1) of program pgn of chain pgc, or 0.
int first_cell(const pgc_t &pgc, int pgn) {
    if (pgc.program_map == nullptr || pgn < 1 || pgn > pgc.nr_of_programs)
        return 0;
    const int cell = pgc.program_map[pgn - 1];
    return cell >= 1 && cell <= pgc.nr_of_cells ? cell : 0;
}

title_playback_t unknown() { return title_playback_t{false, 0, {}}; }

} // namespace

int64_t DVDTimeMilliseconds(const dvd_time_t &time) {
    const int64_t seconds =
        int64_t{bcd(time.hour)} * 3600 + int64_t{bcd(time.minute)} * 60 + bcd(time.second);
    // The tens digit of the frames has two bits only; the top two are the rate.
    const int frames = ((time.frame_u >> 4) & 0x03) * 10 + (time.frame_u & 0x0f);
    int64_t frames_ms = 0;
    switch (time.frame_u >> 6) {
    case 1:
        frames_ms = frames * 1000 / 25;
        break;
    case 3:
        frames_ms = static_cast<int64_t>(std::floor(frames * 1000.0 / 29.97));
        break;
    default:
        break;
    }
    return seconds * 1000 + frames_ms;
}

title_playback_t DVDGetTitlePlayback(const ifo_handle_t *vts_ifo, int vts_title, int chapters) {
    if (vts_ifo == nullptr || chapters < 1 || chapters > MAX_CHAPTERS)
        return unknown();
    const vts_ptt_srpt_t *ptt_srpt = vts_ifo->vts_ptt_srpt;
    if (ptt_srpt == nullptr || ptt_srpt->title == nullptr || vts_title < 1 ||
        vts_title > ptt_srpt->nr_of_srpts)
        return unknown();
    const ttu_t &title = ptt_srpt->title[vts_title - 1];
    if (title.ptt == nullptr || chapters > title.nr_of_ptts)
        return unknown();

    title_playback_t playback{true, 0, {}};
    std::vector<int> chains; // counted ones, in the order the chapters reach them
    for (int chapter = 1; chapter <= chapters; chapter++) {
        const ptt_info_t &entry = title.ptt[chapter - 1];
        const pgc_t *pgc = program_chain(*vts_ifo, entry.pgcn);
        if (pgc == nullptr || pgc->cell_playback == nullptr)
            return unknown();
        const int start = first_cell(*pgc, entry.pgn);
        if (start == 0)
            return unknown();
        int end = pgc->nr_of_cells;
        if (chapter < chapters && title.ptt[chapter].pgcn == entry.pgcn) {
            const int next = first_cell(*pgc, title.ptt[chapter].pgn);
            if (next == 0)
                return unknown();
            end = next - 1;
        }
        if (end < start)
            return unknown();
        chapter_playback_t cells{entry.pgcn, start, end, 0};
        for (int cell = start; cell <= end; cell++)
            cells.duration_ms += DVDTimeMilliseconds(pgc->cell_playback[cell - 1].playback_time);
        playback.chapters.push_back(cells);
        if (std::find(chains.begin(), chains.end(), entry.pgcn) == chains.end()) {
            chains.push_back(entry.pgcn);
            playback.duration_ms += DVDTimeMilliseconds(pgc->playback_time);
        }
    }
    return playback;
}
