// A manifest never lists a file with bytes it did not hash: the line of a
// file in the title directory's SHA256SUMS goes before a run first writes or
// removes the file. A run with --checksums puts the new line back at its
// end; any other run leaves the file without one. For a signal that ends a
// run with --checksums, the title directory holds the manifest as it is on
// the disk with the line of each file written whole since (settled).
#pragma once

#include <string>
#include <vector>

#include "backup/title_directory.h"
#include "checks/manifest.h"
#include "copy/record_sink.h"
#include "path.h"

class stale_manifest_t final : public touch_hook_t {
  public:
    // The manifest of targetdir/title_name. say: each dropped line is told
    // (the run writes no manifest of its own, and runs at -v 1 or more) as
    // "%s is no longer in %s: the run writes it without --checksums\n".
    stale_manifest_t(const char *targetdir, const char *title_name, bool say);

    // Drops targetname's line, if the manifest has one, and replaces the
    // manifest at once (removes it when no line is left, since an empty one
    // fails sha256sum -c). Returns 0, or 1 after the manifest's lines.
    int touching(const char *targetname) override;

    // From now on the manifest a signal leaves is held in dir
    // (title_directory_hold_manifest).
    void hold_for_signal(title_directory_t &dir) { dir_ = &dir; }

    // path ("VIDEO_TS/VTS_01_1.VOB") was written whole, its digest hex, and
    // stands under its name: the manifest a signal leaves gets its line,
    // until the run touches it again.
    void settled(const std::string &path, const char *hex);

  private:
    int read_once();
    void hold();

    char path_[PATH_BYTES] = {};
    bool say_;
    bool read_ = false; // the manifest was read (or found missing)
    bool failed_ = false;
    manifest_t manifest_; // as it is on the disk
    bool exists_ = false; // there was a manifest to read
    title_directory_t *dir_ = nullptr;
    std::vector<manifest_digest_t> settled_; // the lines of the files written whole
};
