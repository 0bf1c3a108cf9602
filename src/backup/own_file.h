// The program's own files in a title directory (the rescue map, the
// manifest, the record, their temporaries) and the backup's files that a
// comparison reads: opened one safe way. Never through a final symbolic
// link where the program creates or replaces a file, never one of more
// than one link (a hard link: written, the other name's file would change
// too), never blocking on a
// FIFO, checked to be a regular file before a byte is read or written, read
// within the size a real one can have. A replacement is a new file created
// exclusively, flushed, renamed over the old one, the directory flushed.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "file_report.h"

enum class own_result_t {
    done,    // the file was opened, read or replaced
    missing, // no file by that name (nothing printed)
    refused, // "%s is not a regular file" (or "... has more than one link ...", "%s is
             // larger than ..."), printed
    failed,  // a system call failed: *error holds errno, nothing printed
};

// How a name that is a symbolic link is taken.
enum class own_links_t { refuse, follow };

// Opens path with flags (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...) and
// mode, adding O_NOFOLLOW (for own_links_t::refuse), O_NONBLOCK and
// O_CLOEXEC, and keeps the descriptor only for a regular file, in blocking
// mode again. Returns done with *fd set; missing; refused after the line
// "%s is not a regular file" (a link, FIFO, directory, socket or device
// there), or after
// "%s has more than one link; the program keeps its own files under one name"
// (a hard link: a write would change the file of the other name too); failed
// with *error set.
// Example: int fd, error; if (open_own_file(p, O_RDONLY, 0, own_links_t::refuse, &fd, &error) ...
own_result_t open_own_file(const char *path, int flags, mode_t mode, own_links_t links, int *fd,
                           int *error);

// The whole of the regular file at path (never followed through a link), of
// at most max_bytes: read within that bound whatever the file claims.
// Returns done with *text; missing; refused after "%s is not a regular file"
// or "%s is larger than %lld bytes, more than the program writes there";
// failed with *error set.
own_result_t read_own_file(const char *path, std::size_t max_bytes, std::string *text, int *error);

// Room on the disk for the replacements of one own file that a run saves
// again and again (a rescue map): its temporary "<path>.new", created empty
// by this run, with room set aside past its end, so that the next
// replacement writes into blocks it holds already and a full disk still
// takes it. The temporary goes (and its room with it) when the value does.
struct own_room_t {
    std::string temp_path; // "<path>.new" while room is held, else empty
    int fd = -1;           // of the temporary, as created
    dev_t device = 0;      // the temporary's identity, to know it is still ours
    ino_t inode = 0;

    own_room_t() = default;
    own_room_t(const own_room_t &) = delete;
    own_room_t &operator=(const own_room_t &) = delete;
    ~own_room_t();
};

// The least room set aside for an own file saved again and again; a longer
// one gets twice its last text.
constexpr off_t OWN_ROOM_BYTES = 64 * 1024;

// The room for replacing the file at path: OWN_ROOM_BYTES, or twice the
// file's size where that is more.
off_t own_room_bytes(const char *path);

// Sets room_bytes aside for replacing path. A regular file left at
// "<path>.new" by an earlier run is removed first. Returns 0, or errno with no room held and
// nothing printed (a file system that can't set room aside, a full disk,
// anything but a regular file at the temporary's name): the replacement
// then creates its temporary as it comes.
// Example: own_room_t room; (void)reserve_own_room(room, map_path, own_room_bytes(map_path));
int reserve_own_room(own_room_t &room, const char *path, off_t room_bytes);

// Removes the room's temporary, if still ours, giving its room back.
void release_own_room(own_room_t &room);

// Replaces the file at path by text: writes "<path>.new", created new and
// exclusively with mode (less the umask), flushes it to the disk, renames it
// over path and flushes the directory. A regular file of one link left at
// "<path>.new" by an earlier run is removed first; anything else there, or
// at path itself, is refused ("%s is not a regular file", or the line of
// more than one link). With room (held for path), the text goes into the
// room's temporary instead, and after the rename room is set aside again
// for the next replacement. Returns done; refused after its line; failed
// with *error set and *failed_path naming the file the system refused (the
// temporary is removed). Before the rename fails nothing at path changed; a
// failed flush of the directory comes after it. A failed write or flush of
// the temporary is noted in failure (when given) for the standard line
// (file_report.h): the write at the byte it was to write, the flush
// (fdatasync, close) at byte 0 as every flush.
// Example: own_result_t r = replace_own_file(path, text, 0644, &error, &where);
own_result_t replace_own_file(const char *path, const std::string &text, mode_t mode, int *error,
                              std::string *failed_path, own_room_t *room = nullptr,
                              file_failure_t *failure = nullptr);

// replace_own_file with the calls alone that a signal handler may make, on
// names prepared before: bytes of text written into temp ("<path>.new",
// created exclusively with mode; a regular file of one link left there is
// removed first), flushed, renamed over path (only where a regular file of
// one link or nothing stands), and dir_path, the directory, flushed.
// Returns 0, or the errno of the step that failed (the temporary removed).
int replace_own_file_now(const char *path, const char *temp, const char *dir_path, const char *text,
                         std::size_t bytes, mode_t mode);

// The check a run makes of one of its own names before it reads a block,
// and its dry run the same: refused when something other than a regular
// file stands at path (looked at through a final link only for
// own_links_t::follow), or with own_links_t::refuse a file of more than one
// link; nothing there, or a regular file of one name, passes. Returns 0, or
// 1 after "%s is not a regular file" or the line of more than one link.
// Example: if (refuse_unsafe_own_name("/backup/MOVIE/SHA256SUMS.new", own_links_t::refuse)) ...
int refuse_unsafe_own_name(const char *path, own_links_t links);

// Flushes the directory that holds path, so that a rename or a new name in
// it lasts. Returns 0, or errno.
int flush_directory_of(const char *path);
