/*
 * Copies a disc image into a memory file and, for each input, overwrites chosen byte ranges of it
 * before libdvdread opens it by path. A loader must run first: it fills the shared globals with
 * the mapping, its path, the regions and the way input spreads over them. open_memory_disc then
 * writes through the shared mapping, so the new reader finds the changed bytes under the same
 * path. It fills each region to its end, so nothing of the previous input remains.
 */
#include "memory_disc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <dvdread/dvd_udf.h>

namespace {

struct region_t {
    std::uint64_t offset_bytes;
    std::uint64_t length_bytes;
};

// How the fuzzer's bytes go over the regions.
enum class spread_t { same_bytes_to_each, one_after_another };

std::string image_path;        // the memory file, as /proc/self/fd/N
std::uint8_t *image = nullptr; // the memory file, mapped shared
std::uint64_t image_bytes = 0;
// Order matters when the input is spread one region after another: it is dealt out in vector
// order.
std::vector<region_t> regions;
spread_t spread = spread_t::same_bytes_to_each;

void silent_log(void *, dvd_logger_level_t, const char *, va_list) {}
const dvd_logger_cb silent_logger = {silent_log};

[[noreturn]] void give_up(const char *what, const char *name) {
    std::fprintf(stderr, "fuzz setup: %s %s\n", what, name);
    std::exit(2);
}

std::vector<std::uint8_t> read_whole(const char *path) {
    file_ptr in(std::fopen(path, "rb"));
    if (!in)
        give_up("cannot open the disc image", path);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(1 << 20);
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.empty())
        give_up("empty disc image", path);
    return bytes;
}

// Needs image_bytes set, so map_image comes first. Block 300, for instance, starts at byte 614400.
region_t find_region(dvd_reader_t *dvd, const char *name) {
    std::uint32_t length_bytes = 0;
    const std::uint32_t block = UDFFindFile(dvd, name, &length_bytes);
    if (block == 0 || length_bytes == 0)
        give_up("no file", name);
    const std::uint64_t offset_bytes = std::uint64_t{block} * DVD_VIDEO_LB_LEN;
    // open_memory_disc writes to the whole region unchecked, so a region past the mapping has to
    // be caught here.
    if (offset_bytes + length_bytes > image_bytes)
        give_up("file past the end of the image:", name);
    return {offset_bytes, length_bytes};
}

// A UDF descriptor tag: an identifier of a known descriptor, and a checksum
// byte that sums the other fifteen bytes of the tag.
bool starts_with_udf_tag(const std::uint8_t *block) {
    // The identifier is little-endian: bytes 05 01 give 261. An all-zero block has identifier 0
    // and is rejected here; its checksum of 0 would match.
    const unsigned id = block[0] | unsigned{block[1]} << 8;
    if (!((id >= 1 && id <= 9) || (id >= 256 && id <= 266)))
        return false;
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum += block[i];
    return (sum & 0xFF) == block[4];
}

// Sets image, image_bytes and image_path, and returns the name of the source image for the
// callers' messages.
const char *map_image() {
    const char *from_env = std::getenv("DISCVAULT_FUZZ_DISC");
    const char *disc = from_env != nullptr ? from_env : DISCVAULT_FUZZ_DISC;
    const std::vector<std::uint8_t> bytes = read_whole(disc);
    image_bytes = bytes.size();

    const int fd = memfd_create("fuzz_disc", 0);
    // The memory file starts empty, so it gets its full size before the mapping is touched.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(image_bytes)) != 0)
        give_up("cannot make a memory file for", disc);
    // MAP_SHARED makes later writes reach the file itself; with a private mapping, libdvdread
    // would still read the old bytes.
    void *mapped = mmap(nullptr, image_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        give_up("cannot map a memory file for", disc);
    image = static_cast<std::uint8_t *>(mapped);
    std::memcpy(image, bytes.data(), image_bytes);
    // The descriptor stays open on purpose, since this path resolves through it at each later
    // open.
    image_path = "/proc/self/fd/" + std::to_string(fd);
    return disc;
}

} // namespace

void load_memory_disc(const char *ifo_path, const char *bup_path) {
    const char *disc = map_image();
    dvd_reader_ptr dvd(DVDOpen2(nullptr, &silent_logger, image_path.c_str()));
    if (!dvd)
        give_up("libdvdread refuses the image", disc);
    regions = {find_region(dvd.get(), ifo_path), find_region(dvd.get(), bup_path)};
    spread = spread_t::same_bytes_to_each;
}

void load_memory_disc_udf() {
    const char *disc = map_image();
    dvd_reader_ptr dvd(DVDOpen2(nullptr, &silent_logger, image_path.c_str()));
    if (!dvd)
        give_up("libdvdread refuses the image", disc);
    // Files begin after the file system's blocks; the image ends in padding
    // blocks that repeat the anchor, which libdvdread never reads.
    const std::uint64_t first_file_block =
        find_region(dvd.get(), "/VIDEO_TS/VIDEO_TS.IFO").offset_bytes / DVD_VIDEO_LB_LEN;
    regions.clear();
    // Ascending order decides which input bytes reach which block: with tags at blocks 32 and 34,
    // bytes 0 to 2047 go to 32 and the next 2048 to 34.
    for (std::uint64_t block = 0; block < first_file_block; ++block)
        if (starts_with_udf_tag(image + block * DVD_VIDEO_LB_LEN))
            regions.push_back({block * DVD_VIDEO_LB_LEN, DVD_VIDEO_LB_LEN});
    if (regions.empty())
        give_up("no UDF descriptors in", disc);
    spread = spread_t::one_after_another;
}

// With three 2048-byte regions in turn, 3000 bytes of input fill the first, put 952 bytes and 1096
// zeros in the second, and zero the third.
disc_ptr open_memory_disc(const std::uint8_t *data, std::size_t size) {
    for (const region_t &r : regions) {
        std::uint8_t *file = image + r.offset_bytes;
        const std::size_t kept =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, r.length_bytes));
        // An empty input may come with a null pointer, which memcpy must not get even for zero
        // bytes.
        if (kept > 0)
            std::memcpy(file, data, kept);
        std::memset(file + kept, 0, static_cast<std::size_t>(r.length_bytes - kept));
        if (spread == spread_t::one_after_another) {
            data += kept;
            size -= kept;
        }
    }
    disc_ptr disc = std::make_unique<disc_t>();
    disc->ifo_guard = false;
    disc->reader.reset(DVDOpen2(disc.get(), &silent_logger, image_path.c_str()));
    if (!disc->reader)
        return nullptr;
    return disc;
}

const char *memory_disc_path() { return image_path.c_str(); }
