// --verify: the seams of a run that compares a backup with the disc instead
// of writing it. The mode reads what it would back up, as always; the sink
// compares each piece with the same bytes of the existing file and creates,
// removes and writes nothing; the reader goes on past a block the disc won't
// give. One line per file on standard error:
//   VTS_01_1.VOB: identical                      (only from -v 1)
//   VTS_01_1.VOB: differs from byte 1234567      (the first, counted from 0)
//   VTS_01_1.VOB: 2048 bytes instead of 4096     (the file's size, the disc's)
//   VTS_01_1.VOB: missing
//   VTS_01_1.VOB: can't be read: <system's text> (the backup's own file)
//   VTS_01_1.VOB is not a regular file           (never opened to wait on a FIFO)
// and, as it happens, for each run of blocks the disc won't give:
//   VTS_01_1.VOB: unreadable on the disc at byte 1048576
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/block_reader.h"
#include "copy/chunk_buffer.h"
#include "copy/target_sink.h"

class compare_sink_t final : public target_sink_t {
  public:
    // say_identical: each file that compares equal is told ("%s: identical\n", at -v 1).
    explicit compare_sink_t(bool say_identical) : say_identical_(say_identical) {}
    ~compare_sink_t() override;
    int remove_stale(const copy_target_t &target) override;
    int open(const copy_target_t &target) override;
    int write(const copy_target_t &target, int64_t offset_bytes, const unsigned char *data,
              std::size_t bytes) override;
    int close(const copy_target_t &target, bool complete) override;

    // The reader's word that the bytes [offset_bytes, offset_bytes + bytes) of
    // the open target could not be read from the disc; they come to write as
    // zeros, which are not compared. Prints the line when the range does not
    // go on from the last one.
    void unreadable(const copy_target_t &target, int64_t offset_bytes, int64_t bytes);

    // Ends the run: the line of every file not yet given, then
    // "%d of %d files identical\n". Returns the number of files that are not
    // identical (different, missing, not compared whole).
    // Example: return sink.finish() == 0 ? 0 : 4;
    int finish();

  private:
    bool say_identical_;
    struct range_t {
        int64_t offset_bytes;
        int64_t bytes;
    };
    struct file_t {
        std::string targetname;
        int64_t disc_bytes = 0;            // what the backup would hold: the end of the last piece
        int64_t file_bytes = 0;            // the existing file's size
        int64_t first_difference = -1;     // byte offset, -1 while none
        std::vector<range_t> unreadable{}; // in order, as the reader met them
        bool missing = false;
        int read_errno = 0;       // the backup's file could not be read
        bool not_regular = false; // a FIFO, directory, socket or device stands there
        bool given = false;       // its line was printed
    };

    file_t *find(const char *targetname);
    void compare(file_t &file, int64_t offset_bytes, const unsigned char *data, std::size_t bytes);
    void give_verdict(file_t &file);

    std::vector<file_t> files_; // in the order first opened
    std::size_t current_ = 0;   // files_ index of the open target
    int fd_ = -1;
    chunk_buffer buffer_; // the existing file's bytes of the piece being compared
};

// Reads like chunked_reader_t, but a chunk that comes back short is read
// again block by block, and each block that still fails is told to sink,
// zero-filled and handed on; so the run always reads to its end. A byte file
// (IFO, BUP) that can't be read in one call is read again block by block.
class verify_reader_t final : public block_reader_t {
  public:
    explicit verify_reader_t(compare_sink_t &sink) : sink_(sink) {}
    bool read_bytes(const copy_target_t &target, copy_source_t &source, unsigned char *data,
                    std::size_t size_bytes) override;
    read_result_t read_run(const copy_target_t &target, copy_source_t &source, int first_block,
                           int blocks, chunk_buffer &buffer, block_consumer_t &out) override;

  private:
    compare_sink_t &sink_;
};
