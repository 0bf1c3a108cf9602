// A manifest never lists a file with bytes it did not hash: the line of a
// file in the title directory's SHA256SUMS goes before a run first writes or
// removes the file. A run with --checksums puts the new line back at its
// end; any other run leaves the file without one.
#pragma once

#include <string>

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

  private:
    char path_[PATH_BYTES] = {};
    bool say_;
    bool read_ = false; // the manifest was read (or found missing)
    bool failed_ = false;
    manifest_t manifest_;
};
