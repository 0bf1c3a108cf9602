/*
 * Computes SHA-256 digests in a second thread, fed by one owning thread. hash_feed copies bytes
 * into a small ring of slots, hash_loop takes them out in the same order and updates the stream's
 * context, and hash_finish waits for the ring to empty before it reads the result. Several streams
 * can be open at once because each slot carries the context it belongs to. hash_worker_start comes
 * first; hash_worker_stop joins the thread and frees the worker.
 */
#include "checks/hash_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <pthread.h>
#include <vector>

#include "quiet_thread.h"

namespace {

// One slot can be filled while the other is hashed; hash_feed waits when both are taken.
constexpr int SLOTS = 2;

struct md_ctx_freer {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using md_ctx_ptr = std::unique_ptr<EVP_MD_CTX, md_ctx_freer>;

struct md_freer {
    void operator()(EVP_MD *md) const { EVP_MD_free(md); }
};
using md_ptr = std::unique_ptr<EVP_MD, md_freer>;

struct slot_t {
    std::unique_ptr<unsigned char[]> data; // HASH_SLOT_BYTES
    std::size_t bytes = 0;
    int stream = 0;
    EVP_MD_CTX *ctx = nullptr; // the stream's context, set with the bytes
};

} // namespace

// The lock guards full, stop and failed. A slot's contents are used without it: they belong to the
// owner until full counts the slot, then to the worker until full drops again.
struct hash_worker_t {
    md_ptr sha256;

    // The streams' contexts, by number; a finished stream holds null. Only
    // the owning thread touches this vector; the worker reaches a context
    // through the slot it hashes.
    std::vector<md_ctx_ptr> contexts;

    std::mutex lock;
    std::condition_variable filled;  // a slot was filled, or stop was set
    std::condition_variable emptied; // a slot was hashed
    slot_t slots[SLOTS];
    int next_fill = 0; // slot the owner fills next
    int next_hash = 0; // slot the worker hashes next
    int full = 0;      // slots waiting or being hashed
    bool stop = false;
    std::vector<char> failed; // by stream: a digest call failed in the worker

    // A plain pthread: std::thread keeps its start state on the heap, which
    // a child forked while it runs (the IFO guard's) would count as lost.
    pthread_t thread{};
};

namespace {

void *hash_loop(void *worker) {
    auto *w = static_cast<hash_worker_t *>(worker);
    std::unique_lock<std::mutex> held(w->lock);
    for (;;) {
        w->filled.wait(held, [w] { return w->full > 0 || w->stop; });
        // stop ends the loop only when no slot is waiting, so bytes already fed are hashed first.
        if (w->full == 0) {
            return nullptr;
        }
        slot_t &slot = w->slots[w->next_hash];
        // Hashing without the lock lets the owner fill the other slot meanwhile; full still counts
        // this one, so it can't be overwritten.
        held.unlock();
        const bool ok = EVP_DigestUpdate(slot.ctx, slot.data.get(), slot.bytes) == 1;
        held.lock();
        if (!ok) {
            w->failed[static_cast<std::size_t>(slot.stream)] = 1;
        }
        w->next_hash = (w->next_hash + 1) % SLOTS;
        --w->full;
        w->emptied.notify_one();
    }
}

// A finished stream's null context keeps its number invalid for good, as new streams are added at
// the end.
bool valid_stream(const hash_worker_t *w, int stream) {
    return stream >= 0 && static_cast<std::size_t>(stream) < w->contexts.size() &&
           w->contexts[static_cast<std::size_t>(stream)] != nullptr;
}

} // namespace

hash_worker_t *hash_worker_start() {
    std::unique_ptr<hash_worker_t> w;
    try {
        w = std::make_unique<hash_worker_t>();
        for (slot_t &slot : w->slots) {
            slot.data = std::make_unique<unsigned char[]>(HASH_SLOT_BYTES);
        }
    } catch (const std::bad_alloc &) {
        std::fputs(CHECKSUMS_OUT_OF_MEMORY_TEXT, stderr);
        return nullptr;
    }
    w->sha256.reset(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!w->sha256) {
        std::fprintf(stderr, "SHA-256 is not available from libcrypto\n");
        return nullptr;
    }
    // Started last, so that a failure up to here destroys w with no thread running on it.
    if (start_quiet_thread(&w->thread, hash_loop, w.get()) != 0) {
        std::fprintf(stderr, "Can't start the checksum thread\n");
        return nullptr;
    }
    return w.release();
}

void hash_worker_stop(hash_worker_t *w) {
    {
        const std::lock_guard<std::mutex> held(w->lock);
        w->stop = true;
    }
    w->filled.notify_one();
    // The join must come before the delete, as the worker uses w until it returns.
    pthread_join(w->thread, nullptr);
    delete w;
}

int hash_stream_open(hash_worker_t *w) {
    md_ctx_ptr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), w->sha256.get(), nullptr) != 1) {
        std::fprintf(stderr, "Can't begin a SHA-256 digest\n");
        return -1;
    }
    try {
        // Room is made first so that the push_back of ctx below can't throw and leave failed
        // longer than contexts.
        w->contexts.reserve(w->contexts.size() + 1);
        // The worker may be writing an entry of failed, which push_back can move.
        const std::lock_guard<std::mutex> held(w->lock);
        w->failed.push_back(0);
    } catch (const std::bad_alloc &) {
        std::fputs(CHECKSUMS_OUT_OF_MEMORY_TEXT, stderr);
        return -1;
    }
    w->contexts.push_back(std::move(ctx));
    return static_cast<int>(w->contexts.size() - 1);
}

