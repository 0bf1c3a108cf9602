#include "image/image_map.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr int64_t MAX_IMAGE_BYTES = int64_t{1} << 42;             // past any disc
constexpr std::size_t MAX_MAP_TEXT_BYTES = std::size_t{64} << 20; // no map of a disc comes near

// The number at the start of text (decimal, or hexadecimal after "0x"), and
// where it ends; false when there is none or it is negative.
bool number(const char *&text, int64_t *value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || v < 0)
        return false;
    text = end;
    *value = v;
    return true;
}

bool status_char(const char *&text, char *c) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '\0' || std::strchr("?*/-+FG", *text) == nullptr)
        return false;
    *c = *text++;
    return true;
}

bool rest_blank(const char *text) {
    while (*text == ' ' || *text == '\t' || *text == '\r')
        ++text;
    return *text == '\0';
}

// ddrescue's status characters of the phases.
char status_of(rescue_phase_t phase) {
    switch (phase) {
    case rescue_phase_t::copying:
        return '?';
    case rescue_phase_t::trimming:
        return '*';
    case rescue_phase_t::scraping:
        return '/';
    case rescue_phase_t::retrying:
        return '-';
    case rescue_phase_t::finished:
        break;
    }
    return '+';
}

rescue_phase_t phase_of(char status) {
    switch (status) {
    case '*':
        return rescue_phase_t::trimming;
    case '/':
        return rescue_phase_t::scraping;
    case '-':
        return rescue_phase_t::retrying;
    case '+':
        return rescue_phase_t::finished;
    default: // '?', and 'F' or 'G' of ddrescue's other tools
        return rescue_phase_t::copying;
    }
}

} // namespace

int parse_image_map(const std::string &text, image_map_t *map, const char **why) {
    *map = image_map_t{};
    std::istringstream in(text);
    std::string line;
    int number_of_line = 0;
    bool status_seen = false;
    while (std::getline(in, line)) {
        ++number_of_line;
        if (line.rfind("# disc: ", 0) == 0) {
            const std::string rest = line.substr(8);
            const std::size_t blank = rest.rfind(' ');
            map->disc_id = blank == std::string::npos ? rest : rest.substr(blank + 1);
            map->disc_name = blank == std::string::npos ? "" : rest.substr(0, blank);
            continue;
        }
        if (line.rfind("# run: ", 0) == 0) {
            map->run = line.substr(7);
            continue;
        }
        if (line.empty() || line[0] == '#' || rest_blank(line.c_str()))
            continue;
        const char *at = line.c_str();
        if (!status_seen) {
            char c = '?';
            if (!number(at, &map->current_pos_bytes) || !status_char(at, &c)) {
                *why = "not a status line (position, status)";
                return number_of_line;
            }
            map->phase = phase_of(c);
            int64_t pass = 1;
            if (!rest_blank(at) && !number(at, &pass)) {
                *why = "not a status line (position, status)";
                return number_of_line;
            }
            if (map->phase == rescue_phase_t::retrying)
                map->retry_pass = static_cast<int>(pass > 0 && pass < 100 ? pass : 1);
            status_seen = true;
            continue;
        }
        int64_t pos = 0;
        int64_t size = 0;
        char c = '?';
        if (!number(at, &pos) || !number(at, &size) || !status_char(at, &c) || !rest_blank(at) ||
            c == 'F' || c == 'G') {
            *why = "not a range line (position, size, status)";
            return number_of_line;
        }
        if (size <= 0 || pos > MAX_IMAGE_BYTES || size > MAX_IMAGE_BYTES) {
            *why = "a range of no size or past any disc";
            return number_of_line;
        }
        if (pos != map->image.size_bytes()) {
            *why = "a range that does not begin where the one before ends";
            return number_of_line;
        }
        const auto state = static_cast<range_state>(c);
        if (!map->image.ranges.empty() && map->image.ranges.back().state == state)
            map->image.ranges.back().size_bytes += size;
        else
            map->image.ranges.push_back({pos, size, state});
    }
    if (map->disc_id.empty() || map->run.empty()) {
        *why = "no \"# disc:\" or \"# run:\" line";
        return number_of_line + 1;
    }
    if (!status_seen) {
        *why = "no status line";
        return number_of_line + 1;
    }
    return 0;
}

std::string format_image_map(const image_map_t &map) {
    std::string text = "# Mapfile of a disc image, written by discvault\n";
    text += "# disc: " + map.disc_name + " " + map.disc_id + "\n";
    text += "# run: " + map.run + "\n";
    text += map_unreadable_line(map.unreadable_blocks, map.unplayed_unreadable_blocks);
    char line[96];
    std::snprintf(line, sizeof line,
                  "# current_pos  current_status  current_pass\n0x%08" PRIX64
                  "     %c               %d\n",
                  static_cast<uint64_t>(map.current_pos_bytes), status_of(map.phase),
                  map.phase == rescue_phase_t::retrying ? std::max(map.retry_pass, 1) : 1);
    text += line;
    text += "#      pos        size  status\n";
    for (const map_range_t &r : map.image.ranges) {
        std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n",
                      static_cast<uint64_t>(r.pos_bytes), static_cast<uint64_t>(r.size_bytes),
                      static_cast<char>(r.state));
        text += line;
    }
    return text;
}

int save_image_map(const image_map_t &map, const char *path, own_room_t *room) {
    return save_map_text(path, format_image_map(map), room);
}

int load_image_map(const char *path, image_map_t *map) {
    return load_map_text(path, MAX_MAP_TEXT_BYTES,
                         [map](const std::string &text, const char **why) {
                             return parse_image_map(text, map, why);
                         });
}
