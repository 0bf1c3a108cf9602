// What the record of a title directory vouches for: the files that an
// earlier run of the same disc wrote whole, with a mode that puts the same
// bytes under the same names. A rescue over such a file keeps its bytes where
// the disc no longer gives them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The files of title_dir's discvault.log that an earlier run of the disc
// disc_id wrote whole, by their names in the record ("VIDEO_TS/VTS_01_1.VOB",
// "MOVIE.iso"), each with its size then. Read from the newest line back; a
// file counts when the newest line that lists it has it "written" by a run
// of that disc whose mode writes the same bytes there (mode itself; or any
// of -M, -T and -F, which copy the disc's files whole), or when the lines
// after that one only list it "failed" or "incomplete" at that same size in
// runs without --rescue (a copy written beside that left the file as it
// was). A line that can't be read, or that names another disc or none,
// ends the search for the files not settled by then. Nothing for a record
// that isn't there or can't be read; nothing printed.
// Example: auto whole = earlier_whole_files("/backup/MOVIE", id, "-M");
std::map<std::string, int64_t> earlier_whole_files(const char *title_dir, const char *disc_id,
                                                   const char *mode);
