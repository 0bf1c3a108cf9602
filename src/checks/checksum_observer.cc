/*
 * Hashes targets while they are written and merges the digests into the title directory's
 * manifest. target_begun opens a file's stream or goes on with it, chunk_written feeds it as long
 * as the bytes arrive without a gap, and target_closed settles the digest once the last part is
 * closed. finish or keep_whole then goes through save, merge and digest, where a file whose stream
 * doesn't cover it is read back from the disk. start must come first, since the streams live in
 * the worker it makes.
 */
#include "checks/checksum_observer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "checks/manifest.h"
#include "file_report.h"
#include "handles.h"
#include "path.h"

namespace {

void say_read_error(const char *targetname, int saved_errno) {
    say_file("Error reading %s\n%s\n", targetname, std::strerror(saved_errno));
}

} // namespace

int checksum_observer_t::start() {
    worker_.reset(hash_worker_start());
    return worker_ ? 0 : 1;
}

// The pointer leads into files_, so it holds only until target_begun adds another file.
checksum_observer_t::file_t *checksum_observer_t::find(const char *targetname) {
    for (file_t &file : files_) {
        if (file.targetname == targetname) {
            return &file;
        }
    }
    return nullptr;
}

void checksum_observer_t::target_removed(const char *targetname) {
    removed_.push_back(manifest_path_of(targetname));
}

int removal_telling_sink_t::remove_stale(const copy_target_t &target) {
    const int result = sink_.remove_stale(target);
    // A removal that failed isn't told, so merge doesn't drop that file's line on its account.
    if (result == 0) {
        checksums_.target_removed(target.targetname);
    }
    return result;
}

// One entry serves all parts of a target. A part that replaces the file or starts at offset 0
// begins a new digest; a later part goes on with the open one only when it starts where the last
// chunk ended. With 1000 bytes hashed, a part at 1000 continues, while one at 1500 marks the file
// for reading back.
void checksum_observer_t::target_begun(const copy_target_t &target) {
    const copy_job_t &job = target.job;
    file_t *file = find(target.targetname);
    if (file == nullptr) {
        file_t added;
        added.targetname = target.targetname;
        added.path = manifest_path_of(target.targetname);
        files_.push_back(std::move(added));
        file = &files_.back();
    }
    // An index and not a pointer, as files_ may move its elements when it grows.
    current_ = static_cast<std::size_t>(file - files_.data());
    const bool from_start =
        job.open == target_open_t::replace || job.range.target_offset_bytes == 0;
    if (!from_start) {
        // A later run appended to the target: the same digest goes on.
        if (file->stream < 0 || file->next_offset_bytes != job.range.target_offset_bytes) {
            file->read_back = true;
        }
        return;
    }
    // Finishing is what frees the old stream's context in the worker; its digest covers bytes now
    // being written anew and is thrown away.
    if (file->stream >= 0) {
        char unused[SHA256_HEX_BYTES];
        hash_finish(worker_.get(), file->stream, unused);
    }
    file->stream = hash_stream_open(worker_.get());
    file->next_offset_bytes = 0;
    file->read_back = false;
    file->hex.clear();
    if (file->stream < 0) {
        failed_ = true;
        hash_failed_ = true;
    }
}

void checksum_observer_t::chunk_written(const copy_target_t &target, int64_t offset_bytes,
                                        const unsigned char *data, std::size_t bytes) {
    // The file begun last is tried first; the search runs only when a chunk belongs to another
    // target.
    if (current_ >= files_.size() || files_[current_].targetname != target.targetname) {
        file_t *file = find(target.targetname);
        if (file == nullptr) {
            failed_ = true; // no target begun under this name
            return;
        }
        current_ = static_cast<std::size_t>(file - files_.data());
    }
    file_t &file = files_[current_];
    // Once a chunk lands elsewhere than expected, the byte order the digest needs is gone, so
    // read_back stays set for the following chunks too, until the target is begun from its start
    // again.
    if (file.read_back || file.stream < 0 || offset_bytes != file.next_offset_bytes) {
        file.read_back = true;
        return;
    }
    if (hash_feed(worker_.get(), file.stream, data, bytes) != 0) {
        failed_ = true;
        hash_failed_ = true;
    }
    file.next_offset_bytes += static_cast<int64_t>(bytes);
}

void checksum_observer_t::target_ended(const copy_target_t &, bool complete) {
    if (!complete) {
        failed_ = true;
    }
}

// When one of the conditions fails, the stream is left as it is and digest deals with the file
// later.
void checksum_observer_t::target_closed(const copy_target_t &target, bool complete) {
    const copy_job_t &job = target.job;
    file_t *file = find(target.targetname);
    if (!complete || file == nullptr || file->read_back || file->stream < 0 ||
        file->next_offset_bytes != job.target_bytes)
        return;
    // A part of 500 bytes at offset 1000 ends a target of 1500 bytes (1000 + 500 >= 1500), so it
    // is the last.
    const bool last = job.open == target_open_t::replace ||
                      job.range.target_offset_bytes + job_bytes(job) >= job.target_bytes;
    if (!last)
        return;
    char hex[SHA256_HEX_BYTES];
    const int finished = hash_finish(worker_.get(), file->stream, hex);
    // Dropped whether the digest worked or not, because hash_finish gives up an open stream either
    // way.
    file->stream = -1;
    if (finished != 0) {
        failed_ = true;
        hash_failed_ = true;
        return;
    }
    file->hex = hex;
    if (keeper_ != nullptr)
        keeper_->settled(file->path, hex);
}

