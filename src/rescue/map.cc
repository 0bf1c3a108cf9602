#include "rescue/map.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backup/own_file.h"
#include "file_report.h"

namespace {

constexpr const char *MAP_FIRST_LINE = "# discvault rescue map";
constexpr const char *DISC_PREFIX = "# disc: ";
constexpr const char *RUN_PREFIX = "# run: ";
constexpr const char *PHASE_PREFIX = "# phase: ";
constexpr std::size_t DISC_ID_DIGITS = 32;
constexpr std::size_t MAP_NAME_CHARS = 12; // "VTS_01_0.IFO"

bool starts_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Upper-case letters, digits, '_' and '.', never a path: a map can't name a
// file outside the VIDEO_TS it belongs to.
bool valid_file_name(const std::string &name) {
    if (name.empty() || name.size() > MAP_NAME_CHARS || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
}

// "0x" and 1 to 16 hex digits; false when the text is anything else or the
// value passes MAP_MAX_FILE_BYTES.
bool parse_hex(const std::string &text, int64_t *value) {
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint64_t v = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint64_t>(digit);
        if (v > static_cast<uint64_t>(MAP_MAX_FILE_BYTES))
            return false;
    }
    *value = static_cast<int64_t>(v);
    return true;
}

// Splits a range line on single spaces into its four fields.
bool split_fields(const std::string &line, std::string (&fields)[4]) {
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t space = line.find(' ', at);
        const bool last = i == 3;
        if (last != (space == std::string::npos))
            return false;
        fields[i] = line.substr(at, last ? std::string::npos : space - at);
        if (fields[i].empty())
            return false;
        at = space + 1;
    }
    return true;
}

// A disc name is shown on one line of the map: control characters become '?'.
std::string one_line(const std::string &text) {
    std::string line = text;
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return line;
}

} // namespace

