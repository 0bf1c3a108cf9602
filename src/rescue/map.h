// The record of a rescue run: for every file it writes, which byte ranges
// were read, could not be read, or were not tried yet. Kept as a text file
// beside the backup's VIDEO_TS, one range a line:
//
//   # discvault rescue map
//   # disc: SAMPLE 0123456789abcdef0123456789abcdef
//   # run: -M
//   # phase: trimming
//   VTS_01_1.VOB 0x00000000 0x00A00000 +
//   VTS_01_1.VOB 0x00A00000 0x00001000 -
//   VTS_01_1.VOB 0x00A01000 0x00100000 *
//   VTS_01_1.VOB 0x00B01000 0x3FD00000 ?
//
// Positions and sizes are bytes, in hexadecimal. The ranges of a file stand
// together, in order, each starting where the one before ends, the first at
// 0: they cover the whole file. The states are ddrescue's (map_ranges.h):
// + read, ? not tried, * not trimmed, / not scraped, - bad. The phase line
// says where the run that kept the map stopped ("retrying 2": in the second
// retry pass; "finished": it ended); a map without one (an earlier
// version's) counts as finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backup/own_file.h"
#include "rescue/map_ranges.h"
#include "rescue/rescue_phase.h"

struct map_file_t {
    std::string name;    // a VIDEO_TS file name, "VTS_01_1.VOB"
    map_ranges_t ranges; // adjacent, from 0 to the file's size; neighbours differ
    int64_t size_bytes() const { return ranges.empty() ? 0 : ranges.back().end_bytes(); }
};

struct rescue_map_t {
    std::string disc_name; // the volume label or the -n name, for people
    std::string disc_id;   // 32 lower-case hex digits of DVDDiscID: the disc's identity
    std::string run;       // the mode's options, "-t 2 -s 1 -e 3"
    rescue_phase_t phase = rescue_phase_t::copying; // where the run stopped
    int retry_pass = 0;                             // with retrying: the pass, from 1
    // For people: the blocks unreadable so far, and how many of them lie only
    // in what the disc never plays ("# unreadable: " line); -1: no line.
    int64_t unreadable_blocks = -1;
    int64_t unplayed_unreadable_blocks = 0;
    std::vector<map_file_t> files; // in the order the run writes them
    // files' indexes by name, kept by parse_rescue_map and map_add_file, so
    // that finding a file costs the same in a map of a hundred thousand
    // names; one added another way is found all the same.
    std::unordered_map<std::string, std::size_t> index;
};

constexpr int64_t MAP_MAX_FILE_BYTES = int64_t{1} << 40; // no VIDEO_TS file comes near
// A map of a whole double-layer disc with every other block unreadable holds
// about 4.3 million ranges of some 35 bytes a line: 256 MiB is far beyond any.
constexpr std::size_t MAP_MAX_TEXT_BYTES = std::size_t{256} << 20;

// Reads a map's text. Returns 0 with map filled; returns the number (from 1)
// of the first line that breaks the format, with *why set to a fixed text.
// Example: int line = parse_rescue_map(text, &map, &why); if (line) ... line, why
int parse_rescue_map(const std::string &text, rescue_map_t *map, const char **why);

// The map's text, as parse_rescue_map reads it.
std::string format_rescue_map(const rescue_map_t &map);

// Writes the map to path atomically: into "<path>.new" beside it, created
// new (or into room, the room held for it), flushed to the disk, then renamed
// over path (replace_own_file). Returns 0; 1 after "Error writing the map %s\n%s\n"
// naming the file and the system's text (and, after a failed write or flush
// of it, the standard "<file>: write|flush error at byte <offset>: <system
// text>" line), or "%s is not a regular file" for anything but a file at
// either name.
int save_rescue_map(const rescue_map_t &map, const char *path, own_room_t *room = nullptr);

