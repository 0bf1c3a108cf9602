// SHA-256 digests computed in a second thread, beside the copy that feeds
// them. The copy hands over each chunk it writes; the chunk is copied into
// one of two slot buffers and the copy goes on at once while the worker
// hashes. Memory stays at the two slots whatever the sizes of the files.
// Every call is made from the one thread that owns the worker.
#pragma once

#include <cstddef>
#include <memory>

constexpr std::size_t HASH_SLOT_BYTES = 1024 * 1024; // bytes per slot buffer
constexpr std::size_t SHA256_HEX_BYTES = 65;         // 64 lower-case hex digits and the NUL

// The line of a run with --checksums that can't get the memory to hash.
inline constexpr char CHECKSUMS_OUT_OF_MEMORY_TEXT[] = "Out of memory for the checksums\n";

struct hash_worker_t;

// Starts the worker thread. Returns it, or null after one line on standard
// error (no memory, no thread, no SHA-256 in libcrypto).
// Example: hash_worker_ptr worker(hash_worker_start());
hash_worker_t *hash_worker_start();

// Waits for the chunks in flight, ends the thread and frees every stream.
void hash_worker_stop(hash_worker_t *worker);

struct hash_worker_stopper {
    void operator()(hash_worker_t *worker) const { hash_worker_stop(worker); }
};
using hash_worker_ptr = std::unique_ptr<hash_worker_t, hash_worker_stopper>;

// Begins a new digest. Returns its number (from 0, for the calls below), or
// -1 after a line on standard error.
int hash_stream_open(hash_worker_t *worker);

// Adds bytes to the digest of stream, in the order of the calls. Waits only
// while both slots are taken. Returns 0, or 1 after a line on standard error
// (a failed digest call: the stream's digest is then lost).
int hash_feed(hash_worker_t *worker, int stream, const unsigned char *data, std::size_t bytes);

// Waits for the chunks in flight and writes the digest of everything fed to
// stream into hex. The stream is closed. Returns 0, or 1 after a line on
// standard error.
// Example: char hex[SHA256_HEX_BYTES]; if (hash_finish(w, s, hex)) return 1;
int hash_finish(hash_worker_t *worker, int stream, char (&hex)[SHA256_HEX_BYTES]);
