/*
 * Collects a volume's structure blocks and file list in two passes over one shared layout. The ISO
 * 9660 pass comes first: it follows the primary descriptor to the path tables and down the
 * directory tree. Its files then tell the UDF pass which blocks to leave alone when looking for
 * anchors near the end. Both passes record structure extents unsorted and possibly repeated, and a
 * final merge puts them in order.
 */
#include "inventory/volume_layout.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr int64_t BLOCK_BYTES = 2048;
constexpr int64_t FIRST_DESCRIPTOR_BLOCK = 16;
constexpr int64_t MAX_DESCRIPTORS = 64; // of either sequence, before its terminator
constexpr int MAX_DIRECTORY_DEPTH = 16;
constexpr int64_t MAX_DIRECTORY_BYTES = 1024 * 1024;
constexpr int64_t MAX_DIRECTORIES = 100000;
constexpr int64_t UDF_ANCHOR_BLOCK = 256;

// Built byte by byte, so neither the host's byte order nor the field's alignment matters.
uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t be32(const unsigned char *p) {
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}

// Rounds up: 2048 bytes are 1 block, 2049 are 2, and 0 stay 0.
int64_t blocks_of(int64_t bytes) { return (bytes + BLOCK_BYTES - 1) / BLOCK_BYTES; }

class layout_reader_t {
  public:
    layout_reader_t(const block_source_t &read, int64_t medium_blocks, volume_layout_t &layout)
        : read_(read), medium_blocks_(medium_blocks), layout_(layout) {}

    // Walks the volume descriptors until the terminator (type 255), a block that can't be read or
    // one without the "CD001" mark. The first primary descriptor (type 1) that states a size is
    // the last one followed; other descriptors are only recorded as structure.
    void iso9660() {
        unsigned char block[BLOCK_BYTES];
        for (int64_t b = FIRST_DESCRIPTOR_BLOCK; b < FIRST_DESCRIPTOR_BLOCK + MAX_DESCRIPTORS;
             ++b) {
            if (!read(b, block) || std::memcmp(block + 1, "CD001", 5) != 0)
                return;
            add(b, 1);
            if (block[0] == 255)
                return;
            if (block[0] != 1 || layout_.iso9660_blocks != 0)
                continue;
            layout_.iso9660_blocks = le32(block + 80);
            const int64_t path_table_blocks = blocks_of(le32(block + 132));
            // The path table exists in both byte orders, each with an optional second copy: the
            // first two locations are little-endian, the last two big-endian. A location of 0
            // means there is no such copy.
            for (const uint32_t at :
                 {le32(block + 140), le32(block + 144), be32(block + 148), be32(block + 152)})
                if (at != 0)
                    add(at, path_table_blocks);
            unsigned char root[34];
            std::memcpy(root, block + 156, sizeof root);
            directory(le32(root + 2), le32(root + 10), "", 0);
        }
    }

    void udf(const std::vector<block_extent_t> &files) {
        unsigned char block[BLOCK_BYTES];
        for (const int64_t at :
             {UDF_ANCHOR_BLOCK, medium_blocks_ - UDF_ANCHOR_BLOCK, medium_blocks_ - 1}) {
            const bool in_a_file = std::any_of(files.begin(), files.end(), [at](const auto &f) {
                return at >= f.first_block && at < f.end_block();
            });
            // On a small medium the positions counted from the end can be negative or fall among
            // the first descriptors: 200 blocks give -56 and 199, and only 199 is tried. Block 256
            // is tried even when a file seems to cover it.
            if (at <= FIRST_DESCRIPTOR_BLOCK || (at != UDF_ANCHOR_BLOCK && in_a_file))
                continue;
            if (!tagged(at, 2, block))
                continue;
            add(at, 1);
            // Each pair is location, then length in bytes, the reverse of their order on disc: the
            // main sequence, then the reserve. Every anchor found is followed, and the repeats
            // vanish in the final merge.
            const int64_t sequences[2][2] = {{le32(block + 20), le32(block + 16)},
                                             {le32(block + 28), le32(block + 24)}};
            for (const auto &sequence : sequences)
                descriptor_sequence(sequence[0], blocks_of(sequence[1]));
        }
    }

  private:
    // Keeps reads inside the medium, so callers may pass block numbers straight from the disc.
    bool read(int64_t b, unsigned char *data) const {
        return b >= 0 && b < medium_blocks_ && read_(b, data);
    }

    // A UDF descriptor with tag identifier id, recorded for this very block.
    bool tagged(int64_t b, uint16_t id, unsigned char *data) const {
        // The tag holds the block number it was written for, which rules out stale or copied data
        // that merely begins with the right identifier.
        return read(b, data) && le16(data) == id && le32(data + 12) == static_cast<uint32_t>(b);
    }

    // Cuts the extent to the medium. A start past the end makes the count negative, and nothing is
    // recorded.
    void add(int64_t first, int64_t blocks) {
        first = std::max<int64_t>(first, 0);
        blocks = std::min(blocks, medium_blocks_ - first);
        if (blocks > 0)
            layout_.structure.push_back({first, blocks});
    }

