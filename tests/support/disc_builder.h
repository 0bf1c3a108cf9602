// Test discs authored by real tools at test time: ffmpeg makes the clips
// (lavfi test sources, -target ntsc-dvd or pal-dvd), dvdauthor the DVD-Video
// tree, genisoimage the labelled image. Discs are built once per build tree
// and shared by every test process (a lock file guards each build).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"

namespace discs {

struct clip_t {
    double seconds = 2.0;               // length of the clip
    bool widescreen = false;            // -aspect 16:9 instead of 4:3
    bool pal = false;                   // pal-dvd instead of ntsc-dvd
    std::vector<int> audio_channels{2}; // one audio stream per entry, its channel count
    int sub_pictures = 0;               // sub-picture streams declared for the title set
};

struct title_plan_t {
    // Chapter marks of the title's one program chain, in seconds from its
    // start; the first must be 0. {0} is one chapter.
    std::vector<double> chapters{0.0};
    // How many times the title set's clip is played in a row. dvdauthor lays
    // a clip's sectors down once per title set: every title and repeat plays
    // the same cells, so the title VOBs stay the size of one clip.
    int clip_repeats = 1;
};

struct title_set_plan_t {
    clip_t clip;
    std::vector<title_plan_t> titles{title_plan_t{}};
    bool menu = true; // a title-set menu (VTS_nn_0.VOB)
};

struct disc_plan_t {
    std::string name;     // unique: the cache key of this disc
    std::string label;    // volume label of the image
    bool vmg_menu = true; // a video manager menu (VIDEO_TS.VOB)
    std::vector<title_set_plan_t> title_sets;
};

struct disc_t {
    std::string root;  // directory that holds VIDEO_TS/ (the tree form)
    std::string image; // the image file (genisoimage -dvd-video -V label)
    std::string video_ts() const { return root + "/VIDEO_TS"; }
};

// Authors the disc (or takes it from the cache). Fails the test on error by
// throwing std::runtime_error with the failing tool's log. The cache keeps
// the tools' logs and the dvdauthor XML beside root.
const disc_t &build_disc(const disc_plan_t &plan);

// The small disc used by most tests: one title set, 16:9, audio streams of
// 2 and 6 channels, one title of three chapters, a video manager menu and a
// title-set menu; label "SAMPLE".
const disc_t &sample_disc();

// A fresh writable copy of a disc's tree, in a new scratch directory that
// lives as long as life says, for altering. Returns the new root (holding
// VIDEO_TS/).
std::string copy_tree(const disc_t &disc, scratch_life_t life = scratch_life_t::test);

// Alterations of a tree that no authoring tool writes. Names are file names
// inside VIDEO_TS ("VTS_01_0.BUP").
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
// Image of an (altered) tree: genisoimage -dvd-video where it accepts the
// tree, else -udf. Returns the image path (inside root's parent directory,
// named after root: ".../root.iso"; a second call replaces it).
std::string make_image(const std::string &root, const std::string &label);

} // namespace discs
