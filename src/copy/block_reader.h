// The reader seam: how the engine reads its source. chunked_reader_t below
// reads in order and gives up at the first failed chunk; the rescue's reader
// (rescue/reader.h) and verify's (checks/verify.h) read on past a block that
// fails, and the read watch (checks/read_watch.h) stands in front of another
// and notes whether a read failed.
#pragma once

#include <cstddef>

#include <dvdread/dvd_reader.h>

#include "copy/chunk_buffer.h"
#include "copy/copy_job.h"
#include "copy/copy_source.h"

// stopped: the run was ended by a failure the reader's side has reported
// already (a rescue's flush before its map save); the engine adds no line.
enum class read_result_t { done, read_failed, write_failed, stopped };

// Where a reader hands what it read: the engine writes it to the sink at its
// own offset in the target and shows it to the observers.
class block_consumer_t {
  public:
    // blocks blocks of the domain, from block first_block, in data. Returns
    // 0, or 1 when they could not be written (the reader stops and returns
    // write_failed). Pieces may come in any order and any size, each once.
    virtual int put(int first_block, const unsigned char *data, int blocks) = 0;

  protected:
    ~block_consumer_t() = default;
};

class block_reader_t {
  public:
    virtual ~block_reader_t() = default;

    // Reads the whole source read as bytes (an IFO or a BUP) from its
    // start: size_bytes into data. Returns true when every byte arrived.
    virtual bool read_bytes(const copy_target_t &target, copy_source_t &source, unsigned char *data,
                            std::size_t size_bytes) = 0;

    // Reads blocks [first_block, first_block + blocks) of the source
    // through buffer (CHUNK_BYTES at least) and hands them to out.
    // Returns done when every block was handed over, read_failed when the
    // policy gives up on a block, write_failed when out refused a piece.
    // Prints nothing: the engine says the kind's line.
    // Example: switch (reader.read_run(target, file, 0, 1500, buffer, out)) ...
    virtual read_result_t read_run(const copy_target_t &target, copy_source_t &source,
                                   int first_block, int blocks, chunk_buffer &buffer,
                                   block_consumer_t &out) = 0;

    // The image (target.job.source set): every range of target.job.ranges of
    // the medium, handed to out. By default each range in turn with read_run
    // (ranges that follow each other on the medium as one run), ending at the
    // first that doesn't end done.
    virtual read_result_t read_ranges(const copy_target_t &target, chunk_buffer &buffer,
                                      block_consumer_t &out);
};

// The plain policy: the run in chunks of CHUNK_BLOCKS, in order, each read with
// DVDReadBlock (block_read.h: one call, then block by block when it comes back short); the
// first chunk that does not come back whole ends the run (read_failed). Byte
// files in one DVDReadBytes call.
// With keeps_good_prefix (the image's): where a chunk fails, its blocks are
// read one by one up to the first that fails, and those before it still go
// out; the first failed block is where the run ends, none after it is tried.
class chunked_reader_t final : public block_reader_t {
  public:
    explicit chunked_reader_t(bool keeps_good_prefix = false)
        : keeps_good_prefix_(keeps_good_prefix) {}
    bool read_bytes(const copy_target_t &target, copy_source_t &source, unsigned char *data,
                    std::size_t size_bytes) override;
    read_result_t read_run(const copy_target_t &target, copy_source_t &source, int first_block,
                           int blocks, chunk_buffer &buffer, block_consumer_t &out) override;

  private:
    read_result_t read_good_prefix(const copy_target_t &target, copy_source_t &source, int block,
                                   int chunk_blocks, chunk_buffer &buffer, block_consumer_t &out);
    bool keeps_good_prefix_;
};
