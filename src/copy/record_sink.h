// What a run does to the files of its title directory, told to the run's
// record by a sink wrapped around the run's own: every target opened, how
// its close went, every file removed. The first time the run touches a file
// (to write it or to remove it) a hook hears of it first, so that what the
// program keeps about the file's old bytes (a manifest line) can go before
// the bytes change.
#pragma once

#include <string>
#include <vector>

#include "backup/record_files.h"
#include "copy/target_sink.h"

// Told before a file of the title directory first changes in a run.
class touch_hook_t {
  public:
    virtual ~touch_hook_t() = default;
    // targetname is about to be written or removed. Returns 0, or 1 after
    // its lines (the change is then not made).
    virtual int touching(const char *targetname) = 0;
};

// Two hooks told in turn; the second only when the first went well.
class touch_hooks_t final : public touch_hook_t {
  public:
    touch_hooks_t(touch_hook_t *first, touch_hook_t *second) : first_(first), second_(second) {}
    int touching(const char *targetname) override {
        if (first_ != nullptr && first_->touching(targetname) != 0)
            return 1;
        return second_ != nullptr ? second_->touching(targetname) : 0;
    }

  private:
    touch_hook_t *first_;
    touch_hook_t *second_;
};

// Everything goes to the wrapped sink as it is; record.files and
// record.current follow what happened, and refresh(context) is called after
// each change of them (the record's interrupt line is laid out anew). A
// target whose open or close fails, or that is closed incomplete, is
// "failed"; one removed that was there before is "removed". The hook hears
// of a target that the sink writes beside the file it replaces only as it
// is closed whole, before the file changes.
class record_sink_t final : public target_sink_t {
  public:
    record_sink_t(target_sink_t &sink, run_record_t &record, touch_hook_t *hook,
                  void (*refresh)(void *context), void *context)
        : sink_(sink), record_(record), hook_(hook), refresh_(refresh), context_(context) {}
    int remove_stale(const copy_target_t &target) override;
    int open(const copy_target_t &target) override;
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override {
        return sink_.write(target, offset_bytes, data, bytes);
    }
    int close(const copy_target_t &target, bool complete) override;
    bool writes_beside(const copy_target_t &target) const override {
        return sink_.writes_beside(target);
    }

  private:
    int touch(const char *targetname);
    void ended(record_file_t &file, bool complete);

    target_sink_t &sink_;
    run_record_t &record_;
    touch_hook_t *hook_;
    void (*refresh_)(void *);
    void *context_;
    std::vector<std::string> touched_;
};