// Returns once the bytes are copied, so the caller may reuse data at once. A digest error in the
// worker shows up only in hash_finish.
int hash_feed(hash_worker_t *w, int stream, const unsigned char *data, std::size_t bytes) {
    if (!valid_stream(w, stream)) {
        std::fprintf(stderr, "SHA-256 digest %d is not open\n", stream);
        return 1;
    }
    while (bytes > 0) {
        const std::size_t part = std::min(bytes, HASH_SLOT_BYTES);
        std::unique_lock<std::mutex> held(w->lock);
        w->emptied.wait(held, [w] { return w->full < SLOTS; });
        slot_t &slot = w->slots[w->next_fill];
        held.unlock();
        // The worker leaves a slot alone until full counts it.
        std::memcpy(slot.data.get(), data, part);
        slot.bytes = part;
        slot.stream = stream;
        // Points to the context itself and not into the vector, so contexts may grow while the
        // slot waits.
        slot.ctx = w->contexts[static_cast<std::size_t>(stream)].get();
        held.lock();
        w->next_fill = (w->next_fill + 1) % SLOTS;
        ++w->full;
        held.unlock();
        w->filled.notify_one();
        data += part;
        bytes -= part;
    }
    return 0;
}

int hash_finish(hash_worker_t *w, int stream, char (&hex)[SHA256_HEX_BYTES]) {
    hex[0] = '\0';
    if (!valid_stream(w, stream)) {
        std::fprintf(stderr, "SHA-256 digest %d is not open\n", stream);
        return 1;
    }
    const auto index = static_cast<std::size_t>(stream);
    bool failed = false;
    {
        std::unique_lock<std::mutex> held(w->lock);
        // Waits for the slots of all streams, after which the worker no longer touches this
        // context.
        w->emptied.wait(held, [w] { return w->full == 0; });
        failed = w->failed[index] != 0;
    }
    // Moving the context out frees it on return, after a failure too, and makes the number
    // invalid.
    const md_ctx_ptr ctx = std::move(w->contexts[index]);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_bytes = 0;
    if (failed || EVP_DigestFinal_ex(ctx.get(), digest, &digest_bytes) != 1 || digest_bytes != 32) {
        std::fprintf(stderr, "A SHA-256 digest failed\n");
        return 1;
    }
    static const char HEX[] = "0123456789abcdef";
    for (unsigned int i = 0; i < digest_bytes; ++i) {
        // The high half of the byte comes first: 0xa7 splits into 10 and 7 and is written as a7.
        hex[2 * i] = HEX[digest[i] >> 4];
        hex[2 * i + 1] = HEX[digest[i] & 15];
    }
    hex[64] = '\0';
    return 0;
}