int parse_rescue_map(const std::string &text, rescue_map_t *map, const char **why) {
    *map = rescue_map_t{};
    int line_number = 0;
    bool have_disc = false;
    bool have_run = false;
    bool have_phase = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (line_number == 1) {
            if (line != MAP_FIRST_LINE) {
                *why = "it doesn't start with \"# discvault rescue map\"";
                return line_number;
            }
            continue;
        }
        if (starts_with(line, DISC_PREFIX)) {
            const std::string rest = line.substr(std::strlen(DISC_PREFIX));
            const std::size_t space = rest.rfind(' ');
            const std::string id = space == std::string::npos ? rest : rest.substr(space + 1);
            if (have_disc || id.size() != DISC_ID_DIGITS ||
                !std::all_of(id.begin(), id.end(), is_lower_hex)) {
                *why = "the disc line is not a name and 32 hex digits";
                return line_number;
            }
            map->disc_name = space == std::string::npos ? "" : rest.substr(0, space);
            map->disc_id = id;
            have_disc = true;
            continue;
        }
        if (starts_with(line, RUN_PREFIX)) {
            if (have_run) {
                *why = "a second run line";
                return line_number;
            }
            map->run = line.substr(std::strlen(RUN_PREFIX));
            have_run = true;
            continue;
        }
        if (starts_with(line, PHASE_PREFIX)) {
            std::string name = line.substr(std::strlen(PHASE_PREFIX));
            int pass = 0;
            const std::size_t space = name.find(' ');
            if (space != std::string::npos) {
                const std::string number = name.substr(space + 1);
                name.resize(space);
                if (number.empty() || number.size() > 2 ||
                    !std::all_of(number.begin(), number.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                    name.clear();
                else
                    pass = std::stoi(number);
            }
            if (have_phase || !rescue_phase_of(name.c_str(), &map->phase) ||
                (map->phase == rescue_phase_t::retrying) != (pass > 0)) {
                *why = "the phase line is not a phase";
                return line_number;
            }
            map->retry_pass = pass;
            have_phase = true;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;

        std::string fields[4];
        map_range_t range;
        if (!split_fields(line, fields) || !valid_file_name(fields[0]) ||
            !parse_hex(fields[1], &range.pos_bytes) || !parse_hex(fields[2], &range.size_bytes) ||
            fields[3].size() != 1) {
            *why = "not a line \"NAME 0xPOSITION 0xSIZE STATE\"";
            return line_number;
        }
        switch (fields[3][0]) {
        case '+':
        case '-':
        case '?':
        case '*':
        case '/':
            range.state = static_cast<range_state>(fields[3][0]);
            break;
        default:
            *why = "the state is not +, -, ?, * or /";
            return line_number;
        }
        if (range.size_bytes == 0 || range.end_bytes() > MAP_MAX_FILE_BYTES) {
            *why = "a range of no bytes or past the largest file";
            return line_number;
        }
        if (map->files.empty() || map->files.back().name != fields[0]) {
            if (map_find_file(*map, fields[0]) != nullptr) {
                *why = "the ranges of a file don't stand together";
                return line_number;
            }
            map->index[fields[0]] = map->files.size();
            map->files.push_back(map_file_t{fields[0], {}});
        }
        map_file_t &file = map->files.back();
        if (range.pos_bytes != file.size_bytes()) {
            *why = "the range doesn't start where the file's last range ends";
            return line_number;
        }
        if (!file.ranges.empty() && file.ranges.back().state == range.state)
            file.ranges.back().size_bytes += range.size_bytes;
        else
            file.ranges.push_back(range);
    }
    if (!have_disc) {
        *why = "no disc line";
        return std::max(line_number, 1);
    }
    if (!have_run) {
        *why = "no run line";
        return std::max(line_number, 1);
    }
    if (!have_phase)
        map->phase = rescue_phase_t::finished;
    return 0;
}

std::string map_unreadable_line(int64_t unreadable_blocks, int64_t unplayed_unreadable_blocks) {
    if (unreadable_blocks < 0)
        return "";
    char line[128];
    std::snprintf(line, sizeof line,
                  "# unreadable: %lld blocks, %lld in what the disc plays, %lld only in what it "
                  "never plays\n",
                  static_cast<long long>(unreadable_blocks),
                  static_cast<long long>(unreadable_blocks - unplayed_unreadable_blocks),
                  static_cast<long long>(unplayed_unreadable_blocks));
    return line;
}

void say_only_unplayed(int64_t unreadable_blocks, int64_t unplayed_unreadable_blocks) {
    if (unreadable_blocks > 0 && unplayed_unreadable_blocks == unreadable_blocks)
        std::fprintf(stderr, "Every unreadable block lies in what the disc never plays: what it "
                             "plays is whole, as on a disc with structure protection\n");
}

std::string format_rescue_map(const rescue_map_t &map) {
    std::string text = std::string(MAP_FIRST_LINE) + "\n";
    text += DISC_PREFIX + one_line(map.disc_name) + " " + map.disc_id + "\n";
    text += RUN_PREFIX + one_line(map.run) + "\n";
    text += map_unreadable_line(map.unreadable_blocks, map.unplayed_unreadable_blocks);
    text += PHASE_PREFIX + std::string(rescue_phase_name(map.phase));
    if (map.phase == rescue_phase_t::retrying)
        text += " " + std::to_string(std::max(map.retry_pass, 1));
    text += "\n";
    char line[96];
    for (const map_file_t &file : map.files) {
        for (const map_range_t &r : file.ranges) {
            std::snprintf(line, sizeof line, "%s 0x%08llX 0x%08llX %c\n", file.name.c_str(),
                          static_cast<unsigned long long>(r.pos_bytes),
                          static_cast<unsigned long long>(r.size_bytes),
                          static_cast<char>(r.state));
            text += line;
        }
    }
    return text;
}

std::string say_unread_blocks(int64_t unreadable_blocks, int64_t blocks, long long ranges,
                              int64_t played_unreadable_blocks, const char *map_path) {
    constexpr int64_t KIB = 1024;
    const int64_t bytes = unreadable_blocks * 2048; // DVD blocks
    char size[32];
    if (bytes < 1024 * KIB)
        std::snprintf(size, sizeof size, "%lld KiB", static_cast<long long>(bytes / KIB));
    else
        std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * KIB));
    char counts[256];
    std::snprintf(counts, sizeof counts,
                  "%lld of %lld blocks could not be read (%s in %lld %s, %lld of them in played "
                  "cells); they hold zeros, and ",
                  static_cast<long long>(unreadable_blocks), static_cast<long long>(blocks), size,
                  ranges, ranges == 1 ? "range" : "ranges",
                  static_cast<long long>(played_unreadable_blocks));
    say_file_after(counts, "%s lists them\n", map_path);
    return std::string(counts) + map_path + " lists them";
}

