// --checksums: the SHA-256 of every target a run writes, from the very bytes
// the engine wrote, hashed in a second thread (hash_worker.h), and at the end
// the title directory's SHA256SUMS (manifest.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/title_directory.h"
#include "checks/hash_worker.h"
#include "checks/stale_manifest.h"
#include "copy/chunk_observer.h"
#include "copy/target_sink.h"
#include "copy/written_files.h"

class checksum_observer_t final : public chunk_observer_t {
  public:
    // Starts the hashing thread. Returns 0, or 1 after its line.
    int start();

    void target_begun(const copy_target_t &target) override;
    void chunk_written(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
                       std::size_t bytes) override;
    void target_ended(const copy_target_t &target, bool complete) override;

    // The sink's word that targetname, left by an earlier backup, is gone.
    void target_removed(const char *targetname);

    // The sink's word that it closed target (complete: closed whole, and
    // where it was written beside, renamed over its name). A target whose
    // last part that was, its bytes hashed in order from its first up to
    // its size, has its digest finished here and told to keeper (for the
    // manifest a signal leaves, stale_manifest.h), when one is given.
    void target_closed(const copy_target_t &target, bool complete);
    void tell_settled(stale_manifest_t *keeper) { keeper_ = keeper; }

    // After a run in which every target ended complete: finishes every
    // digest and merges them into the title directory's SHA256SUMS
    // (dir.manifest_path), replaced atomically at the directory's durable
    // point, so that no line vouches for bytes that are not on the disk
    // (every file the run wrote, dir.written, flushed first; a failed flush
    // is a failed write of that file, written_files_t::flush). The lines of
    // the files the run wrote are replaced, those of files it removed and
    // did not write again are dropped, all others are kept. A target whose
    // bytes did not arrive in order from its first byte (a rescue run fills
    // holes later, a resumed one writes only them) is hashed by reading the
    // file as it lies on the disk after its close. Writes nothing when a
    // target ended incomplete or a flush failed. Returns 0, or 1 after its
    // lines; the old manifest is then as it was.
    // Example: if (checksums.finish(dir)) return -1;
    int finish(title_directory_t &dir);

    // After a run that failed: the lines of the files in whole (target
    // names: what the run wrote whole, as its record says) are set from
    // their digests at the directory's durable point (one whose flush fails
    // gets no line, after the flush's lines); a file the run left
    // unfinished keeps no line (it lost it before it changed,
    // stale_manifest.h), one it removed neither, and the lines of files it
    // didn't touch stay. Writes nothing when no line would change. Returns
    // 0, or 1 after its lines; the manifest is then as the run left it.
    // Example: if (status != 0) (void)checksums.keep_whole(dir, whole);
    int keep_whole(title_directory_t &dir, const std::vector<std::string> &whole);

  private:
    struct file_t {
        std::string targetname;        // the path written
        std::string path;              // in the manifest: "VIDEO_TS/VTS_01_1.VOB"
        int stream = -1;               // the digest in the worker; -1 when none is open
        int64_t next_offset_bytes = 0; // where the next chunk must land to be streamed
        bool read_back = false;        // hash the file after the run instead
        std::string hex;               // the digest, once finished whole (else empty)
    };

    file_t *find(const char *targetname);
    int digest(file_t &file, char (&hex)[SHA256_HEX_BYTES]);
    int read_back(const file_t &file, char (&hex)[SHA256_HEX_BYTES]);
    // The manifest saved at dir's durable point with the lines of the files
    // in only (every file when null) set; all_or_none: nothing saved when a
    // flush failed. See finish.
    int save(title_directory_t &dir, const std::vector<std::string> *only, bool all_or_none);
    // The text of the manifest at manifest_path with the lines of the
    // removed files dropped and those of the files in only set.
    int merge(const char *manifest_path, const std::vector<std::string> &only, std::string *text);

    hash_worker_ptr worker_;
    std::vector<file_t> files_;        // in the order first written
    std::vector<std::string> removed_; // manifest paths of the files the run removed
    std::size_t current_ = 0;          // files_ index of the target begun last
    bool failed_ = false;              // a target ended incomplete, or a digest call failed
    bool hash_failed_ = false;         // a digest call failed: no digest can be trusted
    stale_manifest_t *keeper_ = nullptr;
};

// The run's sink with the removals told to the checksums: an earlier
// backup's file that the run takes away loses its manifest line. Everything
// else goes to the wrapped sink as it is.
class removal_telling_sink_t final : public target_sink_t {
  public:
    removal_telling_sink_t(target_sink_t &sink, checksum_observer_t &checksums)
        : sink_(sink), checksums_(checksums) {}
    int remove_stale(const copy_target_t &target) override;
    int open(const copy_target_t &target) override { return sink_.open(target); }
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override {
        return sink_.write(target, offset_bytes, data, bytes);
    }
    int close(const copy_target_t &target, bool complete) override {
        const int result = sink_.close(target, complete);
        checksums_.target_closed(target, complete && result == 0);
        return result;
    }
    bool writes_beside(const copy_target_t &target) const override {
        return sink_.writes_beside(target);
    }

  private:
    target_sink_t &sink_;
    checksum_observer_t &checksums_;
};
