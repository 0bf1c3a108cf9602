// The checksum manifest of a title directory, <target>/<title name>/SHA256SUMS,
// in the format of GNU sha256sum, so that `sha256sum -c SHA256SUMS` run in the
// title directory checks the backup:
//   3a1f...e9c0  VIDEO_TS/VIDEO_TS.IFO
// one line per file, 64 lower-case hex digits, two blanks, the path relative
// to the title directory, sorted by path (byte order).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backup/title_identity.h" // MANIFEST_NAME
#include "file_report.h"

// A title directory's manifest has a line for each of at most some thousand
// files; lines a user added are kept, within this bound.
constexpr std::size_t MANIFEST_MAX_BYTES = std::size_t{256} << 20;

struct manifest_entry_t {
    std::string line; // the whole line as written, without its newline
    // The path, relative to the title directory: "VIDEO_TS/VTS_01_1.VOB".
    std::string_view path() const { return std::string_view(line).substr(66); }
};

struct manifest_t {
    std::vector<manifest_entry_t> entries; // sorted by path, one per path
    // Lines of an existing manifest that are no checksum line (a comment, a
    // tag-style line, an escaped name); kept in their order after the entries.
    std::vector<std::string> other_lines;
};

// "VIDEO_TS/<file>", the manifest's path of <targetdir>/<title name>/VIDEO_TS/<file>.
std::string manifest_path_of(const char *targetname);

// Reads the manifest at manifest_path into manifest (read_own_file: never
// through a link, never a FIFO, at most MANIFEST_MAX_BYTES). A missing file
// gives an empty manifest. A later line for a path replaces an earlier one.
// Returns 0, or 1 after a line on standard error (the file exists and can't
// be read, or is no regular file).
// Example: manifest_t m; if (read_manifest("/backup/MOVIE/SHA256SUMS", &m)) return 1;
int read_manifest(const char *manifest_path, manifest_t *manifest);

// Reads manifest text (lines ending in '\n'; a last line without one counts).
manifest_t parse_manifest(const std::string &text);

// Sets the line of path to hex (64 lower-case hex digits), in its sorted place.
// Example: set_manifest_digest(&m, "VIDEO_TS/VTS_01_1.VOB", hex);
void set_manifest_digest(manifest_t *manifest, const std::string &path, const char *hex);

// A digest for update_manifest: path as in the manifest, hex its 64 digits.
struct manifest_digest_t {
    std::string path;
    std::string hex;
};

// Drops the lines of the paths in dropped, then sets the line of each digest
// (the last of one path counts), in one pass over the manifest: what a run
// that wrote a few files costs whatever the manifest's size.
// Example: update_manifest(&m, {"VIDEO_TS/VTS_01_2.VOB"}, {{"VIDEO_TS/VTS_01_1.VOB", hex}});
void update_manifest(manifest_t *manifest, std::vector<std::string> dropped,
                     std::vector<manifest_digest_t> digests);

// Removes the line of path, if any.
void drop_manifest_entry(manifest_t *manifest, const std::string &path);

// The file's text: the entries, then the other lines, each ending in '\n'.
std::string format_manifest(const manifest_t &manifest);

// Writes manifest to manifest_path atomically: into "<manifest_path>.new",
// created new, flushed to the disk, then renamed over the old one
// (replace_own_file), so that the old file stays as it was unless the new one
// is complete. Returns 0, or 1 after a line on standard error and the
// system's text, or "%s is not a regular file" (the new file is removed).
int write_manifest(const char *manifest_path, const manifest_t &manifest);

// The line of a manifest's replacement that the system refused: "Error
// writing %s\n%s\n" with the manifest's path (whichever file the system
// refused) and the system's text (a durable_save_t's say_failed).
void say_manifest_write_failed(const char *manifest_path, const char *failed_path, int error,
                               const file_failure_t &failure);
