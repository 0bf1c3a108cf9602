/*
 * Turns a disc plan into its line-by-line text form and back, and checks that a plan keeps within
 * the limits of what can be made. read_plan walks the text once, hands title_set and title lines
 * to helpers that split them into key=value fields, and refuses bad syntax through line_t, which
 * carries the line's number. It doesn't judge ranges, so a plan that was read still has to pass
 * check_plan. plan_text is the inverse, and a field added to one of the two must be added to the
 * other. Refusals of both kinds leave through fail as std::runtime_error.
 */
#include "plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace discs {

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

// Three decimals, so 1.5 becomes 1.500. The messages of check_clip can bring a huge value here;
// snprintf then cuts the text to the buffer.
std::string number(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

void check_clip(const clip_t &clip) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(clip.seconds > 0.0 && clip.seconds <= 600.0))
        fail("clip length out of range: " + number(clip.seconds));
    if (clip.audio_channels.size() > 8)
        fail("a title set holds at most 8 audio streams");
    for (int channels : clip.audio_channels)
        if (channels < 1 || channels > 6)
            fail("audio channel count out of range: " + std::to_string(channels));
    // Fewer languages than streams is fine: the streams past the end of the list have none.
    if (clip.audio_languages.size() > clip.audio_channels.size())
        fail("more audio languages than audio streams");
    for (const std::string &lang : clip.audio_languages)
        if (!lang.empty() && lang.size() != 2)
            fail("an audio language is two letters: '" + lang + "'");
    if (clip.sub_pictures < 0 || clip.sub_pictures > 32)
        fail("sub-picture stream count out of range: " + std::to_string(clip.sub_pictures));
}

// One line of the text form being read, for the messages.
struct line_t {
    // Counts from 1, blank and comment lines included, as read_plan raises it before it looks at a
    // line.
    int number = 0;
    std::string text;
    [[noreturn]] void refuse(const std::string &why) const {
        fail("plan line " + std::to_string(number) + ": " + why + ": " + text);
    }
};

// The whole word must be a number: strtod stops at the first character it can't use, so "3s"
// leaves end at the 's'. An empty word would otherwise pass as 0. "nan" and "inf" are accepted
// here and fall to the comparisons in check_plan.
double read_number(const line_t &line, const std::string &word) {
    char *end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0')
        line.refuse("not a number '" + word + "'");
    return value;
}

int read_int(const line_t &line, const std::string &word) {
    char *end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // The bounds keep the cast to int exact and also catch overflow, where strtol returns the
    // largest or smallest long.
    if (word.empty() || *end != '\0' || value < -1000000 || value > 1000000)
        line.refuse("not a whole number '" + word + "'");
    return static_cast<int>(value);
}

// A command in the text form: its blanks as '_', which no command holds.
std::string command_text(const std::string &command) {
    std::string text = command;
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// Undoes command_text: "jump_title_4;" gives "jump title 4;". The detour is needed because fields
// splits a line at its blanks, which would cut a command apart.
std::string command_of(const std::string &text) {
    std::string command = text;
    std::replace(command.begin(), command.end(), '_', ' ');
    return command;
}

// Takes just the two forms that plan_text writes for a bool; "true" is refused.
bool read_flag(const line_t &line, const std::string &word) {
    if (word != "0" && word != "1")
        line.refuse("not 0 or 1 '" + word + "'");
    return word == "1";
}

// "2,6," and "2,6" alike.
std::vector<std::string> items(const std::string &list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    // getline yields nothing after a final comma, so "en,," gives "en" and "", and an empty list
    // gives no items. A comma after each entry therefore lets an empty last entry survive the way
    // through the text.
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

// The key=value fields after a line's first word.
std::vector<std::pair<std::string, std::string>> fields(const line_t &line, std::istream &in) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string word; in >> word;) {
        // Splits at the first '=', so a value may hold more of them: "pre=g1=5;" gives the key
        // "pre" and the value "g1=5;".
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos)
            line.refuse("not key=value '" + word + "'");
        out.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    }
    return out;
}

