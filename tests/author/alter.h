// Alterations of an authored tree that no authoring tool writes. Names are
// file names inside root/VIDEO_TS ("VTS_01_0.BUP"). Each throws
// std::runtime_error when it can't be done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace discs {

void remove_file(const std::string &root, const std::string &name);
void resize_file(const std::string &root, const std::string &name, std::uint64_t bytes);

// Splits VTS_nn_1.VOB (and so on) so that its first at_block blocks stay and
// the rest becomes the next part; later parts are renumbered up by one.
void split_vob(const std::string &root, int title_set, int vob, std::uint64_t at_block);

// Writes bytes at offset into the named file (IFO fields are big-endian).
void patch_bytes(const std::string &root, const std::string &name, std::uint64_t offset,
                 const std::vector<std::uint8_t> &bytes);
void patch_be16(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint16_t value);
void patch_be32(const std::string &root, const std::string &name, std::uint64_t offset,
                std::uint32_t value);

// Removes the title set's title VOBs and makes its IFO and BUP say it has
// none: the first block of its title VOBs (VTSI_MAT at 0xC4) becomes the
// BUP's first block.
void remove_title_vobs(const std::string &root, int title_set);

// The largest title VOB part dvdauthor writes, in bytes.
constexpr std::uint64_t TITLE_VOB_PART_BYTES = 1073709056;

// Grows the title set's title VOBs to title_vob_bytes (a multiple of 2048) with
// pseudo-random blocks, the same on every run: the last part is filled to
// TITLE_VOB_PART_BYTES, then new parts follow, up to VTS_nn_9.VOB. The last
// cell of the title set's first program chain (in the IFO and the BUP) is
// made to end at the new last block, so its title plays all of them.
// Example: extend_title_vobs(root, 1, 3ull << 30); // a title of 3 GiB
void extend_title_vobs(const std::string &root, int title_set, std::uint64_t title_vob_bytes);

} // namespace discs
