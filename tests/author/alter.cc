/*
 * Reshapes a finished DVD tree in place, working on the raw files under root/VIDEO_TS. VOBs are
 * renamed, cut, appended to or removed, while IFO fields are changed through patch_bytes, which
 * patch_be16 and patch_be32 feed with big-endian values. remove_title_vobs and extend_title_vobs
 * patch the IFO and the BUP alike, so that the two copies go on agreeing. A call that fails midway
 * leaves the steps already done.
 */
#include "alter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace discs {

namespace {

constexpr std::uint64_t BLOCK_BYTES = 2048;

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

[[noreturn]] void fail_errno(const std::string &what, int error) {
    fail(what + ": " + std::strerror(error));
}

std::string vts_name(int title_set, int part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", title_set, part);
    return name;
}

std::string ifo_name(int title_set, const char *suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", title_set, suffix);
    return name;
}

std::string file_in(const std::string &root, const std::string &name) {
    return root + "/VIDEO_TS/" + name;
}

// An unsigned big-endian field of an IFO's bytes.
std::uint64_t be_at(const std::string &bytes, std::uint64_t offset, int width) {
    // The width counts too: a 4-byte field at offset 2046 of a 2048-byte file is refused.
    if (offset + static_cast<std::uint64_t>(width) > bytes.size())
        fail("extend_title_vobs: an IFO field lies past the end of the file");
    std::uint64_t value = 0;
    // Where char is signed, a byte such as 0x80 would without the cast set all the higher bits of
    // value.
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + static_cast<unsigned>(i)]);
    return value;
}

// Offset in a title set's IFO of the last cell_playback entry of its first
// program chain.
std::uint64_t last_cell_offset(const std::string &ifo) {
    // This pointer counts blocks, so 2 means byte 4096. The offsets below count bytes, each from
    // the start of the table that holds it.
    const std::uint64_t pgcit = be_at(ifo, 0xCC, 4) * BLOCK_BYTES; // vts_pgcit, in blocks
    const std::uint64_t pgc = pgcit + be_at(ifo, pgcit + 12, 4);   // pgci_srp[0].pgc_start_byte
    const std::uint64_t cells = be_at(ifo, pgc + 3, 1);            // nr_of_cells
    const std::uint64_t table = pgc + be_at(ifo, pgc + 0xE8, 2);   // cell_playback_offset
    if (cells == 0)
        fail("extend_title_vobs: the first program chain has no cells");
    // Entries are 24 bytes long: with 3 cells the last begins 48 bytes into the table. With none,
    // the unsigned subtraction would wrap, hence the check above.
    return table + 24 * (cells - 1);
}

// splitmix64: blocks that no compression or deduplication shortens.
class random_bytes {
  public:
    void fill(std::vector<char> &buffer) {
        // Fills whole 8-byte words; a shorter tail would keep its old contents. state_ runs on
        // from call to call, so successive buffers differ.
        for (std::size_t at = 0; at + 8 <= buffer.size(); at += 8) {
            std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(buffer.data() + at, &z, 8);
        }
    }

  private:
    std::uint64_t state_ = 0;
};

// The caller owns random, so that the next part continues the sequence instead of repeating it.
// The bits cleared at fixed steps in the buffer fall on block starts only if the file already ends
// on a 2048-byte boundary.
void append_random(const std::string &path, std::uint64_t bytes, random_bytes &random) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        fail_errno("extend_title_vobs: " + path, errno);
    std::vector<char> buffer(4 << 20);
    while (bytes > 0) {
        random.fill(buffer);
        // Clear packs, as the disc's own: no CSS scrambling-control bits (byte 0x14).
        for (std::size_t at = 0x14; at < buffer.size(); at += 2048)
            buffer[at] = static_cast<char>(buffer[at] & ~0x30);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size()));
        const ssize_t written = ::write(fd, buffer.data(), n);
        if (written != static_cast<ssize_t>(n)) {
            // A short write sets no errno and is reported as a full disk. errno is saved before
            // close can change it.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            fail_errno("extend_title_vobs: writing " + path, error);
        }
        bytes -= n;
    }
    if (::close(fd) != 0)
        fail_errno("extend_title_vobs: closing " + path, errno);
}

} // namespace

void remove_file(const std::string &root, const std::string &name) {
    const std::string path = file_in(root, name);
    if (::unlink(path.c_str()) != 0)
        fail_errno("remove_file " + path, errno);
}

void resize_file(const std::string &root, const std::string &name, std::uint64_t bytes) {
    const std::string path = file_in(root, name);
    // A size above the present one lengthens the file with zero bytes.
    if (::truncate(path.c_str(), static_cast<off_t>(bytes)) != 0)
        fail_errno("resize_file " + path, errno);
}