// Starts from the defaults, so a field that is left out keeps its value and one given twice takes
// the last. The result already holds one default title, which read_plan drops when title lines
// follow.
title_set_plan_t read_title_set(const line_t &line, std::istream &in) {
    title_set_plan_t ts;
    for (const auto &[key, value] : fields(line, in)) {
        if (key == "seconds") {
            ts.clip.seconds = read_number(line, value);
        } else if (key == "wide") {
            ts.clip.widescreen = read_flag(line, value);
        } else if (key == "pal") {
            ts.clip.pal = read_flag(line, value);
        } else if (key == "sub_pictures") {
            ts.clip.sub_pictures = read_int(line, value);
        } else if (key == "menu") {
            ts.menu = read_flag(line, value);
        } else if (key == "audio") {
            // The default stream has to go first, or "audio=2,6," would give three streams.
            // "audio=" alone leaves a clip without audio.
            ts.clip.audio_channels.clear();
            for (const auto &item : items(value))
                ts.clip.audio_channels.push_back(read_int(line, item));
        } else if (key == "audio_languages") {
            ts.clip.audio_languages = items(value);
        } else {
            line.refuse("no title set field '" + key + "'");
        }
    }
    return ts;
}

// Returns the title but writes its commands through the pointer, since the title set keeps them in
// a separate list; commands must not be null.
title_plan_t read_title(const line_t &line, std::istream &in, chain_commands_t *commands) {
    title_plan_t title;
    for (const auto &[key, value] : fields(line, in)) {
        if (key == "repeats") {
            title.clip_repeats = read_int(line, value);
        } else if (key == "chapters") {
            // Without this the default mark at 0 would stay in front, and "0,1" would become 0, 0,
            // 1, which check_plan refuses because marks must rise.
            title.chapters.clear();
            for (const auto &item : items(value))
                title.chapters.push_back(read_number(line, item));
        } else if (key == "pre") {
            commands->pre = command_of(value);
        } else if (key == "post") {
            commands->post = command_of(value);
        } else if (key == "first_cell") {
            commands->first_cell = command_of(value);
        } else {
            line.refuse("no title field '" + key + "'");
        }
    }
    return title;
}

} // namespace

void check_plan(const disc_plan_t &plan) {
    // menu_default counts from 1 and matters only when there are buttons; without them its value
    // is not looked at.
    if (!plan.menu_buttons.empty() &&
        (!plan.vmg_menu || plan.menu_buttons.size() > 3 || plan.menu_default < 1 ||
         plan.menu_default > static_cast<int>(plan.menu_buttons.size())))
        fail("disc " + plan.name +
             ": 1 to 3 menu buttons, in a video manager menu, one the default");
    // Ruling out a leading dot covers "." and ".." as well as hidden names.
    if (plan.name.empty() || plan.name.find('/') != std::string::npos || plan.name[0] == '.')
        fail("disc name must be a plain file name: '" + plan.name + "'");
    if (plan.title_sets.empty() || plan.title_sets.size() > 99)
        fail("disc " + plan.name + ": 1 to 99 title sets");
    for (const auto &ts : plan.title_sets) {
        check_clip(ts.clip);
        if (ts.titles.empty())
            fail("disc " + plan.name + ": a title set needs a title");
        for (const auto &title : ts.titles) {
            if (title.clip_repeats < 1)
                fail("disc " + plan.name + ": clip_repeats must be at least 1");
            if (title.chapters.empty() || title.chapters[0] != 0.0)
                fail("disc " + plan.name + ": chapter marks must start at 0");
            // The title lasts the clip's length times its repeats: with 3 seconds played twice, a
            // mark at 5.5 passes and one at 6 is refused. The negated comparison also refuses NaN.
            for (std::size_t i = 1; i < title.chapters.size(); ++i)
                if (!(title.chapters[i] > title.chapters[i - 1]) ||
                    title.chapters[i] >= ts.clip.seconds * title.clip_repeats)
                    fail("disc " + plan.name +
                         ": chapter marks must rise and stay inside the title");
        }
        // Must come before the loop below, which uses an index into commands to reach titles.
        if (ts.commands.size() > ts.titles.size())
            fail("disc " + plan.name + ": commands of a title the title set lacks");
        // The first cell is the title's first second, so the clip itself must be longer than that;
        // repeats don't count, and a 1 second clip played three times is refused.
        for (std::size_t i = 0; i < ts.commands.size(); ++i)
            if (!ts.commands[i].first_cell.empty() &&
                (ts.titles[i].chapters.size() != 1 || ts.clip.seconds <= 1.0))
                fail("disc " + plan.name + ": a first cell's command needs one chapter, over 1 s");
    }
}

