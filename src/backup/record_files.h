// The files a run touched, as its record lists them: record.files in the
// order first touched, and record.current, the one being written.
#pragma once

#include "backup/run_record.h"

// The entry of targetname (<targetdir>/<title name>/VIDEO_TS/<file>) in
// record.files, added at the end when it has none: named relative to its
// title directory ("VIDEO_TS/<file>"), result written. The reference holds
// until the next entry is added.
// Example: record_file_t &file = record_file_entry(record, "/b/MOVIE/VIDEO_TS/VTS_01_1.VOB");
record_file_t &record_file_entry(run_record_t &record, const char *targetname);

// file's write or removal has ended: its bytes as the file now holds them,
// its result failed unless complete, and no file of record is current.
// Example: record_file_ended(record, file, close_result == 0);
void record_file_ended(run_record_t &record, record_file_t &file, bool complete);