// Hashes the file through a new stream, in pieces of HASH_SLOT_BYTES, so that one read fills at
// most one slot of the worker.
int checksum_observer_t::read_back(const file_t &file, char (&hex)[SHA256_HEX_BYTES]) {
    const char *targetname = file.targetname.c_str();
    file_ptr in(std::fopen(targetname, "rb"));
    if (!in) {
        say_read_error(targetname, errno);
        return 1;
    }
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(HASH_SLOT_BYTES);
    } catch (const std::bad_alloc &) {
        std::fputs(CHECKSUMS_OUT_OF_MEMORY_TEXT, stderr);
        return 1;
    }
    const int stream = hash_stream_open(worker_.get());
    if (stream < 0) {
        return 1;
    }
    std::size_t got;
    int fed = 0;
    while (fed == 0 && (got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        fed = hash_feed(worker_.get(), stream, buffer.data(), got);
    }
    // Kept here because the calls below may change errno before the message is made.
    const int saved_errno = errno;
    const bool read_failed = std::ferror(in.get()) != 0;
    // The stream is finished even after a failed feed, so that its context is freed.
    if (hash_finish(worker_.get(), stream, hex) != 0 || fed != 0) {
        return 1;
    }
    if (read_failed) {
        say_read_error(targetname, saved_errno);
        return 1;
    }
    return 0;
}

// Uses the digest settled by target_closed if there is one, else finishes the open stream, else
// reads the file back. The first two are then checked against the file's size on the disk.
int checksum_observer_t::digest(file_t &file, char (&hex)[SHA256_HEX_BYTES]) {
    if (!file.hex.empty()) {
        std::snprintf(hex, sizeof hex, "%s", file.hex.c_str());
    } else if (file.stream >= 0) {
        const int finished = hash_finish(worker_.get(), file.stream, hex);
        file.stream = -1;
        if (finished != 0) {
            return 1;
        }
    } else {
        file.read_back = true;
    }
    // The digest covers the file only when its bytes came from the first on,
    // in order, up to its end; anything else is hashed as it lies.
    struct stat info;
    if (stat(file.targetname.c_str(), &info) != 0) {
        say_read_error(file.targetname.c_str(), errno);
        return 1;
    }
    // If 4096 bytes were streamed but the file is 6144 long, the streamed digest covers only a
    // part, and read_back overwrites hex.
    if (file.read_back || info.st_size != file.next_offset_bytes) {
        return read_back(file, hex);
    }
    return 0;
}

int checksum_observer_t::finish(title_directory_t &dir) {
    if (failed_ || !worker_) {
        return 1;
    }
    // A file whose flush fails gets no line, and the manifest stays as it was.
    return save(dir, nullptr, true);
}

int checksum_observer_t::keep_whole(title_directory_t &dir, const std::vector<std::string> &whole) {
    // failed_ is not tested: a target left incomplete sets it, yet the files that came out whole
    // can still get their lines.
    if (hash_failed_ || !worker_) {
        return 1;
    }
    std::vector<std::string> kept;
    for (const std::string &targetname : whole) {
        if (find(targetname.c_str()) != nullptr) {
            kept.push_back(targetname);
        }
    }
    if (kept.empty()) {
        return 0;
    }
    return save(dir, &kept, false);
}

int checksum_observer_t::save(title_directory_t &dir, const std::vector<std::string> *only,
                              bool all_or_none) {
    if (dir.manifest_path[0] == '\0') {
        // Too long a path: compose_path says so.
        char manifest_path[PATH_BYTES];
        (void)compose_path(manifest_path, "%s/%s", dir.path, MANIFEST_NAME);
        return 1;
    }
    durable_save_t manifest_save;
    manifest_save.path = dir.manifest_path;
    manifest_save.mode = 0666;
    // lost names the files whose flush failed, so the lines to write are chosen in here and not
    // before the durable point.
    manifest_save.text = [&](const std::vector<std::string> &lost, std::string *text) {
        // What the run ends with replaces what a signal would have left.
        title_directory_hold_manifest(dir, std::string());
        const auto flushed = [&lost](const std::string &name) {
            return std::find(lost.begin(), lost.end(), name) == lost.end();
        };
        std::vector<std::string> kept;
        for (const file_t &file : files_) {
            if (only != nullptr &&
                std::find(only->begin(), only->end(), file.targetname) == only->end()) {
                continue;
            }
            if (!flushed(file.targetname)) {
                if (all_or_none) {
                    return durable_text_t::failed;
                }
                continue;
            }
            kept.push_back(file.targetname);
        }
        // With only null, an empty list still goes on to merge, as removed files may have lines to
        // drop.
        if (only != nullptr && kept.empty()) {
            return durable_text_t::skip;
        }
        return merge(dir.manifest_path, kept, text) == 0 ? durable_text_t::save
                                                         : durable_text_t::failed;
    };
    manifest_save.say_failed = say_manifest_write_failed;
    return title_directory_durable_point(dir, &manifest_save) == 0 ? 0 : 1;
}

// text is set only after all digests have succeeded, so a failure leaves it as it was.
int checksum_observer_t::merge(const char *manifest_path, const std::vector<std::string> &only,
                               std::string *text) {
    manifest_t manifest;
    if (read_manifest(manifest_path, &manifest)) {
        return 1;
    }
    // A file written again after its removal gets its new line.
    std::vector<manifest_digest_t> digests;
    for (file_t &file : files_) {
        if (std::find(only.begin(), only.end(), file.targetname) == only.end()) {
            continue;
        }
        char hex[SHA256_HEX_BYTES];
        if (digest(file, hex)) {
            return 1;
        }
        digests.push_back(manifest_digest_t{file.path, hex});
    }
    update_manifest(&manifest, removed_, std::move(digests));
    *text = format_manifest(manifest);
    return 0;
}