// Optional parts are written only when set, and a missing commands entry reads the same as an
// empty one, so such plans share one text. Flags come out as 0 or 1, which is what read_flag
// expects.
std::string plan_text(const disc_plan_t &plan) {
    std::ostringstream out;
    out << "name=" << plan.name << "\nlabel=" << plan.label << "\nvmg_menu=" << plan.vmg_menu
        << "\n";
    if (!plan.first_play.empty())
        out << "first_play=" << command_text(plan.first_play) << "\n";
    if (!plan.menu_buttons.empty()) {
        out << "menu_buttons=";
        for (const std::string &button : plan.menu_buttons)
            out << command_text(button) << ",";
        out << "\nmenu_default=" << plan.menu_default << "\n";
    }
    for (const auto &ts : plan.title_sets) {
        out << "title_set seconds=" << number(ts.clip.seconds) << " wide=" << ts.clip.widescreen
            << " pal=" << ts.clip.pal << " sub_pictures=" << ts.clip.sub_pictures
            << " menu=" << ts.menu << " audio=";
        for (int channels : ts.clip.audio_channels)
            out << channels << ",";
        if (!ts.clip.audio_languages.empty()) {
            out << " audio_languages=";
            for (const std::string &lang : ts.clip.audio_languages)
                out << lang << ",";
        }
        out << "\n";
        for (std::size_t i = 0; i < ts.titles.size(); ++i) {
            const title_plan_t &title = ts.titles[i];
            out << "  title repeats=" << title.clip_repeats << " chapters=";
            for (double mark : title.chapters)
                out << number(mark) << ",";
            // A named empty record, so that c can refer to either one without a copy when the
            // title has no commands entry.
            const chain_commands_t none;
            const chain_commands_t &c = i < ts.commands.size() ? ts.commands[i] : none;
            if (!c.pre.empty())
                out << " pre=" << command_text(c.pre);
            if (!c.post.empty())
                out << " post=" << command_text(c.post);
            if (!c.first_cell.empty())
                out << " first_cell=" << command_text(c.first_cell);
            out << "\n";
        }
    }
    return out.str();
}

disc_plan_t read_plan(const std::string &text) {
    disc_plan_t plan;
    std::istringstream in(text);
    line_t line;
    bool titles_given = false; // for the last title set
    for (std::string raw; std::getline(in, raw);) {
        ++line.number;
        line.text = raw;
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#')
            continue;
        // Leading blanks are gone from here on, which is what lets plan_text indent its title
        // lines. Each rfind(key, 0) tests for a prefix, and the number given to substr is that
        // prefix's length, so the two must change together.
        const std::string body = raw.substr(start);
        // The label is the rest of its line, blanks and all.
        if (body.rfind("name=", 0) == 0) {
            plan.name = body.substr(5);
        } else if (body.rfind("label=", 0) == 0) {
            plan.label = body.substr(6);
        } else if (body.rfind("vmg_menu=", 0) == 0) {
            plan.vmg_menu = read_flag(line, body.substr(9));
        } else if (body.rfind("first_play=", 0) == 0) {
            plan.first_play = command_of(body.substr(11));
        } else if (body.rfind("menu_buttons=", 0) == 0) {
            plan.menu_buttons.clear();
            for (const auto &item : items(body.substr(13)))
                plan.menu_buttons.push_back(command_of(item));
        } else if (body.rfind("menu_default=", 0) == 0) {
            plan.menu_default = read_int(line, body.substr(13));
        } else {
            std::istringstream words(body);
            std::string kind;
            words >> kind;
            if (kind == "title_set") {
                plan.title_sets.push_back(read_title_set(line, words));
                titles_given = false;
            } else if (kind == "title") {
                // Needed before back(), which is undefined on an empty vector.
                if (plan.title_sets.empty())
                    line.refuse("a title before any title_set");
                auto &titles = plan.title_sets.back().titles;
                auto &commands = plan.title_sets.back().commands;
                // The first title line after a title_set removes the default title; later ones add
                // to the list. A title_set with no title line keeps its default title.
                if (!titles_given)
                    titles.clear();
                // Grows commands to match the title about to be added, so back() is that title's
                // entry and both lists stay the same length.
                commands.resize(titles.size() + 1);
                titles.push_back(read_title(line, words, &commands.back()));
                titles_given = true;
            } else {
                line.refuse("no such record");
            }
        }
    }
    return plan;
}

disc_plan_t sample_plan() {
    disc_plan_t plan;
    plan.name = "sample";
    plan.label = "SAMPLE";
    plan.vmg_menu = true;
    title_set_plan_t ts;
    ts.clip.seconds = 3.0;
    ts.clip.widescreen = true;
    ts.clip.audio_channels = {2, 6};
    // Marks at 0, 1 and 2 fit the 3 second clip, which is played once.
    ts.titles = {title_plan_t{{0.0, 1.0, 2.0}, 1}};
    ts.menu = true;
    plan.title_sets = {ts};
    return plan;
}

} // namespace discs
