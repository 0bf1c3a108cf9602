// Test discs authored by real tools at test time (author.h), built once per
// build tree and shared by every test process; and the writable copies that
// tests alter (alter.h).
#pragma once

#include <string>

#include "alter.h"
#include "author.h"
#include "plan.h"
#include "scratch.h"

namespace discs {

struct disc_t {
    std::string root;  // directory that holds VIDEO_TS/ (the tree form)
    std::string image; // the image file (genisoimage -dvd-video -V label)
    std::string video_ts() const { return root + "/VIDEO_TS"; }
};

// Authors the disc in the build tree's disc cache (or takes it from there).
// Fails the test on error by throwing std::runtime_error with the failing
// tool's log. The cache keeps the tools' logs and the dvdauthor XML beside
// root.
const disc_t &build_disc(const disc_plan_t &plan);

// build_disc(sample_plan()).
const disc_t &sample_disc();

// A fresh writable copy of a disc's tree, in a new scratch directory that
// lives as long as life says, for altering. Returns the new root (holding
// VIDEO_TS/).
std::string copy_tree(const disc_t &disc, scratch_life_t life = scratch_life_t::test);

// Image of an (altered) tree (write_image). Returns the image path (inside
// root's parent directory, named after root: ".../root.iso"; a second call
// replaces it).
std::string make_image(const std::string &root, const std::string &label);

} // namespace discs