    void descriptor_sequence(int64_t first, int64_t blocks) {
        unsigned char block[BLOCK_BYTES];
        blocks = std::min(blocks, MAX_DESCRIPTORS);
        // The whole extent counts as structure, even if the walk below stops early at a terminator
        // or a bad block.
        add(first, blocks);
        for (int64_t b = first; b < first + blocks; ++b) {
            const bool ok = read(b, block) && le32(block + 12) == static_cast<uint32_t>(b);
            if (!ok)
                return;
            const uint16_t id = le16(block);
            if (id == 8) // terminating descriptor
                return;
            // Only the first partition counts. One that starts at 262 with 1000 blocks gives an
            // end block of 1262. Its start must be known before the file set descriptor can be
            // placed, as that address is relative to the partition.
            if (id == 5 && layout_.udf_end_block == 0) { // partition descriptor
                const int64_t end = int64_t{le32(block + 188)} + le32(block + 192);
                layout_.udf_end_block = end;
                partition_first_ = le32(block + 188);
            } else if (id == 6) { // logical volume descriptor: its integrity sequence
                add(le32(block + 436), std::min(blocks_of(le32(block + 432)), MAX_DESCRIPTORS));
                // and the file set descriptor, in the partition
                if (layout_.udf_end_block != 0)
                    add(partition_first_ + le32(block + 252), 1);
            }
        }
    }

    void directory(int64_t first, int64_t bytes, const std::string &path, int depth) {
        // These limits bound the recursion on a damaged or looping tree. The insertion comes last,
        // so a directory refused for its depth, size or position isn't marked as walked.
        if (depth > MAX_DIRECTORY_DEPTH || bytes <= 0 || bytes > MAX_DIRECTORY_BYTES ||
            first <= FIRST_DESCRIPTOR_BLOCK || ++directories_ > MAX_DIRECTORIES ||
            !seen_.insert(first).second)
            return;
        const int64_t blocks = blocks_of(bytes);
        add(first, blocks);
        // Local to each call, so the recursion into a subdirectory leaves the records still to be
        // read here intact.
        unsigned char block[BLOCK_BYTES];
        for (int64_t b = first; b < first + blocks; ++b) {
            // Directories that overlap would list the blocks they share
            // again, each time a directory begins a block further on.
            if ((b != first && !seen_.insert(b).second) || !read(b, block))
                continue;
            std::size_t at = 0;
            // A record has 33 fixed bytes before its name and never crosses a block, so each block
            // is parsed by itself.
            while (at + 33 <= BLOCK_BYTES) {
                const unsigned char *record = block + at;
                const std::size_t length = record[0];
                if (length == 0)
                    break; // the rest of the block is padding
                const std::size_t name_bytes = record[32];
                // Guarantees that the name lies within the block and that the position advances by
                // at least 33. A broken record gives up the rest of this block only.
                if (length < 33 + name_bytes || at + length > BLOCK_BYTES)
                    break;
                at += length;
                if (name_bytes == 1 && (record[33] == 0 || record[33] == 1))
                    continue; // "." and ".."
                std::string name(reinterpret_cast<const char *>(record + 33), name_bytes);
                const std::size_t version = name.find(';');
                if (version != std::string::npos)
                    name.resize(version);
                const int64_t extent = le32(record + 2);
                const int64_t size = le32(record + 10);
                // Bit 1 of the flags marks a directory, whose extent is checked on entry. For a
                // file only the start is checked here, and its size is kept as recorded, so its
                // extent may run past the medium.
                if ((record[25] & 0x02) != 0) {
                    directory(extent, size, path + "/" + name, depth + 1);
                } else if (extent < medium_blocks_) {
                    layout_.files.push_back({path + "/" + name, extent, size});
                }
            }
        }
    }

    // Held by reference, like the layout below: both must outlive the reader.
    const block_source_t &read_;
    int64_t medium_blocks_;
    volume_layout_t &layout_;
    // Meaningful only once udf_end_block is set.
    int64_t partition_first_ = 0;
    int64_t directories_ = 0;
    std::set<int64_t> seen_; // the blocks walked as a directory
};

} // namespace

void merge_extents(std::vector<block_extent_t> &extents) {
    std::erase_if(extents, [](const block_extent_t &e) { return e.blocks <= 0; });
    std::sort(extents.begin(), extents.end(), [](const block_extent_t &a, const block_extent_t &b) {
        return a.first_block < b.first_block;
    });
    std::vector<block_extent_t> merged;
    for (const block_extent_t &e : extents) {
        // Touching counts as overlapping: 5 blocks from 10 and 5 from 15 become 10 from 10.
        if (!merged.empty() && e.first_block <= merged.back().end_block()) {
            // The larger end is kept, since an extent may lie wholly within the one before it.
            const int64_t end = std::max(merged.back().end_block(), e.end_block());
            merged.back().blocks = end - merged.back().first_block;
        } else {
            merged.push_back(e);
        }
    }
    extents = std::move(merged);
}

volume_layout_t read_volume_layout(const block_source_t &read, int64_t medium_blocks,
                                   const std::vector<block_extent_t> &files) {
    volume_layout_t layout;
    layout_reader_t reader(read, medium_blocks, layout);
    reader.iso9660();
    // The caller's extents and the ISO 9660 files together, so this must follow the first pass.
    std::vector<block_extent_t> known = files;
    for (const volume_file_t &f : layout.files)
        known.push_back({f.first_block, (f.size_bytes + BLOCK_BYTES - 1) / BLOCK_BYTES});
    reader.udf(known);
    merge_extents(layout.structure);
    return layout;
}
