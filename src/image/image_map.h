// The map of a rescued image, in GNU ddrescue's mapfile format, so that
// ddrescuelog and ddrescueview read it; discvault's own lines are comments:
//
//   # Mapfile of a disc image, written by discvault
//   # disc: SAMPLE 0123456789abcdef0123456789abcdef
//   # run: --image
//   # current_pos  current_status  current_pass
//   0x00A00000     ?               1
//   #      pos        size  status
//   0x00000000  0x00A00000  +
//   0x00A00000  0x00001000  -
//   0x00A01000  0x3FE00000  ?
//
// Positions and sizes are bytes of the image. The ranges follow each
// other from 0 to the image's size, in ddrescue's states: + read, ? not
// tried, * not trimmed, / not scraped, - bad. The status line holds the
// phase the run stopped in: ? copying, * trimming, / scraping, - retrying
// (its pass), + finished; a map of an earlier version that stopped mid-run
// reads as copying.
#pragma once

#include <cstdint>
#include <string>

#include "rescue/map.h"

struct image_map_t {
    std::string disc_name; // the volume label or the -n name, for people
    std::string disc_id;   // 32 lower-case hex digits of DVDDiscID
    std::string run;       // "--image"
    int64_t current_pos_bytes = 0;
    rescue_phase_t phase = rescue_phase_t::copying; // the status line's
    int retry_pass = 0;                             // with retrying: the pass, from 1
    map_file_t image;                               // its ranges; the name is unused
    int64_t unreadable_blocks = -1;                 // for people, as rescue_map_t's
    int64_t unplayed_unreadable_blocks = 0;
};

// Reads a map's text. Returns 0 with map filled; returns the number (from 1)
// of the first line that breaks the format, with *why set to a fixed text.
// Example: int line = parse_image_map(text, &map, &why); if (line) ... line, why
int parse_image_map(const std::string &text, image_map_t *map, const char **why);

// The map's text, as parse_image_map and ddrescue read it.
std::string format_image_map(const image_map_t &map);

// Writes the map to path as the program's own files are replaced
// (backup/own_file.h). Returns 0; 1 after its line ("Error writing the map
// %s\n" and the system's text, or the refusal).
// With room, into the room held for it (save_map_text).
int save_image_map(const image_map_t &map, const char *path, own_room_t *room = nullptr);

// Reads the map at path (a regular file, never through a link). Returns 0
// with map filled, 1 when there is no file at path (nothing printed), 2
// after one line saying why it was refused.
int load_image_map(const char *path, image_map_t *map);
