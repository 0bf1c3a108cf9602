#include "backup/run_record.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <dvdread/version.h>

#include "exit_status.h"
#include "json_text.h"

#ifndef DISCVAULT_VERSION
#error "the build sets DISCVAULT_VERSION to the project's version"
#endif

namespace {

using json = nlohmann::ordered_json;

// A JSON string of text, every character past ASCII escaped as the report does.
std::string quoted(const std::string &text) { return json(text).dump(-1, ' ', true); }

const char *result_text(record_result_t result) {
    switch (result) {
    case record_result_t::written:
        return "written";
    case record_result_t::failed:
        return "failed";
    case record_result_t::incomplete:
        return "incomplete";
    case record_result_t::removed:
        return "removed";
    }
    return "failed";
}

std::string file_entry(const record_file_t &file) {
    return "{\"name\":" + quoted(json_text_of_path(file.name.c_str())) +
           ",\"bytes\":" + std::to_string(file.bytes) + ",\"result\":\"" +
           result_text(file.result) + "\"}";
}

// Appends text at line[at]; returns the new end.
std::size_t put(char *line, std::size_t at, const char *text, std::size_t bytes) {
    std::memcpy(line + at, text, bytes);
    return at + bytes;
}

std::size_t put(char *line, std::size_t at, const std::string &text) {
    return put(line, at, text.data(), text.size());
}

std::size_t put(char *line, std::size_t at, const char *text) {
    return put(line, at, text, std::strlen(text));
}

// Writes number in decimal without snprintf, which a signal handler may not call. The digits come
// out lowest first and are copied backwards: 12288 is stored as 8, 8, 2, 2, 1. Zero still gives
// one digit, because the loop tests at its end.
std::size_t put_number(char *line, std::size_t at, int64_t number) {
    char digits[24];
    std::size_t count = 0;
    // Negating as unsigned keeps the lowest int64_t defined, whose positive value doesn't fit the
    // signed type.
    uint64_t left = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    do {
        digits[count++] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    if (number < 0)
        line[at++] = '-';
    while (count > 0)
        line[at++] = digits[--count];
    return at;
}

// A number in tenths as "<whole>.<tenth>".
std::size_t put_tenths(char *line, std::size_t at, int64_t tenths) {
    at = put_number(line, at, tenths / 10);
    line[at++] = '.';
    line[at++] = static_cast<char>('0' + tenths % 10);
    return at;
}

std::size_t put_summary_counts(char *line, std::size_t at, int files, int64_t bytes,
                               int64_t elapsed_ns) {
    constexpr int64_t MIB = 1024 * 1024;
    constexpr int64_t TENTH_NS = 100000000;
    at = put_number(line, at, files);
    at = put(line, at, files == 1 ? " file, " : " files, ");
    at = put_tenths(line, at, (bytes * 10 + MIB / 2) / MIB);
    at = put(line, at, " MiB in ");
    at = put_tenths(line, at, (elapsed_ns + TENTH_NS / 2) / TENTH_NS);
    return put(line, at, " s");
}

int64_t steady_ns() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The end time, three numbers, the longest phrase, the summary's counts.
constexpr std::size_t TAIL_ROOM = 256;

} // namespace

run_record_t record_begin(int argc, char **argv) {
    run_record_t record;
    char text[21];
    // The wall clock gives the time shown in the line; the steady clock below serves for the
    // duration, which a change of the system's time must not disturb.
    utc_text(static_cast<int64_t>(std::time(nullptr)), text);
    record.start = text;
    record.started = std::chrono::steady_clock::now();
    record.version = DISCVAULT_VERSION;
    record.libdvdread = DVDREAD_VERSION_STRING;
    for (int i = 0; i < argc; ++i)
        record.command.emplace_back(argv[i]);
    return record;
}

void utc_text(int64_t seconds, char (&text)[21]) {
    int64_t days = seconds / 86400;
    int64_t second_of_day = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 is moved to the day below: -1 becomes day
    // -1, second 86399, which is 1969-12-31T23:59:59Z.
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    // The civil date of a day count (days from 1970-01-01), in eras of 400 years.
    const int64_t z = days + 719468;
    // Years are counted from 1 March here, which puts the leap day at the end of a year. An era
    // has 146097 days; the subtraction for a negative z makes the division round down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Month 0 is March, so 10 and 11 are January and February of the next civil year. Day 0 of the
    // epoch gives z 719468, era 4, day_of_era 135080, year_of_era 369, day_of_year 306 and
    // month_index 10, hence 1970-01-01.
    const int64_t month_index = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    const int64_t fields[] = {
        year, month, day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    const char after[] = {'-', '-', 'T', ':', ':', 'Z'};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        int64_t value = fields[i];
        // Fills each field from its last digit to its first, which gives the leading zeros: 7 in
        // two places is "07". The six fields and their separators take 20 bytes, the end mark the
        // last one.
        for (int digit = widths[i] - 1; digit >= 0; --digit) {
            text[at + static_cast<std::size_t>(digit)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += static_cast<std::size_t>(widths[i]);
        text[at++] = after[i];
    }
    text[at] = '\0';
}

std::string absolute_path(const std::string &path) {
    if (path.empty())
        return path;
    if (path[0] == '/') {
        // As given, with its doubled slashes and "." components taken out.
        std::string whole;
        std::size_t at = 0;
        while (at < path.size()) {
            std::size_t end = path.find('/', at);
            if (end == std::string::npos)
                end = path.size();
            const std::string part = path.substr(at, end - at);
            if (!part.empty() && part != ".")
                whole += "/" + part;
            at = end + 1;
        }
        return whole.empty() ? "/" : whole;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : trimmed.substr(0, slash);
    std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (parent.empty())
        parent = "/";
    if (last == "." || last == ".." || last.empty() || trimmed == "/") {
        parent = trimmed;
        last.clear();
    }
    char resolved[PATH_MAX];
    if (::realpath(parent.c_str(), resolved) == nullptr)
        return path;
    std::string whole = resolved;
    if (!last.empty())
        whole += (whole == "/" ? "" : "/") + last;
    return whole;
}

std::string record_summary_counts(int files, int64_t bytes, int64_t elapsed_ns) {
    char text[TAIL_ROOM];
    return std::string(text, put_summary_counts(text, 0, files, bytes, elapsed_ns));
}

void record_written(const run_record_t &record, int *files, int64_t *bytes) {
    *files = 0;
    *bytes = 0;
    for (const record_file_t &file : record.files) {
        if (file.result == record_result_t::removed)
            continue;
        ++*files;
        *bytes += file.bytes;
    }
}

const char *record_status_text(int status) {
    switch (status) {
    case EXIT_DONE:
        return "backup complete";
    case EXIT_UNREADABLE:
        return "blocks unreadable";
    case EXIT_STILL_SCRAMBLED:
        return "written, still encrypted";
    case EXIT_FAILED:
        return "backup failed";
    case exit_status_of_signal(SIGHUP):
        return "interrupted by SIGHUP";
    case exit_status_of_signal(SIGINT):
        return "interrupted by SIGINT";
    case exit_status_of_signal(SIGTERM):
        return "interrupted by SIGTERM";
    default:
        return "failed";
    }
}

record_pieces_t record_pieces(const run_record_t &record) {
    record_pieces_t pieces;
    pieces.before_end = "{\"start\":" + quoted(record.start) + ",\"end\":\"";
    json command = json::array();
    for (const std::string &argument : record.command)
        command.push_back(json_text_of_path(argument.c_str()));
    const json label = record.has_label
                           ? json(json_text_of_bytes(record.label.data(), record.label.size()))
                           : json();
    const json id = record.disc_id.empty() ? json() : json(record.disc_id);
    std::string text = "\",\"version\":" + quoted(record.version) +
                       ",\"libdvdread\":" + quoted(record.libdvdread) +
                       ",\"command\":" + command.dump(-1, ' ', true) + ",\"disc\":{\"path\":" +
                       quoted(json_text_of_path(record.disc_path.c_str())) +
                       ",\"label\":" + label.dump(-1, ' ', true) + ",\"id\":" + id.dump() +
                       "},\"feature_title\":" +
                       (record.feature_title != 0 ? std::to_string(record.feature_title) : "null") +
                       ",\"mode\":" + quoted(record.mode);
    if (record.image_decrypted >= 0)
        text += record.image_decrypted != 0 ? ",\"image\":{\"decrypted\":true}"
                                            : ",\"image\":{\"decrypted\":false}";
    text += ",\"files\":[";
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const record_file_t &file = record.files[i];
        if (i > 0)
            text += ',';
        if (static_cast<int>(i) == record.current) {
            text += "{\"name\":" + quoted(json_text_of_path(file.name.c_str())) + ",\"bytes\":";
            pieces.before_bytes = std::move(text);
            pieces.current_path = file.targetname;
            text = ",\"result\":\"incomplete\"}";
            continue;
        }
        text += file_entry(file);
    }
    text += "],\"unreadable_blocks\":";
    if (pieces.current_path.empty())
        pieces.before_bytes = std::move(text);
    else
        pieces.before_unreadable = std::move(text);
    pieces.rescue = record.rescue;
    pieces.unreadable_blocks = record.unreadable_blocks;
    pieces.unplayed_unreadable_blocks = record.unplayed_unreadable_blocks;
    pieces.target =
        ",\"target\":" + quoted(json_text_of_path(record.target.c_str())) + ",\"summary\":";
    if (!record.summary.empty()) {
        pieces.summary = quoted(json_text_of_path(record.summary.c_str()));
    } else {
        for (std::size_t i = 0; i < record.files.size(); ++i) {
            const record_file_t &file = record.files[i];
            if (file.result == record_result_t::removed && static_cast<int>(i) != record.current)
                continue;
            ++pieces.summary_files;
            if (static_cast<int>(i) != record.current)
                pieces.summary_bytes += file.bytes;
        }
        pieces.started_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(record.started.time_since_epoch())
                .count();
        // The path's JSON string, its opening quote left out.
        pieces.summary_into =
            quoted(" into " + json_text_of_path(record.title_directory.c_str())).substr(1);
    }
    pieces.reason = ",\"reason\":" +
                    (record.reason.empty() ? std::string("null")
                                           : quoted(json_text_of_path(record.reason.c_str()))) +
                    "}\n";
    return pieces;
}

std::size_t record_line_room(const record_pieces_t &pieces) {
    return 1 + pieces.before_end.size() + pieces.before_bytes.size() +
           pieces.before_unreadable.size() + pieces.target.size() + pieces.summary.size() +
           pieces.summary_into.size() + pieces.reason.size() + TAIL_ROOM;
}

std::size_t record_finish_line(const record_pieces_t &pieces, int status, char *line) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    char end[21];
    utc_text(static_cast<int64_t>(now.tv_sec), end);
    std::size_t at = 0;
    if (pieces.lead_newline)
        line[at++] = '\n';
    at = put(line, at, pieces.before_end);
    at = put(line, at, end);
    at = put(line, at, pieces.before_bytes);
    int64_t current_bytes = 0;
    if (!pieces.current_path.empty()) {
        struct stat st;
        current_bytes = stat(pieces.current_path.c_str(), &st) == 0 ? st.st_size : 0;
        at = put_number(line, at, current_bytes);
        at = put(line, at, pieces.before_unreadable);
    }
    if (pieces.rescue && pieces.unreadable_blocks != nullptr)
        at = put_number(line, at, *pieces.unreadable_blocks);
    else
        at = put(line, at, "null");
    at = put(line, at, ",\"status\":");
    at = put_number(line, at, status);
    at = put(line, at, ",\"status_text\":\"");
    at = put(line, at, record_status_text(status));
    line[at++] = '"';
    // Of the unreadable blocks, those only in what the disc never plays.
    at = put(line, at, ",\"unplayed_unreadable_blocks\":");
    if (pieces.rescue && pieces.unplayed_unreadable_blocks != nullptr)
        at = put_number(line, at, *pieces.unplayed_unreadable_blocks);
    else
        at = put(line, at, "null");
    at = put(line, at, pieces.target);
    if (!pieces.summary.empty()) {
        at = put(line, at, pieces.summary);
    } else {
        line[at++] = '"';
        const int64_t elapsed_ns = steady_ns() - pieces.started_ns;
        at =
            put_summary_counts(line, at, pieces.summary_files, pieces.summary_bytes + current_bytes,
                               elapsed_ns > 0 ? elapsed_ns : 0);
        at = put(line, at, pieces.summary_into);
    }
    return put(line, at, pieces.reason);
}

std::string record_line(const run_record_t &record, int status) {
    run_record_t done = record;
    // Without a current file each entry is written with its own result and size, in place of
    // "incomplete" and a fresh stat.
    done.current = -1;
    const record_pieces_t pieces = record_pieces(done);
    std::string line(record_line_room(pieces), '\0');
    // The room is an upper bound, so the string is cut to the bytes really written.
    line.resize(record_finish_line(pieces, status, line.data()));
    return line;
}

int record_line_disc(const std::string &line, std::string *label, std::string *id) {
    // The false turns exceptions off: text that doesn't parse gives a discarded value, which is no
    // object and so returns 1 with label and id untouched.
    const json record = json::parse(line, nullptr, false);
    if (!record.is_object() || !record.contains("disc") || !record["disc"].is_object())
        return 1;
    const json &disc = record["disc"];
    label->clear();
    id->clear();
    if (disc.contains("label") && disc["label"].is_string())
        *label = disc["label"].get<std::string>();
    if (disc.contains("id") && disc["id"].is_string())
        *id = disc["id"].get<std::string>();
    return 0;
}