void map_mark_all(map_file_t &file, range_state from, range_state to) {
    std::vector<map_range_t> marked;
    for (const map_range_t &r : file.ranges)
        if (r.state == from)
            marked.push_back(r);
    for (const map_range_t &r : marked)
        map_mark(file, r.pos_bytes, r.size_bytes, to);
}

void say_kept_blocks(int64_t kept_blocks) {
    if (kept_blocks == 1)
        std::fprintf(stderr,
                     "1 block could not be read; the earlier backup's bytes stand for it\n");
    else if (kept_blocks > 1)
        std::fprintf(stderr,
                     "%lld blocks could not be read; the earlier backup's bytes stand for them\n",
                     static_cast<long long>(kept_blocks));
}

void say_unscraped_blocks(int64_t blocks) {
    std::fprintf(stderr,
                 "%lld of them are not scraped yet: the same command without --quick tries each "
                 "once\n",
                 static_cast<long long>(blocks));
}

int save_rescue_map(const rescue_map_t &map, const char *path, own_room_t *room) {
    return save_map_text(path, format_rescue_map(map), room);
}

int load_rescue_map(const char *path, rescue_map_t *map) {
    return load_map_text(path, MAP_MAX_TEXT_BYTES,
                         [map](const std::string &text, const char **why) {
                             return parse_rescue_map(text, map, why);
                         });
}

void say_map_save_failed(const char *, const char *failed_path, int error,
                         const file_failure_t &failure) {
    say_file("Error writing the map %s\n%s\n", failed_path, std::strerror(error));
    if (failure.failed)
        say_file_failure(failure);
}

int save_map_text(const char *path, const std::string &text, own_room_t *room) {
    int error = 0;
    std::string failed_path;
    file_failure_t failure;
    switch (replace_own_file(path, text, 0644, &error, &failed_path, room, &failure)) {
    case own_result_t::done:
        return 0;
    case own_result_t::failed:
        say_map_save_failed(path, failed_path.c_str(), error, failure);
        return 1;
    case own_result_t::missing:
    case own_result_t::refused:
        break;
    }
    return 1;
}

int load_map_text(const char *path, std::size_t max_bytes,
                  const std::function<int(const std::string &text, const char **why)> &parse) {
    std::string text;
    int error = 0;
    switch (read_own_file(path, max_bytes, &text, &error)) {
    case own_result_t::done:
        break;
    case own_result_t::missing:
        return 1;
    case own_result_t::refused:
        return 2;
    case own_result_t::failed:
        say_file("The map %s can't be read: %s\n", path, std::strerror(error));
        return 2;
    }
    const char *why = "";
    const int line = parse(text, &why);
    if (line != 0) {
        say_file("The map %s is damaged at line %d: %s\n", path, line, why);
        return 2;
    }
    return 0;
}

map_file_t *map_find_file(rescue_map_t &map, const std::string &name) {
    if (map.index.size() != map.files.size()) {
        map.index.clear();
        for (std::size_t i = 0; i < map.files.size(); ++i)
            map.index.emplace(map.files[i].name, i);
    }
    const auto known = map.index.find(name);
    return known == map.index.end() ? nullptr : &map.files[known->second];
}

