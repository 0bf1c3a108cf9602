// A rescue's walk of the disc's navigation on the medium (disc/nav_walk.h)
// costs no try that the rescue would not make anyway: the walk never reads a
// block that the map holds as tried and failed (nor one it holds as read:
// that comes from the backup), and the try of each block that failed in the
// walk stands for the rescue's own: its phases go as they would, but every
// read that holds such a block fails without being made.
#pragma once

#include <cstdint>
#include <string>

#include "disc/disc.h"
#include "rescue/map.h"

// Adds to reads->skipped the blocks of file that the map holds as bad (-),
// not trimmed (*) or not scraped (/), and to reads->kept those it holds as
// read, which the backup's file at path holds: file holds the blocks of the
// medium from first_block on, in their order (a whole file of the disc, or
// the image). Call rescue_walk_skips_done once all are in.
// Example: rescue_walk_skip(map.image, 0, "/backup/X/X.iso", &dvd->walk_reads);
void rescue_walk_skip(const map_file_t &file, int64_t first_block, const std::string &path,
                      walk_reads_t *reads);

// The map of a file-mode rescue whose targets are whole files of the disc
// (-M, -T, -F: the target's bytes are the disc file's, in video_ts): each
// file's blocks as rescue_walk_skip says, where the disc's file system
// tells where the file lies.
void rescue_walk_skip_files(const rescue_map_t &map, disc_t *dvd, const std::string &video_ts,
                            walk_reads_t *reads);

// Sorts reads->skipped and reads->kept and merges skipped's neighbours.
void rescue_walk_skips_done(walk_reads_t *reads);

// True when blocks [first_block, first_block + blocks) of the medium hold one
// that dvd's walk of the navigation tried and failed (disc.h's nav_walk):
// the read fails as that try did, and is not made. A read of that block alone
// takes the walk's try as its own (the block is tried once in all), so a
// later one (a retry pass) reads it.
// Example: if (rescue_walk_failed_read(dvd, first + block, 1)) return false;
bool rescue_walk_failed_read(disc_t *dvd, int64_t first_block, int blocks);
