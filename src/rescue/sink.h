// The rescue's sink for the engine: the backup tree's files as file_sink_t
// writes them, except that a file the map of a resumed run lists, there at
// its full size, is written in place (nothing emptied, nothing removed), and
// that every new target gets its full size as it is opened, so that an
// interrupted file keeps its size and every block its offset.
#pragma once

#include "copy/target_sink.h"
#include "rescue/session.h"

class rescue_sink_t final : public target_sink_t {
  public:
    // Notes every target it opens in session.written.
    explicit rescue_sink_t(rescue_session_t &session);
    ~rescue_sink_t() override;

    // Keeps a file that a resumed run goes on writing.
    int remove_stale(const copy_target_t &target) override;
    // Settles the target's map entry (rescue_target); "Error opening %s\n"
    // and the system's text when a file kept in place can't be opened.
    int open(const copy_target_t &target) override;
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override;
    int close(const copy_target_t &target, bool complete) override;

  private:
    rescue_session_t &session_;
    file_sink_t new_files_;
    int fd_ = -1; // of a file written in place
};
