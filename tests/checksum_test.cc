// The hashing thread and the manifest, without a disc: digests against known
// values and against libcrypto's one-shot digest, the manifest's lines, its
// merge with an earlier file, and the atomic write.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "checks/checksum_observer.h"
#include "checks/hash_worker.h"
#include "checks/manifest.h"
#include "files.h"
#include "run.h"
#include "scratch.h"

namespace {

// Independent reference for the tests: libcrypto hashes the whole buffer in one call, with none of
// the worker's streams or slots involved, and the result is spelt in lower-case hex.
std::string one_shot_sha256(const std::vector<unsigned char> &data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int bytes = 0;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, so gtest allows it only in
    // void functions.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &bytes, EVP_sha256(), nullptr), 1);
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < bytes; ++i) {
        // High half of the byte first, then the low half: 0xe3 gives 'e' (14), then '3'.
        hex += HEX[digest[i] >> 4];
        hex += HEX[digest[i] & 15];
    }
    return hex;
}

// Repeatable test data: the same seed gives the same bytes, so a failing digest can be reproduced.
// The 32-bit seed wraps around by design, and each byte comes from its top bits because the low
// bits of such a generator repeat after a short period.
std::vector<unsigned char> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<unsigned char> data(bytes);
    for (unsigned char &b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return data;
}

const std::string A(64, 'a'), B(64, 'b'), C(64, 'c');

} // namespace

TEST(HashWorker, KnownDigests) {
    hash_worker_ptr worker(hash_worker_start());
    ASSERT_TRUE(worker);
    struct {
        const char *name, *text, *hex;
    } const cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto &c : cases) {
        const int stream = hash_stream_open(worker.get());
        ASSERT_GE(stream, 0);
        const std::string text = c.text;
        // For the empty text this is a feed of 0 bytes, which must succeed and leave the digest
        // that of no input.
        ASSERT_EQ(hash_feed(worker.get(), stream,
                            reinterpret_cast<const unsigned char *>(text.data()), text.size()),
                  0);
        // The buffer has to hold the 64 digits and a terminating zero, since EXPECT_STREQ reads up
        // to it.
        char hex[SHA256_HEX_BYTES];
        ASSERT_EQ(hash_finish(worker.get(), stream, hex), 0) << c.name;
        EXPECT_STREQ(hex, c.hex) << c.name;
    }
}

// Two files fed in turns, in pieces smaller, equal to and larger than a slot,
// as the copy of two target VOBs would: each digest sees only its own bytes,
// in order.
TEST(HashWorker, InterleavedStreamsOfManySlots) {
    const std::vector<unsigned char> first = noise(3 * HASH_SLOT_BYTES + 12345, 1);
    // Less than one slot in all, so this digest comes out right only if finishing the stream also
    // hashes a slot that was never filled.
    const std::vector<unsigned char> second = noise(HASH_SLOT_BYTES / 2 + 7, 2);
    hash_worker_ptr worker(hash_worker_start());
    ASSERT_TRUE(worker);
    const int s1 = hash_stream_open(worker.get());
    const int s2 = hash_stream_open(worker.get());
    ASSERT_GE(s1, 0);
    ASSERT_GE(s2, 0);
    const std::size_t pieces[] = {2048, HASH_SLOT_BYTES, HASH_SLOT_BYTES + 4096, 1};
    std::size_t at1 = 0, at2 = 0;
    // Runs until both buffers are used up. The second runs out within three rounds while the first
    // takes seven, so from the fourth round on the second stream gets feeds of 0 bytes, which must
    // be accepted.
    for (int i = 0; at1 < first.size() || at2 < second.size(); ++i) {
        const std::size_t piece = pieces[i % 4];
        const std::size_t n1 = std::min(piece, first.size() - at1);
        ASSERT_EQ(hash_feed(worker.get(), s1, first.data() + at1, n1), 0);
        at1 += n1;
        // A different piece size for the second stream, so the two don't reach slot boundaries
        // together. The + 1 keeps the size above zero: a piece of 1 gives 1 / 3 + 1 = 1.
        const std::size_t n2 = std::min(piece / 3 + 1, second.size() - at2);
        ASSERT_EQ(hash_feed(worker.get(), s2, second.data() + at2, n2), 0);
        at2 += n2;
    }
    char hex1[SHA256_HEX_BYTES], hex2[SHA256_HEX_BYTES];
    // Finished in the reverse of the order they were opened: closing one stream must not disturb
    // the other, which still has its digest to come.
    ASSERT_EQ(hash_finish(worker.get(), s2, hex2), 0);
    ASSERT_EQ(hash_finish(worker.get(), s1, hex1), 0);
    // Compares contents, not pointers, because one side is a std::string.
    EXPECT_EQ(hex1, one_shot_sha256(first));
    EXPECT_EQ(hex2, one_shot_sha256(second));
    // A finished stream is closed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(hash_finish(worker.get(), s1, hex1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SHA-256 digest 0 is not open\n");
}