// The lines of a map's save that the system refused: "Error writing the map
// %s\n%s\n" with the file it refused (the map or its temporary) and the
// system's text, then the standard line of a failed write or flush of the
// temporary, if that was it (a durable_save_t's say_failed).
void say_map_save_failed(const char *map_path, const char *failed_path, int error,
                         const file_failure_t &failure);

// Reads the map at path (read_own_file: never through a link, never a FIFO,
// at most MAP_MAX_TEXT_BYTES). Returns 0 with map filled, 1 when there is no
// file at path (nothing printed), 2 after one line saying why the file was
// refused.
int load_rescue_map(const char *path, rescue_map_t *map);

// What save_rescue_map and load_rescue_map do with a map's text, for every
// kind of map: text written to path as save_rescue_map writes it; the file
// at path read as load_rescue_map reads it, within max_bytes, and given to
// parse, which returns 0 or the line it found damaged (with why).
int save_map_text(const char *path, const std::string &text, own_room_t *room = nullptr);
int load_map_text(const char *path, std::size_t max_bytes,
                  const std::function<int(const std::string &text, const char **why)> &parse);

// The file named name, or null.
map_file_t *map_find_file(rescue_map_t &map, const std::string &name);

// A new entry for name, size_bytes long and untried (an empty range list
// for 0 bytes), at the end of the map.
map_file_t &map_add_file(rescue_map_t &map, const std::string &name, int64_t size_bytes);

// Gives the bytes [pos_bytes, pos_bytes + size_bytes) the state, merging
// with neighbours of the same state. The range must lie inside the file.
void map_mark(map_file_t &file, int64_t pos_bytes, int64_t size_bytes, range_state state);

// The state of the byte at pos_bytes of the file: of the range that holds
// it, untried past the last one. The ranges are in order.
range_state map_state_at(const map_file_t &file, int64_t pos_bytes);

// Gives every range of the file in state from the state to.
void map_mark_all(map_file_t &file, range_state from, range_state to);

// At the start of a new attempt (the map's run finished): every bad block
// is not scraped again, so that the attempt tries each once more (a cleaned
// disc, another drive).
void map_untry_bad(map_file_t &file);

// The sum of the bytes of the file's ranges in the state, and their count.
struct map_count_t {
    int64_t bytes = 0;
    int64_t ranges = 0;
};
map_count_t map_count(const map_file_t &file, range_state state);
map_count_t map_count(const rescue_map_t &map, range_state state);

// "<blocks> of them are not scraped yet: the same command without --quick
// tries each once\n", after the last line of a quick run that left some.
void say_unscraped_blocks(int64_t blocks);

// "# unreadable: 176 blocks, 0 in what the disc plays, 176 only in what it
// never plays\n", the maps' line for people; "" for unreadable_blocks < 0.
std::string map_unreadable_line(int64_t unreadable_blocks, int64_t unplayed_unreadable_blocks);

// Where every unreadable block lies only in what the disc never plays (and
// there is one): "Every unreadable block lies in what the disc never plays:
// what it plays is whole, as on a disc with structure protection\n".
void say_only_unplayed(int64_t unreadable_blocks, int64_t unplayed_unreadable_blocks);

// The last line of a rescue that left blocks unread:
// "<unreadable> of <blocks> blocks could not be read (<size> in <ranges>
// range(s), <played> of them in played cells); they hold zeros, and <map>
// lists them\n", the size in KiB below 1 MiB, else in MiB to a tenth.
// Returns the line said, without the '\n' (what the run's record holds as
// its summary); callers give the map's path absolute, as the record's paths
// are and as the summary of a complete run names its title directory.
std::string say_unread_blocks(int64_t unreadable_blocks, int64_t blocks, long long ranges,
                              int64_t played_unreadable_blocks, const char *map_path);

// The line of a rescue over an earlier complete backup whose blocks the
// disc no longer gave, and which kept the earlier bytes: "<n> blocks could
// not be read; the earlier backup's bytes stand for them\n" ("1 block ...
// for it"); nothing for 0.
void say_kept_blocks(int64_t kept_blocks);
