/*
 * Takes a file's line out of the manifest on the disk before the file changes, and builds the text
 * for a signal from that manifest and the digests settled since. The manifest is read once, at the
 * first call that needs it; after that manifest_ is changed first and then written out. settled_
 * stays apart because its lines are not on the disk yet.
 */
#include "checks/stale_manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "file_report.h"

stale_manifest_t::stale_manifest_t(const char *targetdir, const char *title_name, bool say)
    : say_(say) {
    // With an empty path_, read_once and touching do nothing and return 0.
    if (try_compose_path(path_, "%s/%s/%s", targetdir, title_name, MANIFEST_NAME) != 0)
        path_[0] = '\0';
}

int stale_manifest_t::read_once() {
    if (read_ || path_[0] == '\0')
        return 0;
    // Set before the outcome is known, so a failed read is reported once; later calls return 0,
    // which is why callers test failed_ too.
    read_ = true;
    if (::access(path_, F_OK) != 0)
        return 0;
    if (read_manifest(path_, &manifest_) != 0) {
        failed_ = true;
        return 1;
    }
    exists_ = true;
    return 0;
}

void stale_manifest_t::hold() {
    if (dir_ == nullptr || failed_)
        return;
    if (settled_.empty()) {
        title_directory_hold_manifest(*dir_, std::string());
        return;
    }
    // Works on a copy, since manifest_ must not gain lines that the disk lacks.
    manifest_t left = manifest_;
    update_manifest(&left, {}, settled_);
    title_directory_hold_manifest(*dir_, format_manifest(left));
}

void stale_manifest_t::settled(const std::string &path, const char *hex) {
    if (read_once() != 0 || failed_)
        return;
    // A path settled twice keeps just its newer digest.
    std::erase_if(settled_, [&](const manifest_digest_t &d) { return d.path == path; });
    settled_.push_back(manifest_digest_t{path, hex});
    hold();
}

int stale_manifest_t::touching(const char *targetname) {
    if (path_[0] == '\0' || failed_)
        return 0;
    if (read_once() != 0)
        return 1;
    const std::string path = manifest_path_of(targetname);
    // A file written whole that changes again loses the line a signal would give it.
    if (std::erase_if(settled_, [&](const manifest_digest_t &d) { return d.path == path; }) > 0)
        hold();
    const auto listed = std::lower_bound(
        manifest_.entries.begin(), manifest_.entries.end(), path,
        [](const manifest_entry_t &entry, const std::string &key) { return entry.path() < key; });
    if (!exists_ || listed == manifest_.entries.end() || listed->path() != path)
        return 0;
    drop_manifest_entry(&manifest_, path);
    // What a signal leaves lacks the line before the file on the disk does.
    hold();
    if (manifest_.entries.empty() && manifest_.other_lines.empty()) {
        exists_ = false;
        // A manifest that is already gone counts as removed.
        if (::unlink(path_) != 0 && errno != ENOENT) {
            const int saved_errno = errno;
            say_file("Error removing %s\n%s\n", path_, std::strerror(saved_errno));
            return 1;
        }
    } else if (write_manifest(path_, manifest_) != 0) {
        return 1;
    }
    // Reached only after the manifest was replaced or removed, so the line never announces a
    // change that failed.
    if (say_)
        say_file_after((path + " is no longer in ").c_str(),
                       "%s: the run writes it without --checksums\n", path_);
    return 0;
}