// Each row gives a manifest before and after. Entries come out sorted by the bytes of their path
// (VIDEO_TS.IFO before VTS_01_0.IFO, as 'I' is less than 'T'), one per path, and an entry not set
// again keeps its text, even a " *" before the path. Lines that don't parse as entries follow in
// their old order, and each line ends in a newline.
TEST(Manifest, LinesSortedAndMerged) {
    struct {
        const char *name;
        std::string before; // an earlier manifest
        std::vector<std::pair<std::string, std::string>> set;
        std::string after;
        // Dropping comes first, so a path both dropped and set ends with its new line: VIDEO_TS/c
        // loses C and returns with A. VIDEO_TS/z has no line, and dropping it changes nothing.
        std::vector<std::string> drop; // before the set, by update_manifest only
    } const cases[] = {
        {"new manifest in byte order",
         "",
         {{"VIDEO_TS/VTS_01_1.VOB", A}, {"VIDEO_TS/VIDEO_TS.IFO", B}, {"VIDEO_TS/VTS_01_0.IFO", C}},
         B + "  VIDEO_TS/VIDEO_TS.IFO\n" + C + "  VIDEO_TS/VTS_01_0.IFO\n" + A +
             "  VIDEO_TS/VTS_01_1.VOB\n",
         {}},
        {"a written file's line replaced, the others kept as they were",
         A + " *VIDEO_TS/VIDEO_TS.IFO\n" + A + "  VIDEO_TS/VTS_01_1.VOB\n",
         {{"VIDEO_TS/VTS_01_1.VOB", B}},
         A + " *VIDEO_TS/VIDEO_TS.IFO\n" + B + "  VIDEO_TS/VTS_01_1.VOB\n",
         {}},
        {"other lines kept after the entries, a last line without its newline",
         "# made by hand\n" + A + "  VIDEO_TS/VTS_02_1.VOB\n\\" + C + "  VIDEO_TS/a\\\\b",
         {{"VIDEO_TS/VTS_01_1.VOB", B}},
         B + "  VIDEO_TS/VTS_01_1.VOB\n" + A + "  VIDEO_TS/VTS_02_1.VOB\n# made by hand\n\\" + C +
             "  VIDEO_TS/a\\\\b\n",
         {}},
        {"a later line for a path wins",
         A + "  VIDEO_TS/VTS_01_1.VOB\n" + C + "  VIDEO_TS/VTS_01_1.VOB\n",
         {},
         C + "  VIDEO_TS/VTS_01_1.VOB\n",
         {}},
        {"lines in reverse order, a path twice",
         C + "  VIDEO_TS/c\n" + A + "  VIDEO_TS/b\n" + B + "  VIDEO_TS/a\n" + C + "  VIDEO_TS/b\n",
         {{"VIDEO_TS/d", A}},
         B + "  VIDEO_TS/a\n" + C + "  VIDEO_TS/b\n" + C + "  VIDEO_TS/c\n" + A + "  VIDEO_TS/d\n",
         {}},
        {"dropped lines, one of them written again",
         A + "  VIDEO_TS/a\n" + B + "  VIDEO_TS/b\n" + C + "  VIDEO_TS/c\n",
         {{"VIDEO_TS/c", A}},
         A + "  VIDEO_TS/a\n" + A + "  VIDEO_TS/c\n",
         {"VIDEO_TS/b", "VIDEO_TS/c", "VIDEO_TS/z"}},
        {"a short digest is no checksum line",
         "abc  VIDEO_TS/VTS_01_1.VOB\n",
         {},
         "abc  VIDEO_TS/VTS_01_1.VOB\n",
         {}},
    };
    for (const auto &c : cases) {
        manifest_t merged = parse_manifest(c.before);
        std::vector<manifest_digest_t> digests;
        for (const auto &[path, hex] : c.set)
            digests.push_back({path, hex});
        // The whole set is merged in one call here; further down the same row is set one digest at
        // a time. Both ways must give the same text.
        update_manifest(&merged, c.drop, digests);
        EXPECT_EQ(format_manifest(merged), c.after) << c.name << ", merged";
        // set_manifest_digest takes no list of paths to drop, so rows with one can't reach their
        // expected text that way.
        if (!c.drop.empty())
            continue;
        manifest_t manifest = parse_manifest(c.before);
        for (const auto &[path, hex] : c.set)
            set_manifest_digest(&manifest, path, hex.c_str());
        EXPECT_EQ(format_manifest(manifest), c.after) << c.name;
    }
    manifest_t manifest =
        parse_manifest(A + "  VIDEO_TS/VTS_01_1.VOB\n" + B + "  VIDEO_TS/VTS_01_2.VOB\n");
    drop_manifest_entry(&manifest, "VIDEO_TS/VTS_01_2.VOB");
    // This path has no entry: dropping it must leave the others alone.
    drop_manifest_entry(&manifest, "VIDEO_TS/VTS_09_1.VOB");
    EXPECT_EQ(format_manifest(manifest), A + "  VIDEO_TS/VTS_01_1.VOB\n");
}