map_file_t &map_add_file(rescue_map_t &map, const std::string &name, int64_t size_bytes) {
    map_file_t file{name, {}};
    if (size_bytes > 0)
        file.ranges.push_back({0, size_bytes, range_state::untried});
    map.index[name] = map.files.size();
    map.files.push_back(std::move(file));
    return map.files.back();
}

void map_mark(map_file_t &file, int64_t pos_bytes, int64_t size_bytes, range_state state) {
    map_ranges_t &ranges = file.ranges;
    const int64_t end_bytes = pos_bytes + size_bytes;
    if (size_bytes <= 0 || pos_bytes < 0 || end_bytes > file.size_bytes())
        return;
    // first: the range holding pos_bytes; last: the one holding end_bytes - 1.
    const auto holds = [](int64_t pos, const map_range_t &r) { return pos < r.end_bytes(); };
    const auto first = std::upper_bound(ranges.begin(), ranges.end(), pos_bytes, holds);
    const auto last = std::upper_bound(first, ranges.end(), end_bytes - 1, holds);
    // Nothing to do inside one range of that state already (most marks extend
    // or repeat the state they meet).
    if (first == last && first->state == state)
        return;

    // What replaces [from, to): the part of first before the mark, the mark
    // (grown over a neighbour of its state), the part of last after it.
    std::size_t from = first.index();
    std::size_t to = last.index() + 1;
    map_range_t parts[3];
    int count = 0;
    map_range_t marked{pos_bytes, size_bytes, state};
    if (first->pos_bytes < pos_bytes && first->state != state) {
        parts[count++] = {first->pos_bytes, pos_bytes - first->pos_bytes, first->state};
    } else if (first->pos_bytes < pos_bytes) {
        marked.pos_bytes = first->pos_bytes;
        marked.size_bytes = end_bytes - first->pos_bytes;
    } else if (from > 0 && ranges[from - 1].state == state) {
        --from;
        marked.pos_bytes = ranges[from].pos_bytes;
        marked.size_bytes = end_bytes - marked.pos_bytes;
    }
    const bool right_part = last->end_bytes() > end_bytes && last->state != state;
    const map_range_t after{end_bytes, last->end_bytes() - end_bytes, last->state};
    if (last->end_bytes() > end_bytes && last->state == state) {
        marked.size_bytes = last->end_bytes() - marked.pos_bytes;
    } else if (!right_part && to < ranges.size() && ranges[to].state == state) {
        marked.size_bytes = ranges[to].end_bytes() - marked.pos_bytes;
        ++to;
    }
    parts[count++] = marked;
    if (right_part)
        parts[count++] = after;
    ranges.replace(from, to, parts, static_cast<std::size_t>(count));
}

void map_untry_bad(map_file_t &file) {
    map_ranges_t ranges;
    for (map_range_t r : file.ranges) {
        if (r.state == range_state::unreadable)
            r.state = range_state::unscraped;
        if (!ranges.empty() && ranges.back().state == r.state)
            ranges.back().size_bytes += r.size_bytes;
        else
            ranges.push_back(r);
    }
    file.ranges = std::move(ranges);
}

range_state map_state_at(const map_file_t &file, int64_t pos_bytes) {
    const auto r = std::upper_bound(
        file.ranges.begin(), file.ranges.end(), pos_bytes,
        [](int64_t pos, const map_range_t &range) { return pos < range.end_bytes(); });
    return r == file.ranges.end() ? range_state::untried : r->state;
}

map_count_t map_count(const map_file_t &file, range_state state) {
    map_count_t count;
    for (const map_range_t &r : file.ranges) {
        if (r.state == state) {
            count.bytes += r.size_bytes;
            ++count.ranges;
        }
    }
    return count;
}

map_count_t map_count(const rescue_map_t &map, range_state state) {
    map_count_t count;
    for (const map_file_t &file : map.files) {
        const map_count_t c = map_count(file, state);
        count.bytes += c.bytes;
        count.ranges += c.ranges;
    }
    return count;
}
