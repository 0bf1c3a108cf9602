// The source seam: what the engine reads a target's bytes from. One object
// per kind of source with the same few calls, chosen once for a job:
// domain_source_t below reads one libdvdread domain of a title set (an IFO
// or BUP as bytes, a VOB domain as blocks); copy/medium_source.h reads
// ranges of the whole medium. The readers (block_reader.h) read through it
// and never through a libdvdread handle of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <dvdread/dvd_reader.h>

#include "handles.h"

class copy_source_t {
  public:
    virtual ~copy_source_t() = default;

    // Reads blocks [first_block, first_block + blocks) of the source into
    // data (room for blocks * 2048 bytes) in one call. Returns blocks when
    // every block came, else fewer or -1, with errno as the failed read left
    // it (0 when it left none).
    // Example: if (source.read_blocks(1500, 512, data) != 512) ... read failure
    virtual ssize_t read_blocks(int64_t first_block, int64_t blocks, unsigned char *data) = 0;

    // Reads size_bytes from byte offset_bytes of a source read as bytes (an
    // IFO, a BUP). Returns the bytes that came, or -1, errno as for read_blocks.
    virtual ssize_t read_bytes(int64_t offset_bytes, unsigned char *data,
                               std::size_t size_bytes) = 0;

    // The libdvdread file the source reads, for the rescue's reads past the
    // page cache (rescue/direct_reads.h); null for a source of no domain.
    virtual dvd_file_t *domain_file() const { return nullptr; }
};

// One domain of a title set, opened with DVDOpenFile and owned.
// Example: domain_source_t source(DVDOpenFile(reader, 1, DVD_READ_TITLE_VOBS));
class domain_source_t final : public copy_source_t {
  public:
    explicit domain_source_t(dvd_file_t *file) : file_(file) {}
    bool is_open() const { return file_ != nullptr; }
    ssize_t read_blocks(int64_t first_block, int64_t blocks, unsigned char *data) override;
    ssize_t read_bytes(int64_t offset_bytes, unsigned char *data, std::size_t size_bytes) override;
    dvd_file_t *domain_file() const override { return file_.get(); }

  private:
    dvd_file_ptr file_;
};
