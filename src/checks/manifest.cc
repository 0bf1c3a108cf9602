/*
 * Turns a manifest's text into two lists and back: checksum lines sorted by path, and the other
 * lines as they came. parse_manifest establishes the order; the binary search in find_entry and
 * the merge in update_manifest depend on it, and the single-line changes insert or erase in place
 * to keep it. Writing formats the whole manifest and hands the text to replace_own_file. An entry
 * stores just its line, and its path is a view into that line, so the view must not be used after
 * the line is moved or changed.
 */
#include "checks/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backup/own_file.h"
#include "file_report.h"
#include "path.h"

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The path of a sha256sum line ("<64 hex>  name" or "<64 hex> *name"), or
// empty for any other line. An escaped line (starting with '\') names a file
// whose name holds a backslash or a newline; it is left as an other line.
std::string_view checksum_path(const std::string &line) {
    // 64 digits, two separators and at least one byte of path make 67. This also keeps the
    // substr(66) of an entry's path() within its line.
    if (line.size() < 67) {
        return "";
    }
    for (std::size_t i = 0; i < 64; ++i) {
        if (!is_hex(line[i])) {
            return "";
        }
    }
    if (line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) {
        return "";
    }
    // The view points into line, so it is good only as long as the caller's string lives
    // unchanged.
    return std::string_view(line).substr(66);
}

// Gives the first entry whose path is not below path, which may be the end or another path's
// entry; callers compare before they use it as a match.
std::vector<manifest_entry_t>::iterator find_entry(manifest_t *manifest, std::string_view path) {
    return std::lower_bound(
        manifest->entries.begin(), manifest->entries.end(), path,
        [](const manifest_entry_t &entry, std::string_view key) { return entry.path() < key; });
}

// The path inside line must equal path, or the entry lands out of order and later searches miss
// it.
void put_line(manifest_t *manifest, const std::string &path, std::string line) {
    const auto at = find_entry(manifest, path);
    if (at != manifest->entries.end() && at->path() == path) {
        at->line = std::move(line);
        return;
    }
    manifest->entries.insert(at, manifest_entry_t{std::move(line)});
}

} // namespace

void say_manifest_write_failed(const char *manifest_path, const char *, int error,
                               const file_failure_t &) {
    say_file("Error writing %s\n%s\n", manifest_path, std::strerror(error));
}

manifest_t parse_manifest(const std::string &text) {
    manifest_t manifest;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Without a final newline this goes one past the size, which ends the loop: for "a\nb" the
        // last start is 4 with a size of 3.
        start = end + 1;
        if (checksum_path(line).empty()) {
            manifest.other_lines.push_back(std::move(line));
        } else {
            manifest.entries.push_back(manifest_entry_t{std::move(line)});
        }
    }
    // Sorted once; of the lines of one path the last stays. A manifest this
    // program wrote is in order already, one in reverse order needs turning.
    std::vector<manifest_entry_t> &entries = manifest.entries;
    const auto before = [](const manifest_entry_t &a, const manifest_entry_t &b) {
        return a.path() < b.path();
    };
    const auto not_before = [](const manifest_entry_t &a, const manifest_entry_t &b) {
        return a.path() >= b.path();
    };
    const auto not_after = [](const manifest_entry_t &a, const manifest_entry_t &b) {
        return a.path() <= b.path();
    };
    // No pair with a >= b means strictly ascending, so this also rules out duplicates.
    const bool ascending =
        std::adjacent_find(entries.begin(), entries.end(), not_before) == entries.end();
    // Strictly descending as well: reversing lines of equal path would put the earlier one last,
    // and the wrong one would be kept. Such a list goes to the stable sort instead.
    const bool descending = !ascending && std::adjacent_find(entries.begin(), entries.end(),
                                                             not_after) == entries.end();
    if (descending) {
        std::reverse(entries.begin(), entries.end());
    } else if (!ascending) {
        // Stable, so that lines of one path keep their order in the text and the latest ends its
        // group.
        std::stable_sort(entries.begin(), entries.end(), before);
    }
    // Closes the gaps in place, keeping the last of each group: for paths A, A, B the first is
    // skipped, the second moves to 0, B moves to 1, and kept ends at 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].path() == entries[i].path()) {
            continue;
        }
        // Avoids moving a string onto itself, which could lose its content.
        if (kept != i) {
            entries[kept] = std::move(entries[i]);
        }
        ++kept;
    }
    entries.resize(kept);
    return manifest;
}

