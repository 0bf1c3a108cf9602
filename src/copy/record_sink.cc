#include "copy/record_sink.h"

#include <algorithm>
#include <sys/stat.h>

void record_sink_t::ended(record_file_t &file, bool complete) {
    record_file_ended(record_, file, complete);
    if (refresh_ != nullptr)
        refresh_(context_);
}

int record_sink_t::touch(const char *targetname) {
    if (hook_ == nullptr ||
        std::find(touched_.begin(), touched_.end(), targetname) != touched_.end())
        return 0;
    touched_.emplace_back(targetname);
    return hook_->touching(targetname);
}

int record_sink_t::remove_stale(const copy_target_t &target) {
    struct stat st;
    if (::lstat(target.targetname, &st) != 0)
        return sink_.remove_stale(target);
    if (touch(target.targetname) != 0)
        return 1;
    const int result = sink_.remove_stale(target);
    if (result == 0 && ::lstat(target.targetname, &st) != 0) {
        record_file_t &file = record_file_entry(record_, target.targetname);
        file.result = record_result_t::removed;
        ended(file, true);
    }
    return result;
}

int record_sink_t::open(const copy_target_t &target) {
    record_file_t &file = record_file_entry(record_, target.targetname);
    // A title VOB's later run keeps what an earlier run of it did.
    if (file.result == record_result_t::removed)
        file.result = record_result_t::written;
    // A file written beside changes only as it is closed whole.
    if ((!sink_.writes_beside(target) && touch(target.targetname) != 0) ||
        sink_.open(target) != 0) {
        ended(file, false);
        return 1;
    }
    record_.current = static_cast<int>(&file - record_.files.data());
    if (refresh_ != nullptr)
        refresh_(context_);
    return 0;
}

int record_sink_t::close(const copy_target_t &target, bool complete) {
    // A title VOB written beside is renamed over the old one after its last run.
    const copy_job_t &job = target.job;
    const bool last = job.open == target_open_t::replace ||
                      job.range.target_offset_bytes + job_bytes(job) >= job.target_bytes;
    if (complete && last && sink_.writes_beside(target) && touch(target.targetname) != 0) {
        sink_.close(target, false);
        ended(record_file_entry(record_, target.targetname), false);
        return 1;
    }
    const int result = sink_.close(target, complete);
    ended(record_file_entry(record_, target.targetname), complete && result == 0);
    return result;
}
