// What DVD-Video allows at most. A disc that declares more is damaged or no
// DVD-Video; every count read from a disc is held to these before it indexes.
#pragma once

constexpr int MAX_TITLES = 99;     // titles in the video manager's table
constexpr int MAX_TITLE_SETS = 99; // title sets, VTS_01 to VTS_99
constexpr int MAX_CHAPTERS = 99;   // chapters (parts) of one title
constexpr int MAX_TITLE_VOBS = 9;  // title VOBs of a title set, VTS_nn_1 to VTS_nn_9

// Entries of a title_set_t's size_vob: one more than a title set can have.
constexpr int TITLE_VOB_SLOTS = 10;

// Title VOB names a title backup may write: a cell that starts in VOB 9 goes
// on in a tenth.
constexpr int MAX_TARGET_VOBS = MAX_TITLE_VOBS + 1;
