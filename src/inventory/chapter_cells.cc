/*
 * Turns a range of chapters into lists of first and last sectors by following the IFO's tables:
 * chapter to program chain and program, program to first cell, cell to sectors. DVDGetChapterCells
 * walks the range one group of chapters at a time, and each helper checks its number before using
 * it as an index. A helper that finds a bad number calls fail and returns null, 0 or false, on
 * which the caller returns the record at once. DVDGetTitleCells then sorts the cells and trims
 * overlaps, in that order, since the trimming compares neighbours.
 */
#include "inventory/chapter_cells.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "inventory/sorts.h"

namespace {

void fail(chapter_cells_t &cells, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Also drops cells already gathered from earlier groups, so a failure halfway never leaves a
// partial list. A message longer than 255 bytes is cut by vsnprintf.
void fail(chapter_cells_t &cells, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    cells.cell_start_sector.clear();
    cells.cell_end_sector.clear();
    cells.error = line;
}

// The chapter table entry of chapter (from 1), or nullptr after fail().
const ptt_info_t *chapter_entry(const ttu_t &title, int chapter, chapter_cells_t &cells) {
    // Only the upper bound is tested: callers pass start_chapter, already checked to be at least
    // 1, or a later chapter.
    if (chapter > title.nr_of_ptts || title.ptt == nullptr) {
        fail(cells, "Chapter %d is missing from the title set's chapter table, which lists %d\n",
             chapter, title.ptt == nullptr ? 0 : title.nr_of_ptts);
        return nullptr;
    }
    return &title.ptt[chapter - 1];
}

// Program chain pgcn (from 1) of the title set, or nullptr after fail().
const pgc_t *program_chain(const ifo_handle_t &vts_ifo, int pgcn, int chapter,
                           chapter_cells_t &cells) {
    const pgcit_t *pgcit = vts_ifo.vts_pgcit;
    if (pgcit == nullptr || pgcit->pgci_srp == nullptr) {
        fail(cells, "The title set's IFO has no program chain table\n");
        return nullptr;
    }
    // The chain number comes from the disc and counts from 1, so 0 is refused too, before pgcn - 1
    // becomes an index.
    if (pgcn < 1 || pgcn > pgcit->nr_of_pgci_srp) {
        fail(cells, "Chapter %d points to program chain %d, but the title set has %d chains\n",
             chapter, pgcn, pgcit->nr_of_pgci_srp);
        return nullptr;
    }
    const pgc_t *pgc = pgcit->pgci_srp[pgcn - 1].pgc;
    if (pgc == nullptr) {
        fail(cells, "Program chain %d of the title set could not be read\n", pgcn);
    }
    return pgc;
}

// The first cell (from 1) of program pgn of chain pgc, where chapter begins,
// or 0 after fail().
int first_cell(const pgc_t &pgc, int pgcn, int pgn, int chapter, chapter_cells_t &cells) {
    if (pgc.program_map == nullptr) {
        fail(cells, "Program chain %d has no program map\n", pgcn);
        return 0;
    }
    if (pgn < 1 || pgn > pgc.nr_of_programs) {
        fail(cells, "Chapter %d points to program %d of program chain %d, which has %d programs\n",
             chapter, pgn, pgcn, pgc.nr_of_programs);
        return 0;
    }
    // The map holds cell numbers from 1. With a map of 1, 4, 7, program 3 starts at cell 7, which
    // is valid only if the chain has at least 7 cells.
    const int cell = pgc.program_map[pgn - 1];
    if (cell < 1 || cell > pgc.nr_of_cells) {
        fail(cells,
             "Program %d of program chain %d starts at cell %d, but the chain has %d cells\n", pgn,
             pgcn, cell, pgc.nr_of_cells);
        return 0;
    }
    return cell;
}

// Appends cells start_cell to end_cell (from 1, both included) of chain pgc.
bool append_cells(const pgc_t &pgc, int pgcn, int start_cell, int end_cell,
                  chapter_cells_t &cells) {
    if (pgc.cell_playback == nullptr) {
        fail(cells, "Program chain %d has no cell table\n", pgcn);
        return false;
    }
    for (int cell = start_cell; cell <= end_cell; ++cell) {
        const cell_playback_t &playback = pgc.cell_playback[cell - 1];
        // Sectors are unsigned in the IFO but int in the lists. With the last sector at most
        // INT_MAX and the first not above it, both casts keep their value. Sectors 100 to 100 are
        // one block; 100 to 99 are refused.
        if (playback.last_sector < playback.first_sector || playback.last_sector > INT_MAX) {
            fail(cells, "Cell %d of program chain %d has sectors %u to %u, no run of blocks\n",
                 cell, pgcn, playback.first_sector, playback.last_sector);
            return false;
        }
        cells.cell_start_sector.push_back(static_cast<int>(playback.first_sector));
        cells.cell_end_sector.push_back(static_cast<int>(playback.last_sector));
    }
    return true;
}

} // namespace

chapter_cells_t DVDGetChapterCells(const ifo_handle_t *vts_ifo, int vts_title, int chapters,
                                   int start_chapter, int end_chapter) {
    chapter_cells_t cells;
    // Past this test 1 <= start_chapter <= end_chapter <= chapters holds, which the loop below
    // relies on.
    if (start_chapter < 1 || end_chapter < start_chapter || end_chapter > chapters) {
        fail(cells, "Chapters %d to %d are not a range of the title's %d chapters\n", start_chapter,
             end_chapter, chapters);
        return cells;
    }
    if (chapters > MAX_CHAPTERS) {
        fail(cells, "The title claims %d chapters, more than a DVD-Video title can have\n",
             chapters);
        return cells;
    }
    const vts_ptt_srpt_t *ptt_srpt = vts_ifo == nullptr ? nullptr : vts_ifo->vts_ptt_srpt;
    if (ptt_srpt == nullptr || ptt_srpt->title == nullptr) {
        fail(cells, "The title set's IFO has no chapter table\n");
        return cells;
    }
    if (vts_title < 1 || vts_title > ptt_srpt->nr_of_srpts) {
        fail(cells, "Title %d of the title set is missing from its chapter table, which lists %d\n",
             vts_title, ptt_srpt->nr_of_srpts);
        return cells;
    }
    const ttu_t &title = ptt_srpt->title[vts_title - 1];

    int chapter = start_chapter;
    // Each pass handles one group and moves chapter past it, so the loop ends. With chapters 1 to
    // 3 in chain 1 and 4 to 5 in chain 2, the range 2 to 5 takes two passes: 2 to 3, then 4 to 5.
    while (chapter <= end_chapter) {
        const ptt_info_t *first = chapter_entry(title, chapter, cells);
        if (first == nullptr) {
            return cells;
        }
        const int pgcn = first->pgcn;
        const pgc_t *pgc = program_chain(*vts_ifo, pgcn, chapter, cells);
        if (pgc == nullptr) {
            return cells;
        }
        // Extend the group while the next chapter of the range stays in this
        // chain; next is then the chapter after the group when it is in this
        // chain too, else nullptr.
        int last = chapter;
        const ptt_info_t *next = nullptr;
        // The bound is the title's last chapter, not end_chapter, because the chapter after the
        // range may mark where the last cell lies. For the range 2 to 3 with chapter 4 in the same
        // chain, the loop stops with last 3 and next at chapter 4.
        while (last < chapters) {
            next = chapter_entry(title, last + 1, cells);
            if (next == nullptr) {
                return cells;
            }
            if (next->pgcn != pgcn) {
                next = nullptr;
                break;
            }
            if (last == end_chapter) {
                break;
            }
            ++last;
            // Cleared so that running out of chapters leaves null, and the group then runs to the
            // chain's last cell.
            next = nullptr;
        }
        const int start_cell = first_cell(*pgc, pgcn, first->pgn, chapter, cells);
        if (start_cell == 0) {
            return cells;
        }
        int end_cell = pgc->nr_of_cells;
        if (next != nullptr) {
            const int next_cell = first_cell(*pgc, pgcn, next->pgn, last + 1, cells);
            if (next_cell == 0) {
                return cells;
            }
            // If the next chapter starts at cell 7, this group ends at cell 6.
            end_cell = next_cell - 1;
        }
        // Happens when the next chapter's program starts at or before this group's first cell:
        // with both at cell 5, end_cell is 4.
        if (end_cell < start_cell) {
            fail(cells,
                 "Chapters %d to %d end at cell %d of program chain %d, before their first "
                 "cell %d\n",
                 chapter, last, end_cell, pgcn, start_cell);
            return cells;
        }
        if (!append_cells(*pgc, pgcn, start_cell, end_cell, cells)) {
            return cells;
        }
        chapter = last + 1;
    }
    return cells;
}

// The two ends are tested separately, so the range 10 to 20 of 12 chapters becomes 10 to 12 with
// only end_cut set. Values below 1 pass through unchanged; DVDGetChapterCells refuses them.
chapter_range_t clamp_chapter_range(int chapters, int start_chapter, int end_chapter) {
    chapter_range_t range{start_chapter, end_chapter, false, false};
    if (range.end_chapter > chapters) {
        range.end_chapter = chapters;
        range.end_cut = true;
    }
    if (range.start_chapter > chapters) {
        range.start_chapter = chapters;
        range.start_cut = true;
    }
    return range;
}

void align_end_sector(int *cell_start_sector, int *cell_end_sector, int size) {
    // Stops one short of the end because each step reads the next start; a size of 0 or 1 changes
    // nothing. Cells 0 to 60 and 50 to 90 become 0 to 49 and 50 to 90.
    for (int i = 0; i + 1 < size; ++i) {
        // No disc sector is negative; INT_MIN is only kept from overflowing.
        if (cell_end_sector[i] >= cell_start_sector[i + 1] && cell_start_sector[i + 1] != INT_MIN) {
            cell_end_sector[i] = cell_start_sector[i + 1] - 1;
        }
    }
}

chapter_cells_t DVDGetTitleCells(const ifo_handle_t *vts_ifo, const titles_t &title,
                                 int start_chapter, int end_chapter) {
    chapter_cells_t cells =
        DVDGetChapterCells(vts_ifo, title.vts_title, title.chapters, start_chapter, end_chapter);
    // Is 0 after a failure, and the error text is returned as it came.
    const int length = static_cast<int>(cells.cell_start_sector.size());
    bsort_min_to_max(cells.cell_start_sector.data(), cells.cell_end_sector.data(), length);
    align_end_sector(cells.cell_start_sector.data(), cells.cell_end_sector.data(), length);
    return cells;
}
