// One rescue run around its copies: the map of the title directory (found,
// checked against the disc and the run, kept up to date, saved every 30
// seconds, on a signal and at the end), the tally of what could not be read,
// and how the run ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>

#include "backup/title_directory.h"
#include "copy/written_files.h"
#include "disc/disc.h"
#include "path.h"
#include "rescue/map.h"
#include "rescue/read_order.h"

constexpr auto RESCUE_MAP_SAVE_INTERVAL = std::chrono::seconds(30);

struct rescue_session_t {
    char map_path[PATH_BYTES] = {}; // <target>/<title name>/discvault.map
    rescue_map_t map;
    rescue_tally_t tally;
    // The blocks that hold zeros: bad, or not scraped by a quick run; what
    // the run's record says, kept at each checkpoint and at the end.
    int64_t unread_blocks = 0;
    rescue_policy_t policy;        // set before rescue_begin, which adds the map's retry pass
    bool resumed = false;          // the map was there when the run began
    std::set<std::string> settled; // the files this run has settled (kept or reset)
    // The targets written since the last save, flushed before each save: a
    // range is '+' in the saved map only once its bytes are on the disk.
    written_files_t written;
    // Where the map is kept, from rescue_hold_map_room on (borrowed): each
    // save is its durable point, the files of written flushed first.
    title_directory_t *directory = nullptr;
    // By file name: its ranges as of its last good flush (or as the run
    // found or reset it), what the map says of a file whose flush failed.
    std::map<std::string, map_ranges_t> flushed;
    std::chrono::steady_clock::time_point last_save;
    int save_failed = 0;       // a save failed: the run fails once its copy ends
    bool flush_failed = false; // a flush failed: the run ends as a failed write
    // The disc's IFOs that were parsed from their blocks (mended_ifo.h): the
    // map lists the blocks of them that neither the IFO nor the BUP gave.
    const disc_t *disc = nullptr;
    // Room on the disk for the map's next save, from rescue_hold_map_room on.
    own_room_t map_room;
    // The map is kept as the run ends: it lists those IFOs' blocks that only
    // their BUPs gave as unreadable too (the disc's own IFO lacks them).
    bool twins_unreadable = false;
    std::string summary; // the summary line rescue_end said, without its '\n'
    // By file name: the size of each file of VIDEO_TS that an earlier run of
    // this disc wrote whole (earlier_backup.h). One the map doesn't list,
    // there at the size the run gives it, is written in place, and where a
    // block can't be read it keeps its bytes (rescue_keeps_earlier).
    std::map<std::string, int64_t> earlier_whole;
    std::set<std::string> over_earlier; // the files this run writes over such bytes
    // The run's progress line, borrowed, set before rescue_begin (null:
    // none): the session, its reader and its flushes draw and measure on it.
    progress_line_t *progress = nullptr;
    // The title set the run names (-T, or -t's title): where the disc's
    // navigation reaches none of it, every chain's cells count as played
    // (reached_blocks.h); 0: none named.
    int named_title_set = 0;
};

// Starts the rescue of the disc dvd into targetdir/title_name: reads the map
// there, if any, and refuses one of another disc ("The map %s belongs to
// another disc (%s)"), of another run ("The map %s was kept by a run with
// %s"), or one it can't parse (with the line). disc_name goes into a new map
// for people to read; run_text is the mode's options ("-t 2"). Makes the
// signal handlers (interrupt.h) defer to rescue_checkpoint, which saves the
// map. A map whose run finished starts a new attempt: its bad blocks are
// not scraped again (map_untry_bad); one that stopped is gone on with, in
// its retry pass where it stopped in one. What a resumed run holds already
// is held on session.progress, which shows the flushes of session.written
// too. Returns 0; 1 after one line (nothing was written).
// Example: if (rescue_begin(session, dvd, "/backup", "MOVIE", "MOVIE", "-M")) return -1;
int rescue_begin(rescue_session_t &session, disc_t *dvd, const char *targetdir,
                 const char *title_name, const char *disc_name, const char *run_text);

// Once the title directory exists: the map is kept there from now on, its
// saves being the directory's durable points, which flush session.written
// (directory.written is set to it); sets room aside on its disk for the
// map's saves (own_room_t), so that a run that fills the disk still saves
// what it read. Where no room can be had, the saves go as they come.
void rescue_hold_map_room(rescue_session_t &session, title_directory_t &directory);

// The map's entry for the target file (by its name in VIDEO_TS), or null.
map_file_t *rescue_entry(rescue_session_t &session, const char *targetname);

// True when the map lists the target file and it is there at the size the
// map gives it: a resumed run goes on writing it in place; or when an
// earlier complete backup wrote it and it is there at that size.
bool rescue_resumable(rescue_session_t &session, const char *targetname);

// True when the target file holds an earlier complete backup's bytes, which
// this run writes over only with blocks it read.
bool rescue_keeps_earlier(const rescue_session_t &session, const char *targetname);

// The map's entry for a target file that will hold target_bytes, the first
// time this run asks for it: kept when the map has it at that size and the
// file is there with that size (*in_place: write into it as it is); for a
// file of an earlier complete backup (session.earlier_whole) there at that
// size, all of it untried and written in place; else started anew, all of
// it untried (*in_place false: create or empty it); when the map on the disk
// held any of its bytes as tried, the map is saved first (rescue_checkpoint's
// flush and save), so that it no longer claims them once the file changes.
// Later calls return the same entry with *in_place true. Returns null after a
// failed flush or save (its lines): the file must not be touched.
map_file_t *rescue_target(rescue_session_t &session, const char *targetname, int64_t target_bytes,
                          bool *in_place);

// After each change of the map: shows the count on the progress line, saves
// the map when RESCUE_MAP_SAVE_INTERVAL has passed since the last save, and
// stops the program there for a signal (the map saved first). Each save
// flushes every target written since the last one first; a file whose flush
// fails gets the kind's write line and "Error flushing %s: %s", and the map
// is saved with that file's ranges as of its last good flush. Returns 0, or
// 1 after such a failure: the copy must stop.
int rescue_checkpoint(rescue_session_t &session);

// Ends the run. mode_status is what the mode's run gave (0: every file was
// copied). Every target written since the last save is flushed first (a
// failure as in rescue_checkpoint: the map saved, EXIT_FAILED). Blocks that
// kept an earlier backup's bytes are told first ("%lld blocks could not be
// read; the earlier backup's bytes stand for them\n"). On success with every
// block read (or kept): removes the map and returns 0. With unreadable
// blocks: saves the map, prints the summary line (with the line of the blocks
// not scraped where a quick run left some) and returns EXIT_UNREADABLE.
// After another failure: saves the map and returns mode_status. A signal
// noted until the flush is done ends the program as at a checkpoint (the map
// saved).
int rescue_end(rescue_session_t &session, int mode_status);
