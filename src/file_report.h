// Every line that names a file goes through here, so that a path shows the
// same way in each: as shown_text (disc_text.h) shows it on standard error,
// its control characters escaped on a terminal.
#pragma once

#include <cstdint>
#include <string>

// Writes one of the fixed texts on standard error: format is a printf format
// whose first conversion is the %s of path; the conversions after it take
// the arguments after path (the system's text of an error, as
// std::strerror(saved_errno), is one of them).
// Example: say_file("Error writing %s\n%s\n", targetname, std::strerror(saved_errno));
void say_file(const char *format, ...) __attribute__((format(printf, 1, 2)));

// As say_file, for a text whose path comes after other conversions: lead,
// formatted by the caller and naming no path, goes first as it is.
// Example: say_file_after(counts, "%s lists them\n", map_path);
void say_file_after(const char *lead, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// What failed on a file.
enum class file_io_t { read, write, flush };

// What failed on which file: noted where it happens (a seam of the copy), and
// said once the classic lines of the failure are out.
struct file_failure_t {
    bool failed = false;
    file_io_t io = file_io_t::read;
    std::string path;         // the disc's file for a read, the target's for a write
    int64_t offset_bytes = 0; // in that file
    int error = 0;            // the errno of the failed call; 0 when it left none
};

// Notes a failure into failure unless it is null or holds one already: the
// first failure is the one that ended the copy.
// Example: note_file_failure(target.failure, file_io_t::write, targetname, at, saved_errno);
void note_file_failure(file_failure_t *failure, file_io_t io, const char *path,
                       int64_t offset_bytes, int error);

// The detail after the classic lines of a failed read, write or flush:
// "<path>: <read|write|flush> error at byte <offset_bytes>: <system text>\n",
// error 0 shown as EIO's text (libdvdread's short reads leave no errno).
// Example: say_file_failure(targetname, file_io_t::write, 1048576, ENOSPC);
void say_file_failure(const char *path, file_io_t io, int64_t offset_bytes, int error);
void say_file_failure(const file_failure_t &failure);

// The detail after the classic lines of a directory that mkdir refused (or
// would refuse): "<path>: can't be created: <system text>\n".
// Example: say_directory_failure("/backup/MOVIE", EACCES);
void say_directory_failure(const char *path, int error);

// The same detail as text, the path as it is and no '\n' (for the record).
std::string file_failure_line(const file_failure_t &failure);

// After a read error of a run without --rescue:
// "run again with --rescue to read past unreadable blocks\n".
void say_rescue_hint();
