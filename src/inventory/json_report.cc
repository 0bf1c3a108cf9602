#include "inventory/json_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "disc/disc_encryption.h"
#include "disc/disc_open.h"
#include "disc/ifo_guard.h"
#include "disc/volume_label.h"
#include "handles.h"
#include "inventory/disc_details.h"
#include "inventory/file_set.h"
#include "inventory/inventory_texts.h"
#include "inventory/navigation.h"
#include "inventory/titles.h"
#include "json_text.h"

namespace {

// Keys stay in the order they are set, the order the manual lists them.
using json = nlohmann::ordered_json;

// 2: the navigation, and each title's "reached".
constexpr int REPORT_VERSION = 2;

// The code packs two letters, the high byte first: 0x656e gives the bytes of "en". A code of 0
// becomes null.
json language(uint16_t code) {
    if (code == 0)
        return nullptr;
    const char letters[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return json_text_of_bytes(letters, 2);
}

// Codes other than 0 and 3 give null rather than a guessed ratio.
json aspect_ratio(int code) {
    if (code == 3)
        return "16:9";
    if (code == 0)
        return "4:3";
    return nullptr;
}

// The names of the 3-bit audio_format codes.
const char *const AUDIO_FORMATS[8] = {"ac3",  "unknown", "mpeg1", "mpeg2",
                                      "lpcm", "unknown", "dts",   "unknown"};

// Divides as a double, so the fraction stays: 1500 gives 1.5.
json seconds(int64_t milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }

// Each inner list is a pair that starts with a string, which makes the library build an object and
// not an array.
json file(const std::string &name, int64_t bytes) { return {{"name", name}, {"bytes", bytes}}; }

// The files of entry n in the text report's order; a menu VOB of 0 bytes is left out.
json files_of(const title_set_t &set, int n) {
    char prefix[16];
    if (n == 0)
        std::snprintf(prefix, sizeof prefix, "VIDEO_TS");
    else
        std::snprintf(prefix, sizeof prefix, "VTS_%02d_", n % 100);
    const std::string base = prefix;
    // The video manager's files carry no number: entry 0 gives VIDEO_TS.IFO, while entry 3 gives
    // VTS_03_0.IFO and then VTS_03_1.VOB for its first title VOB.
    const std::string first = n == 0 ? base : base + "0";
    json files = json::array();
    files.push_back(file(first + ".IFO", set.ifo_bytes));
    // size_menu is -1 for a menu VOB of 2 GiB or more, so testing against 0 still lists it, with
    // its full size from menu_bytes.
    if (set.size_menu != 0)
        files.push_back(file(first + ".VOB", set.menu_bytes));
    // vob_bytes counts from 0 while the file names count from 1. Entry 0 has no title VOBs, so the
    // loop adds nothing there.
    for (int k = 1; k <= set.number_of_vob_files; k++)
        files.push_back(file(base + std::to_string(k) + ".VOB", set.vob_bytes[k - 1]));
    files.push_back(file(first + ".BUP", set.bup_bytes));
    return files;
}

json video_of(const title_set_streams_t &streams) {
    // With any other video_format the standard, width and height are null together; the aspect
    // ratio is judged by its own code.
    const bool known = streams.video_format == 0 || streams.video_format == 1;
    return {{"standard", known ? json(streams.video_format == 0 ? "NTSC" : "PAL") : json()},
            {"aspect_ratio", aspect_ratio(streams.aspect_ratio)},
            {"width", known ? json(streams.width) : json()},
            {"height", known ? json(streams.height) : json()}};
}

json title_set_of(const title_set_t &set, int n, const title_set_details_t &details) {
    json entry = {{"number", n}};
    // Null means the streams are unknown. A parsed title set without audio or subpictures gets an
    // empty array instead, so a reader can tell the two apart.
    if (!details.parsed) {
        entry["video"] = nullptr;
        entry["audio"] = nullptr;
        entry["subpictures"] = nullptr;
    } else {
        const title_set_streams_t &streams = details.streams;
        entry["video"] = video_of(streams);
        json audio = json::array();
        // Masking the format with 7 keeps the index within the eight names. A sample rate of 0 is
        // printed as null.
        for (const audio_stream_t &stream : streams.audio)
            audio.push_back(
                {{"format", AUDIO_FORMATS[stream.format & 7]},
                 {"language", language(stream.language)},
                 {"channels", stream.channels},
                 {"sample_rate", stream.sample_rate != 0 ? json(stream.sample_rate) : json()}});
        entry["audio"] = std::move(audio);
        json sub_pictures = json::array();
        for (uint16_t code : streams.sub_picture_languages)
            sub_pictures.push_back({{"language", language(code)}});
        entry["subpictures"] = std::move(sub_pictures);
    }
    // The files come from the inventory, not from the parsed IFO, so they are listed even when the
    // streams are null.
    entry["files"] = files_of(set, n);
    return entry;
}

bool reached(const navigation_t &navigation, int title) {
    for (const reached_title_t &t : navigation.titles)
        if (t.title == title)
            return true;
    return false;
}

json title_number(int title) { return title != 0 ? json(title) : json(); }

json navigation_of(const navigation_t &navigation) {
    json titles = json::array();
    for (const reached_title_t &t : navigation.titles)
        titles.push_back(t.title);
    return {{"first_play_title", title_number(navigation.first_play_title)},
            {"feature_title", title_number(navigation.feature_title)},
            {"reached_titles", std::move(titles)}};
}

json title_of(const titles_t &title, const title_playback_t &playback, bool was_reached) {
    json entry = {{"number", title.title},
                  {"title_set", title.title_set},
                  {"angles", title.angles},
                  {"audio_streams", title.audio_tracks},
                  {"subpicture_streams", title.sub_pictures},
                  {"audio_channels", title.audio_channels}};
    if (!playback.known) {
        entry["duration_seconds"] = nullptr;
        entry["chapters"] = nullptr;
        entry["reached"] = was_reached;
        return entry;
    }
    entry["duration_seconds"] = seconds(playback.duration_ms);
    json chapters = json::array();
    for (size_t c = 0; c < playback.chapters.size(); c++) {
        const chapter_playback_t &chapter = playback.chapters[c];
        chapters.push_back({{"number", c + 1},
                            {"duration_seconds", seconds(chapter.duration_ms)},
                            {"program_chain", chapter.program_chain},
                            {"first_cell", chapter.first_cell},
                            {"last_cell", chapter.last_cell}});
    }
    entry["chapters"] = std::move(chapters);
    entry["reached"] = was_reached;
    return entry;
}

// The first title of title set n in inventory order, or nullptr.
const titles_t *first_title_of(const titles_info_t &titles_info, int n) {
    for (int i = 0; i < titles_info.number_of_titles; i++)
        if (titles_info.titles[i].title_set == n)
            return &titles_info.titles[i];
    return nullptr;
}

json document(const char *device, const json &label, const titles_info_t &titles_info,
              const title_set_info_t &files, const disc_details_t &details,
              const navigation_t &navigation, disc_encryption_t encryption, bool libdvdcss_loaded) {
    json doc = {{"format", "discvault-report"}, {"version", REPORT_VERSION}};
    doc["disc"] = {{"path", json_text_of_path(device)}, {"label", label}};
    doc["css"] = {{"encrypted", encryption == disc_encryption_t::unknown
                                    ? json()
                                    : json(encryption == disc_encryption_t::encrypted)},
                  {"libdvdcss", libdvdcss_loaded}};
    const int main_title_set = titles_info.main_title_set;
    const titles_t *main_title = first_title_of(titles_info, main_title_set);
    doc["main_feature"] = {{"title_set", main_title_set != 0 ? json(main_title_set) : json()},
                           {"title", main_title != nullptr ? json(main_title->title) : json()}};
    doc["navigation"] = navigation_of(navigation);

    json title_sets = json::array();
    title_sets.push_back({{"number", 0}, {"files", files_of(files.title_set[0], 0)}});
    for (int n = 1; n <= files.number_of_title_sets; n++) {
        const size_t at = static_cast<size_t>(n - 1);
        const title_set_details_t none{false, {}};
        title_sets.push_back(title_set_of(
            files.title_set[n], n, at < details.title_sets.size() ? details.title_sets[at] : none));
    }
    doc["title_sets"] = std::move(title_sets);

    json titles = json::array();
    for (int i = 0; i < titles_info.number_of_titles; i++)
        titles.push_back(title_of(titles_info.titles[i], details.titles[static_cast<size_t>(i)],
                                  reached(navigation, titles_info.titles[i].title)));
    doc["titles"] = std::move(titles);
    return doc;
}

} // namespace

int DVDDisplayInfoJson(disc_t *dvd, const char *device) {
    // Every IFO of the disc is parsed here: one child judges them all.
    DVDJudgeDiscIfos(dvd);
    titles_info_ptr titles_info(DVDGetInfo(dvd));
    if (!titles_info) {
        fputs(MAIN_FEATURE_GUESS_FAILED_TEXT, stderr);
        return 1;
    }
    title_set_info_ptr files(DVDGetFileSet(dvd));
    if (!files)
        return 1;
    const disc_details_t details =
        DVDGetDiscDetails(dvd, *titles_info, files->number_of_title_sets);
    char label_bytes[TITLE_NAME_BYTES] = {};
    int label_length = 0;
    const json label =
        DVDReadVolumeLabel(device, label_bytes, &label_length) == 0
            ? json(json_text_of_bytes(label_bytes, static_cast<size_t>(label_length)))
            : json();

    const disc_encryption_t encryption =
        DVDGetDiscEncryption(dvd, device, files->number_of_title_sets);
    const navigation_t navigation = DVDGetNavigation(dvd);

    const std::string text = document(device, label, *titles_info, *files, details, navigation,
                                      encryption, disc_css_library_loaded(*dvd))
                                 .dump(-1, ' ', true) +
                             "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
