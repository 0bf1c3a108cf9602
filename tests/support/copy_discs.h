// The discs that the whole-file backup tests copy, beside sample_disc().
#pragma once

#include "disc_builder.h"

namespace discs {

// One title set whose single title VOB spans three chunks of 512 blocks
// (a 4 s clip with eight 6-channel audio streams); label "LONG".
const disc_t &long_disc();

// Three title sets, the second clearly the largest and without a menu;
// label "THREESETS".
const disc_t &three_set_disc();

// No video manager menu and no title-set menus; label "NOMENUS".
const disc_t &menuless_disc();

// long_disc() with its title VOB split into VTS_01_1.VOB (700 blocks) and
// VTS_01_2.VOB, as a tree and an image of it; label "SPLIT". Made once per
// test process.
const disc_t &split_disc();

} // namespace discs
