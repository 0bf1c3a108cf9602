// The fixed message texts of each kind of target: IFO, BUP, menu VOB and
// title VOB. Every line the engine and the file sink print about a target
// comes from here.
//
// The classic messages keep their spellings on purpose ("faild", "opending",
// "tile set", "Turncated", "coping", "secified", ...): scripts match them
// byte for byte, so a fix of their spelling would break those scripts.
#pragma once

#include <string>

#include "copy/copy_job.h"

enum class copy_kind_t { ifo, bup, menu, title };

copy_kind_t kind_of(const video_ts_file_t &file);

// "The IFO file %s exists will try to over write it.\n" and its kin.
void say_target_exists(const copy_target_t &target);
// "The IFO %s file is not valid, it may be a directory\n" and its kin.
void say_target_not_valid(const copy_target_t &target);
// "Faild opending IFO for tile set %d\n", "Faild opending MENU VOB\n", ...
void say_source_open_failed(const copy_target_t &target);
// "Error reading IFO for title set %d\n", "Error reading TITLE VOB\n", ...;
// for the image "Error reading %s at block %lld\n" (the medium, its block,
// from the target's failure).
void say_read_failed(const copy_target_t &target);
// "Error writing %s\n" for IFO and BUP, "Error writing MENU VOB\n", ...;
// for the image "Error writing %s\n%s\n" with the system's text of the
// target's failure (nothing without one).
void say_write_failed(const copy_target_t &target);
// For a file of the disc whose size is no whole number of blocks (or too
// large): "The IFO of title set %d doesn't have a valid DVD size\n", the BUP's,
// the Menu VOB's, "The Title VOB number %d of title set %d doesn't have a
// valid DVD size\n".
std::string invalid_size_text(const video_ts_file_t &file);