int read_manifest(const char *manifest_path, manifest_t *manifest) {
    *manifest = manifest_t{};
    std::string text;
    int error = 0;
    switch (read_own_file(manifest_path, MANIFEST_MAX_BYTES, &text, &error)) {
    case own_result_t::done:
        break;
    case own_result_t::missing:
        return 0;
    case own_result_t::refused:
        return 1;
    case own_result_t::failed:
        say_file("Error reading %s\n%s\n", manifest_path, std::strerror(error));
        return 1;
    }
    *manifest = parse_manifest(text);
    return 0;
}

// hex must be 64 digits: with the two blanks the path then starts at byte 66, where path() looks
// for it.
void set_manifest_digest(manifest_t *manifest, const std::string &path, const char *hex) {
    put_line(manifest, path, std::string(hex) + "  " + path);
}

// A merge of two sorted lists. With old lines A, B, D, dropped B and digests for B and C, the
// result is A, the new B, C, D: a digest wins over a drop of the same path.
void update_manifest(manifest_t *manifest, std::vector<std::string> dropped,
                     std::vector<manifest_digest_t> digests) {
    std::sort(dropped.begin(), dropped.end());
    std::stable_sort(
        digests.begin(), digests.end(),
        [](const manifest_digest_t &a, const manifest_digest_t &b) { return a.path < b.path; });
    std::vector<manifest_entry_t> merged;
    merged.reserve(manifest->entries.size() + digests.size());
    std::vector<manifest_entry_t> &old = manifest->entries;
    std::size_t i = 0;
    std::size_t k = 0;
    while (i < old.size() || k < digests.size()) {
        // With <= a digest comes up before the old line of the same path, which can then be
        // skipped; with < both lines would stay.
        if (k < digests.size() && (i == old.size() || digests[k].path <= old[i].path())) {
            // Of the digests of one path the last counts; it replaces an old line.
            if (k + 1 < digests.size() && digests[k + 1].path == digests[k].path) {
                ++k;
                continue;
            }
            if (i < old.size() && old[i].path() == digests[k].path) {
                ++i;
            }
            merged.push_back(manifest_entry_t{digests[k].hex + "  " + digests[k].path});
            ++k;
            continue;
        }
        // Here i is below old.size(): once the old lines are used up, the branch above takes each
        // remaining digest.
        if (!std::binary_search(dropped.begin(), dropped.end(), old[i].path())) {
            merged.push_back(std::move(old[i]));
        }
        ++i;
    }
    old = std::move(merged);
}

void drop_manifest_entry(manifest_t *manifest, const std::string &path) {
    const auto at = find_entry(manifest, path);
    if (at != manifest->entries.end() && at->path() == path) {
        manifest->entries.erase(at);
    }
}

std::string format_manifest(const manifest_t &manifest) {
    std::string text;
    // Adds up the exact size first, one more per line for its newline, so that the text is
    // allocated once.
    std::size_t bytes = 0;
    for (const manifest_entry_t &entry : manifest.entries) {
        bytes += entry.line.size() + 1;
    }
    for (const std::string &line : manifest.other_lines) {
        bytes += line.size() + 1;
    }
    text.reserve(bytes);
    for (const manifest_entry_t &entry : manifest.entries) {
        text += entry.line;
        text += '\n';
    }
    for (const std::string &line : manifest.other_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

int write_manifest(const char *manifest_path, const manifest_t &manifest) {
    int error = 0;
    std::string failed_path;
    switch (
        replace_own_file(manifest_path, format_manifest(manifest), 0666, &error, &failed_path)) {
    case own_result_t::done:
        return 0;
    case own_result_t::failed:
        say_manifest_write_failed(manifest_path, nullptr, error, file_failure_t{});
        return 1;
    case own_result_t::missing:
    case own_result_t::refused:
        break;
    }
    return 1;
}

std::string manifest_path_of(const char *targetname) {
    // The image lies in the title directory itself; no file of VIDEO_TS ends so.
    const std::string name = base_name(targetname);
    // The name needs something before the suffix: "MOVIE.iso" is returned as it is, a bare ".iso"
    // gets the VIDEO_TS/ prefix. The comparison is case-sensitive.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".iso") == 0)
        return name;
    return "VIDEO_TS/" + name;
}