void split_vob(const std::string &root, int title_set, int vob, std::uint64_t at_block) {
    if (title_set < 1 || title_set > 99 || vob < 1 || vob > 9)
        fail("split_vob: no such VOB");
    const std::string path = file_in(root, vts_name(title_set, vob));
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    if (ec)
        fail("split_vob: " + path + ": " + ec.message());
    const std::uint64_t at_bytes = at_block * BLOCK_BYTES;
    // A split exactly at the end passes: the part keeps all its blocks and the next one is empty.
    if (at_bytes > size)
        fail("split_vob: block " + std::to_string(at_block) + " is past the end of " + path);
    int last = vob;
    while (last < 9 && fs::exists(file_in(root, vts_name(title_set, last + 1))))
        ++last;
    // Checked before the first rename, so this refusal leaves the tree untouched.
    if (last == 9)
        fail("split_vob: no part number left after " + vts_name(title_set, 9));
    // Goes from the top down, because rename replaces an existing target. With parts 1 to 3 and a
    // split of 1, part 3 becomes 4, then 2 becomes 3, which leaves the name of part 2 for the
    // tail.
    for (int part = last; part > vob; --part)
        fs::rename(file_in(root, vts_name(title_set, part)),
                   file_in(root, vts_name(title_set, part + 1)));

    const std::string next = file_in(root, vts_name(title_set, vob + 1));
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        in.seekg(static_cast<std::streamoff>(at_bytes));
        std::vector<char> buffer(1 << 20);
        // The last read falls short and ends the loop, but gcount still gives its bytes, so they
        // are written first.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            out.write(buffer.data(), in.gcount());
        }
        // Closed by hand, so that a failure to write the buffered rest shows in the check below.
        out.close();
        if (!out || in.bad())
            fail("split_vob: cannot write " + next);
    }
    // The part is cut only once its tail is stored in the next one.
    resize_file(root, vts_name(title_set, vob), at_bytes);
}

void patch_bytes(const std::string &root, const std::string &name, std::uint64_t offset,
                 const std::vector<std::uint8_t> &bytes) {
    const std::string path = file_in(root, name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fail_errno("patch_bytes " + path, errno);
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    // Saved before close can change errno. A short write has no errno and becomes EIO.
    const int error = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size()))
        fail_errno("patch_bytes " + path, written < 0 ? error : EIO);
}

void patch_be16(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint16_t value) {
    // High byte first, whatever the machine's own order: 0x1234 is stored as 12 34.
    patch_bytes(root, name, offset,
                {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void patch_be32(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint32_t value) {
    patch_bytes(root, name, offset,
                {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void remove_title_vobs(const std::string &root, int title_set) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "VTS_%02d_", title_set);
    const std::string ifo_path = root + "/VIDEO_TS/" + prefix + "0.IFO";
    std::ifstream in(ifo_path, std::ios::binary);
    unsigned char mat[0x20] = {};
    if (!in.read(reinterpret_cast<char *>(mat), sizeof mat))
        fail("remove_title_vobs: can't read " + ifo_path);
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{mat[at]} << 24 | std::uint32_t{mat[at + 1]} << 16 |
               std::uint32_t{mat[at + 2]} << 8 | std::uint32_t{mat[at + 3]};
    };
    // The BUP ends the title set and is as long as the IFO.
    const std::uint32_t bup_first_block = be32(0x0C) - be32(0x1C);
    // Example: a title set whose last block is 999 and whose IFO ends at block 9 has its ten-block
    // BUP in 990 to 999, and 999 - 9 = 990.
    for (const char *kind : {"0.IFO", "0.BUP"})
        patch_be32(root, prefix + std::string(kind), 0xC4, bup_first_block);
    // Starts at 1, so the menu VOB, part 0, stays. A gap in the numbers doesn't end the loop.
    for (int vob = 1; vob <= 9; ++vob) {
        const std::string name = prefix + std::to_string(vob) + ".VOB";
        if (std::filesystem::exists(root + "/VIDEO_TS/" + name))
            remove_file(root, name);
    }
}

void extend_title_vobs(const std::string &root, int title_set, std::uint64_t title_vob_bytes) {
    if (title_set < 1 || title_set > 99)
        fail("extend_title_vobs: no title set " + std::to_string(title_set));
    if (title_vob_bytes % BLOCK_BYTES != 0)
        fail("extend_title_vobs: " + std::to_string(title_vob_bytes) + " is not whole blocks");
    if (title_vob_bytes > 9 * TITLE_VOB_PART_BYTES)
        fail("extend_title_vobs: more than nine parts of title VOBs");
    int parts = 0;
    std::uint64_t have = 0;
    while (parts < 9 && fs::exists(file_in(root, vts_name(title_set, parts + 1))))
        have += fs::file_size(file_in(root, vts_name(title_set, ++parts)));
    if (parts == 0)
        fail("extend_title_vobs: " + file_in(root, vts_name(title_set, 1)) + " is missing");
    if (title_vob_bytes <= have)
        fail("extend_title_vobs: the title VOBs already hold " + std::to_string(have) + " bytes");

    random_bytes random;
    std::uint64_t left = title_vob_bytes - have;
    // Starts at the last part there is, to fill it up first. Earlier parts that are shorter than
    // the limit stay so, which is why the part number needs its own check besides the one on the
    // total.
    for (int part = parts; left > 0; ++part) {
        if (part > 9)
            fail("extend_title_vobs: more than nine parts of title VOBs");
        const std::string path = file_in(root, vts_name(title_set, part));
        const std::uint64_t size = part == parts ? fs::file_size(path) : 0;
        // A last part already at the limit takes nothing more. Example: growing a single small
        // part to 3 GiB fills parts 1 to 3 with 1073709056 bytes each and leaves 98304 for part 4.
        const std::uint64_t add =
            std::min(left, size < TITLE_VOB_PART_BYTES ? TITLE_VOB_PART_BYTES - size : 0);
        append_random(path, add, random);
        left -= add;
    }

    // Blocks count from 0 through all the parts: 3 GiB is 1572864 blocks, so the last is 1572863.
    const auto last_block = static_cast<std::uint32_t>(title_vob_bytes / BLOCK_BYTES - 1);
    for (const char *suffix : {"IFO", "BUP"}) {
        const std::string name = ifo_name(title_set, suffix);
        const std::uint64_t cell = last_cell_offset(slurp(file_in(root, name)));
        patch_be32(root, name, cell + 20, last_block); // cell_playback_t.last_sector
    }
}

} // namespace discs