TEST(Manifest, WrittenWholeOrNotAtAll) {
    const std::string dir = make_temp_dir("manifest");
    const std::string path = dir + "/SHA256SUMS";
    manifest_t missing;
    ASSERT_EQ(read_manifest(path.c_str(), &missing), 0) << "a missing manifest is an empty one";
    EXPECT_TRUE(missing.entries.empty() && missing.other_lines.empty());

    // Earlier contents that must be gone afterwards: write_manifest replaces the file and merges
    // nothing. Keeping old lines is up to the caller, who reads, updates and then writes.
    write_file(path, "old\n");
    manifest_t manifest;
    set_manifest_digest(&manifest, "VIDEO_TS/VIDEO_TS.IFO", A.c_str());
    ASSERT_EQ(write_manifest(path.c_str(), manifest), 0);
    EXPECT_EQ(read_file(path), A + "  VIDEO_TS/VIDEO_TS.IFO\n");
    manifest_t again;
    ASSERT_EQ(read_manifest(path.c_str(), &again), 0);
    EXPECT_EQ(format_manifest(again), format_manifest(manifest));
    EXPECT_EQ(list_files(dir), std::vector<std::string>{"SHA256SUMS"}) << "no file left beside";

    // The manifest's place is a directory: refused, nothing changes.
    const std::string blocked = dir + "/blocked";
    // The directory isn't empty, so the check for "inside" further down shows that its contents
    // survived the refusal too.
    std::filesystem::create_directories(blocked + "/inside");
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_manifest(blocked.c_str(), manifest), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(blocked + " is not a regular file\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // "blocked" lies in dir as well but isn't expected here, since list_files names files and not
    // directories.
    EXPECT_EQ(list_files(dir), std::vector<std::string>{"SHA256SUMS"}) << "no file left beside";
    std::filesystem::remove_all(dir);
}

// The observer hashes what the engine hands it, in order; a target written
// out of order (a rescue's holes filled later) or only in part (a resumed
// rescue) is hashed as it lies on the disk once the run is over.
TEST(ChecksumObserver, HashesEachFileAsWritten) {
    const std::string dir = make_temp_dir("observer");
    std::filesystem::create_directories(dir + "/T/VIDEO_TS");
    // Three blocks of 2048 bytes, the smallest file with a middle block that can be left as a
    // hole.
    const std::vector<unsigned char> bytes = noise(3 * 2048, 7);
    const std::string text(bytes.begin(), bytes.end());
    struct {
        const char *name;
        std::vector<int> blocks; // handed over, each block once, in this order
        std::string on_disk;     // the file when the run ends
    } const cases[] = {
        {"in order", {0, 1, 2}, text},
        {"a hole filled later", {0, 2, 1}, text},
        {"only the hole of an earlier run's file", {0}, text},
        {"zeros where the disc gave nothing",
         {0, 1, 2},
         text.substr(0, 2048) + std::string(2048, '\0') + text.substr(4096)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the line from the case before could satisfy the check even if this run
        // wrote no manifest.
        std::filesystem::remove(dir + "/T/SHA256SUMS");
        const std::string targetname = dir + "/T/VIDEO_TS/VTS_01_1.VOB";
        // The file is put in place by the test, as the observer is only told of writes. It must be
        // there before finish, which has to read it back when the chunks didn't arrive complete
        // and in order.
        write_file(targetname, c.on_disk);
        copy_job_t job{};
        job.targetdir = dir.c_str();
        job.title_name = "T";
        job.file = {video_ts_kind_t::vob, 1, 1};
        job.open = target_open_t::replace;
        job.domain = DVD_READ_TITLE_VOBS;
        job.range.blocks = 3;
        job.target_bytes = 3 * 2048;
        const copy_target_t target{job, targetname.c_str()};
        checksum_observer_t checksums;
        ASSERT_EQ(checksums.start(), 0);
        checksums.target_begun(target);
        // Blocks become byte offsets: {0, 2, 1} hands over offsets 0, 4096 and 2048, so the second
        // chunk leaves a gap. {0} covers 2048 of the job's 6144 bytes, yet the digest must be that
        // of the whole file.
        for (const int block : c.blocks)
            checksums.chunk_written(
                target, block * 2048,
                reinterpret_cast<const unsigned char *>(c.on_disk.data()) + block * 2048, 2048);
        checksums.target_ended(target, true);
        title_directory_t title_dir;
        title_directory_name(title_dir, dir.c_str(), "T");
        ASSERT_EQ(checksums.finish(title_dir), 0);
        const std::vector<unsigned char> disk(c.on_disk.begin(), c.on_disk.end());
        EXPECT_EQ(read_file(dir + "/T/SHA256SUMS"),
                  one_shot_sha256(disk) + "  VIDEO_TS/VTS_01_1.VOB\n");
    }
    // A target that ended incomplete: no manifest at all.
    checksum_observer_t checksums;
    ASSERT_EQ(checksums.start(), 0);
    copy_job_t job{};
    job.targetdir = dir.c_str();
    job.title_name = "T";
    job.file = {video_ts_kind_t::ifo, 0, 0};
    job.open = target_open_t::replace;
    const std::string targetname = dir + "/T/VIDEO_TS/VIDEO_TS.IFO";
    const copy_target_t target{job, targetname.c_str()};
    // The last case left a manifest here, which would make the final check fail whatever this run
    // did.
    std::filesystem::remove(dir + "/T/SHA256SUMS");
    checksums.target_begun(target);
    // false marks the target as incomplete. With no whole file to list, finish must return 1 and
    // create no manifest.
    checksums.target_ended(target, false);
    title_directory_t title_dir;
    title_directory_name(title_dir, dir.c_str(), "T");
    EXPECT_EQ(checksums.finish(title_dir), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/T/SHA256SUMS"));
}
