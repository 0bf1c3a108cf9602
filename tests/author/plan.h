// The plan of a test disc: what the authoring tools are asked to make. A plan
// has a text form, one line a record, that the disc_author tool reads and the
// disc cache keeps beside each disc it built:
//
//   name=sample
//   label=SAMPLE
//   vmg_menu=1
//   title_set seconds=3.000 wide=1 pal=0 sub_pictures=0 menu=1 audio=2,6,
//     (and audio_languages=en,de, where the plan gives them)
//     title repeats=1 chapters=0.000,1.000,2.000,
//     (and pre=, post=, first_cell= with a chain's commands, blanks as '_')
//   first_play=jump_title_4;        (where the plan gives first-play commands)
//   menu_buttons=jump_title_3;,jump_title_1;  menu_default=1
//
// A field left out of a line keeps the default of its record; '#' starts a
// comment.
#pragma once

#include <string>
#include <vector>

namespace discs {

struct clip_t {
    double seconds = 2.0;               // length of the clip
    bool widescreen = false;            // -aspect 16:9 instead of 4:3
    bool pal = false;                   // pal-dvd instead of ntsc-dvd
    std::vector<int> audio_channels{2}; // one audio stream per entry, its channel count
    int sub_pictures = 0;               // sub-picture streams declared for the title set
    // Language codes of the audio streams, in their order ("" leaves one
    // without); none when empty. The sub-pictures get en, fr, de... in turn.
    std::vector<std::string> audio_languages;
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

// A title's commands, as dvdauthor writes them ("jump title 2;"); "" for none.
struct chain_commands_t {
    std::string pre;  // run before its cells
    std::string post; // run after them
    // The command of its first cell, run at that cell's end (the title's
    // first second is then a cell of its own; the title has one chapter).
    std::string first_cell;
};

struct title_set_plan_t {
    clip_t clip;
    std::vector<title_plan_t> titles{title_plan_t{}};
    bool menu = true; // a title-set menu (VTS_nn_0.VOB)
    // [i]: the commands of titles[i]; a title past its end has none.
    std::vector<chain_commands_t> commands;
};

struct disc_plan_t {
    std::string name;     // unique: the cache key of this disc
    std::string label;    // volume label of the image
    bool vmg_menu = true; // a video manager menu (VIDEO_TS.VOB)
    std::vector<title_set_plan_t> title_sets;
    // The first-play chain's commands: "" leaves them to dvdauthor (which
    // jumps to the first title, or to the video manager's menu); "-" makes
    // an empty first-play chain, with no command at all.
    std::string first_play;
    // With vmg_menu: the menu's buttons, each one's command, the menu a still
    // that waits for a press; menu_default is the highlighted one (from 1).
    // None: the menu plays and jumps to title 1.
    std::vector<std::string> menu_buttons;
    int menu_default = 1;
};

// Throws std::runtime_error naming the first thing the tools can't make.
void check_plan(const disc_plan_t &plan);

// The text form: everything that shapes the disc. Two plans with the same
// text make the same disc.
std::string plan_text(const disc_plan_t &plan);

// The plan of a text form. Throws std::runtime_error naming the line it
// can't read; the plan is not checked.
disc_plan_t read_plan(const std::string &text);

// The small disc most tests and the demo use: one title set, 16:9, audio
// streams of 2 and 6 channels, one title of three chapters, a video manager
// menu and a title-set menu; label "SAMPLE".
disc_plan_t sample_plan();

} // namespace discs
