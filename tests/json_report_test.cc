// The JSON report: parsed with the same library the program uses, held
// against the text report, against lsdvd, and against hostile bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "inventory_discs.h"
#include "run.h"
#include "subprocess.h"
#include "suite_discs.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// NTSC, audio languages with a stream left without one, sub-pictures in both
// title sets, a title whose chapters run across repeats of its clip.
discs::disc_plan_t languages_plan() {
    using discs::title_plan_t;
    // The clip runs 3.0 seconds and title 2 plays it twice, so its chapter start at 4.5 falls 1.5
    // seconds into the second play. Streams of 2 and 6 channels make the largest channel count
    // differ from the first stream's.
    discs::title_set_plan_t first = inventory_discs::title_set(
        3.0, true, {2, 6}, {title_plan_t{{0.0, 1.0, 2.0}, 1}, title_plan_t{{0.0, 4.5}, 2}}, 2);
    first.clip.audio_languages = {"en", "de"};
    discs::title_set_plan_t second =
        inventory_discs::title_set(2.0, false, {2, 2}, {title_plan_t{{0.0, 1.0}, 1}}, 1, false);
    second.clip.audio_languages = {"", "ja"};
    discs::disc_plan_t plan = inventory_discs::disc("json-languages", true, {first, second});
    plan.label = "LANGUAGES";
    return plan;
}

// PAL throughout, 16:9 and 4:3, one French audio stream of each width.
discs::disc_plan_t pal_plan() {
    using discs::title_plan_t;
    // The wide clip lasts 2.0 seconds and title 2 plays it three times, so the chapter start at
    // 2.5 lies 0.5 seconds into the second play.
    discs::title_set_plan_t wide = inventory_discs::title_set(
        2.0, true, {6}, {title_plan_t{{0.0, 0.6, 1.2}, 1}, title_plan_t{{0.0, 2.5}, 3}}, 1);
    wide.clip.pal = true;
    wide.clip.audio_languages = {"fr"};
    discs::title_set_plan_t narrow =
        inventory_discs::title_set(1.0, false, {1}, {title_plan_t{{0.0}, 1}}, 0, false);
    narrow.clip.pal = true;
    narrow.clip.audio_languages = {"fr"};
    discs::disc_plan_t plan = inventory_discs::disc("json-pal", false, {wide, narrow});
    plan.label = "PALDISC";
    return plan;
}

// Pairs a disc with the name its failures are traced under. The pointer doesn't own the disc,
// which has to outlive the list.
struct json_disc_t {
    std::string name;
    const discs::disc_t *disc;
};

// Every disc of the suite and the two above.
std::vector<json_disc_t> all_discs() {
    std::vector<json_disc_t> list;
    for (const discs::suite_disc_t &d : discs::suite_discs())
        list.push_back({d.name, &d.disc()});
    // The plan is a temporary that ends with this statement, but the address of the built disc is
    // kept, so build_disc has to return a reference to something that lives on.
    list.push_back({"languages", &discs::build_disc(languages_plan())});
    list.push_back({"pal", &discs::build_disc(pal_plan())});
    return list;
}

// Runs -I --json and parses what it printed: one line, one document.
json report_of(const std::string &path) {
    const run_result_t r = run_discvault({"-I", "--json", "-i", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The check below can't catch empty output by itself: find would give npos, and size() - 1
    // would wrap round to the same value.
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line ending the output";
    // Malformed output makes parse throw, which fails the calling test instead of handing it a
    // half-read document.
    return json::parse(r.out);
}

// A null ratio becomes the word the text report prints in its place, so both forms can be compared
// as strings.
std::string aspect_text(const json &aspect) {
    return aspect.is_null() ? "unknown" : aspect.get<std::string>();
}

// The text report, printed from the document alone; equal to the program's
// text report when every fact it prints is in the document and the same.
std::string text_from(const json &doc) {
    // The document is const here, so operator[] can't add a missing key: every key named in this
    // function has to be present, and only values may be null.
    const json &label = doc["disc"]["label"];
    // The wording is compared byte for byte with the program's output, so spelling, tabs and blank
    // lines have to change here whenever they change there.
    std::string out = "\n\n\nDVD-Video information of the DVD with tile " +
                      (label.is_null() ? "" : label.get<std::string>()) +
                      "\n\nFile Structure DVD\nVIDEO_TS/\n";
    for (const json &set : doc["title_sets"])
        for (const json &file : set["files"])
            out += "\t" + file["name"].get<std::string>() + "\t" +
                   std::to_string(file["bytes"].get<long long>()) + "\n";

    const json &main_feature = doc["main_feature"];
    // A null title set is printed as 0, a number that the title-set loop further down, starting at
    // 1, doesn't use.
    const int main_set =
        main_feature["title_set"].is_null() ? 0 : main_feature["title_set"].get<int>();
    const json &titles = doc["titles"];
    const json &sets = doc["title_sets"];
    out += "\n\nMain feature:\n\tTitle set containing the main feature is  " +
           std::to_string(main_set) + "\n";
    if (!main_feature["title"].is_null()) {
        // Titles are numbered from 1 and the array from 0, so title 1 is element 0. A number
        // outside the list makes at() throw.
        const json &first = titles.at(main_feature["title"].get<size_t>() - 1);
        EXPECT_EQ(first["title_set"], main_set);
        // Angles and stream counts come from the main title alone, but these two are maxima over
        // all titles of its set: a set whose titles have 3 and 2 chapters reports 3, whichever of
        // them is the main feature.
        size_t chapters = 0;
        int channels = 0;
        for (const json &title : titles)
            if (title["title_set"] == main_set) {
                chapters = std::max(chapters, title["chapters"].size());
                channels = std::max(channels, title["audio_channels"].get<int>());
            }
        out += "\tThe aspect ratio of the main feature is " +
               aspect_text(sets.at(static_cast<size_t>(main_set))["video"]["aspect_ratio"]) +
               "\n\tThe main feature has " + first["angles"].dump() +
               " angle(s)\n\tThe main feature has " + first["audio_streams"].dump() +
               " audio_track(s)\n\tThe main feature has " + first["subpicture_streams"].dump() +
               " subpicture channel(s)\n\tThe main feature has a maximum of " +
               std::to_string(chapters) +
               " chapter(s) in on of it's titles\n\tThe main feature has a maximum of " +
               std::to_string(channels) + " audio channel(s) in on of it's titles\n";
    }

    out += "\n\nTitle Sets:";
    // Entry 0 adds its files to the listing at the top but is no title set, so this loop begins at
    // 1. The number check holds the rule that a set's index is its number, which the lookups by
    // title_set rely on.
    for (size_t n = 1; n < sets.size(); n++) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(sets[n]["number"], n);
        out += "\n\n\tTitle set " + number + "\n";
        bool first = true;
        // Title lines are gathered apart because the facts of the set's first title and the
        // "Titles included" heading have to be printed before them, while one pass over the titles
        // yields both.
        std::string listed;
        for (const json &title : titles) {
            if (title["title_set"] != n)
                continue;
            const std::string t = title["number"].dump();
            if (first) {
                // The set's facts are those of its first title, printed once; a set without titles
                // gets none. The video entry must be an object, since indexing into null throws,
                // so a document with an unparsed title set can't go through this function.
                out += "\t\tThe aspect ratio of title set " + number + " is " +
                       aspect_text(sets[n]["video"]["aspect_ratio"]) + "\n\t\tTitle set " + number +
                       " has " + title["angles"].dump() + " angle(s)\n\t\tTitle set " + number +
                       " has " + title["audio_streams"].dump() + " audio_track(s)\n\t\tTitle set " +
                       number + " has " + title["subpicture_streams"].dump() +
                       " subpicture channel(s)\n";
                first = false;
            }
            listed += "\t\t\tTitle " + t + ":\n\t\t\t\tTitle " + t + " has " +
                      std::to_string(title["chapters"].size()) + " chapter(s)\n\t\t\t\tTitle " + t +
                      " has " + title["audio_channels"].dump() + " audio channle(s)\n";
        }
        out += "\n\t\tTitles included in title set " + number + " is/are\n" + listed;
    }
    return out;
}

// lsdvd -x -Ox, one element a line: <name>text</name>, or <name> ... </name>
// around the children.
struct element_t {
    // An element has either text or children: the reader fills text only when the opening and
    // closing tags share a line.
    std::string name, text;
    std::vector<element_t> children;
    // Looks at direct children only and gives the first match or null. The pointer leads into the
    // children vector, so it's good only while this element lives and its children don't change.
    const element_t *child(const std::string &wanted) const {
        for (const element_t &c : children)
            if (c.name == wanted)
                return &c;
        return nullptr;
    }
    // A missing child is recorded as a failure and read as an empty string, so the comparison goes
    // on to the remaining fields instead of following a null pointer.
    std::string at(const std::string &wanted) const {
        const element_t *c = child(wanted);
        EXPECT_NE(c, nullptr) << "<" << wanted << "> in <" << name << ">";
        return c ? c->text : "";
    }
    // Keeps document order, which lets callers match the n-th element found with the n-th entry of
    // a JSON array.
    std::vector<const element_t *> all(const std::string &wanted) const {
        std::vector<const element_t *> found;
        for (const element_t &c : children)
            if (c.name == wanted)
                found.push_back(&c);
        return found;
    }
};

// Reads the output line by line with a stack of open elements: an opening tag alone on its line
// pushes, a closing tag pops, and a complete element is added to whichever is on top. It relies on
// the one-element-a-line layout and is no general XML parser.
element_t lsdvd_of(const std::string &path) {
    const std::string out = make_temp_dir("lsdvd") + "/out.xml";
    EXPECT_EQ(discs::spawn_wait({{"lsdvd", "-x", "-Ox", path}, {}, out, "/dev/null"}), 0);
    const std::string text = discs::slurp(out);
    // Anything printed ahead of the XML declaration is skipped. Without a declaration, min turns
    // npos into the text's length, so substr yields an empty string instead of throwing, and the
    // check for one top element fails.
    std::istringstream in(text.substr(std::min(text.find("<?xml"), text.size())));
    element_t root;
    std::vector<element_t *> open{&root};
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find('<');
        if (first == std::string::npos || line.compare(first, 2, "<?") == 0)
            continue;
        line = line.substr(first);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (line.compare(0, 2, "</") == 0) {
            // The root stays on the stack even after a stray closing tag, because open.back() is
            // used without a check below.
            if (open.size() > 1)
                open.pop_back();
            continue;
        }
        const size_t close = line.find('>');
        // For <length>3.000</length> the first '>' is at 7, so the name is the 6 characters from
        // 1, "length". The closing tag starts at 13, and the text is the 13 - 7 - 1 = 5 characters
        // from 8, "3.000".
        element_t e{line.substr(1, close - 1), "", {}};
        const size_t end = line.find("</", close);
        if (end == std::string::npos) {
            open.back()->children.push_back(e);
            // The stack holds pointers into vectors that can reallocate. They stay valid because
            // only the top element gains children: the vector holding an open element doesn't grow
            // until that element has been popped.
            open.push_back(&open.back()->children.back());
        } else {
            e.text = line.substr(close + 1, end - close - 1);
            open.back()->children.push_back(e);
        }
    }
    // The root is only a holder; the result is a copy of its single child, so it doesn't depend on
    // the local tree.
    EXPECT_EQ(root.children.size(), 1u);
    return root.children.empty() ? root : root.children[0];
}

// Gives seconds with three decimals, so 1.5 becomes "1.500", the form in which lsdvd prints
// lengths. Comparing text holds both programs to the same rounded millisecond. A null duration
// makes get throw.
std::string milliseconds(const json &seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds.get<double>());
    return text;
}

// Where the document has null for a stream without a language, lsdvd writes "xx".
std::string peer_language(const json &language) {
    return language.is_null() ? "xx" : language.get<std::string>();
}

// The ASSERT checks need a function returning void, and one that fails leaves this function only:
// the calling test goes on to its next path.
void compare_with_lsdvd(const json &doc, const std::string &path) {
    // The tracks, chapters and streams below are pointers into this element, so it has to stay
    // alive for the whole comparison.
    const element_t peer = lsdvd_of(path);
    const std::vector<const element_t *> tracks = peer.all("track");
    const json &titles = doc["titles"];
    ASSERT_EQ(tracks.size(), titles.size());
    for (size_t i = 0; i < tracks.size(); i++) {
        SCOPED_TRACE("title " + std::to_string(i + 1));
        const element_t &track = *tracks[i];
        const json &title = titles[i];
        EXPECT_EQ(title["number"], i + 1);
        // Fatal, unlike its neighbours, because title_set picks the entry that the video, audio
        // and sub-picture checks below compare against.
        ASSERT_EQ(track.at("vts"), title["title_set"].dump());
        EXPECT_EQ(track.at("length"), milliseconds(title["duration_seconds"]));
        EXPECT_EQ(track.at("angles"), title["angles"].dump());

        const std::vector<const element_t *> chapters = track.all("chapter");
        ASSERT_EQ(chapters.size(), title["chapters"].size());
        for (size_t c = 0; c < chapters.size(); c++) {
            const json &chapter = title["chapters"][c];
            EXPECT_EQ(chapter["number"], c + 1);
            EXPECT_EQ(chapters[c]->at("length"), milliseconds(chapter["duration_seconds"]));
            EXPECT_EQ(chapters[c]->at("startcell"), chapter["first_cell"].dump());
            // Only a chapter's first cell is given by lsdvd, so its last is the cell before the
            // next chapter's start, or the track's cell count for the final chapter. With starts 1
            // and 3 and 5 cells, the chapters end at 2 and 5.
            const size_t last = c + 1 < chapters.size()
                                    ? std::stoul(chapters[c + 1]->at("startcell")) - 1
                                    : track.all("cell").size();
            EXPECT_EQ(chapter["last_cell"], last) << "chapter " << c + 1;
        }

        const json &set = doc["title_sets"].at(title["title_set"].get<size_t>());
        const json &video = set["video"];
        EXPECT_EQ(track.at("format"), video["standard"]);
        // Any ratio but "16:9", null included, is expected to appear as 4/3 in lsdvd's output.
        EXPECT_EQ(track.at("aspect"), video["aspect_ratio"] == "16:9" ? "16/9" : "4/3");
        EXPECT_EQ(track.at("width"), video["width"].dump());
        EXPECT_EQ(track.at("height"), video["height"].dump());

        const std::vector<const element_t *> audio = track.all("audio");
        ASSERT_EQ(audio.size(), set["audio"].size());
        EXPECT_EQ(title["audio_streams"], audio.size());
        // A title's audio_channels has to be the largest count among its set's streams: 6 for
        // streams of 2 and 6, and 0 when there are none.
        int channels = 0;
        for (size_t k = 0; k < audio.size(); k++) {
            const json &stream = set["audio"][k];
            EXPECT_EQ(audio[k]->at("format"), stream["format"]) << "stream " << k;
            EXPECT_EQ(audio[k]->at("langcode"), peer_language(stream["language"]));
            EXPECT_EQ(audio[k]->at("frequency"), stream["sample_rate"].dump());
            EXPECT_EQ(audio[k]->at("channels"), stream["channels"].dump());
            channels = std::max(channels, stream["channels"].get<int>());
        }
        EXPECT_EQ(title["audio_channels"], channels);

        // lsdvd lists only the sub-picture streams the chains use, from the
        // first; the document all that the attribute table declares.
        const std::vector<const element_t *> subp = track.all("subp");
        EXPECT_EQ(title["subpicture_streams"], set["subpictures"].size());
        // Fatal because the loop below indexes the document's list by lsdvd's count.
        ASSERT_LE(subp.size(), set["subpictures"].size());
        for (size_t k = 0; k < subp.size(); k++)
            EXPECT_EQ(subp[k]->at("langcode"), peer_language(set["subpictures"][k]["language"]));
    }
}

// The label's characters back to bytes; each must be one of 0 to 255.
std::string bytes_of(const json &text) {
    const std::string utf8 = text.get<std::string>();
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); i++) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            // Characters 128 to 255 take two bytes in UTF-8, led by c2 or c3. The lead's low two
            // bits and the next byte's low six rebuild the value: c3 a9 gives (3 << 6) | 0x29 =
            // 0xe9. The ++i consumes the second byte, and at() throws if it's missing.
            EXPECT_TRUE(c == 0xc2 || c == 0xc3) << "a character above 255";
            bytes += static_cast<char>(((c & 0x03) << 6) | (utf8.at(++i) & 0x3f));
        }
    }
    return bytes;
}

} // namespace

TEST(JsonReport, AgreesWithTextReportAndLsdvdOnEveryDisc) {
    for (const json_disc_t &d : all_discs()) {
        // Image and directory tree are both read, since the program reaches the disc's files
        // differently in each and only the image has a volume label.
        for (const std::string &path : {d.disc->image, d.disc->root}) {
            SCOPED_TRACE(d.name + (path == d.disc->image ? " image" : " tree"));
            const json doc = report_of(path);
            EXPECT_EQ(doc["format"], "discvault-report");
            EXPECT_EQ(doc["version"], 2);
            EXPECT_EQ(doc["disc"]["path"], path);
            const run_result_t text = run_discvault({"-I", "-i", path});
            ASSERT_EQ(text.status, 0);
            EXPECT_EQ(text_from(doc), text.out);
            compare_with_lsdvd(doc, path);
        }
    }
}

// The values the authored plans ask for, so that none passes as a default.
TEST(JsonReport, LanguagesAndPal) {
    // Title sets are indexed by their own number, so [1] is the first set of the plan, while
    // titles are indexed from 0.
    const json languages = report_of(discs::build_disc(languages_plan()).image);
    const json &first = languages["title_sets"][1];
    EXPECT_EQ(first["audio"][0]["language"], "en");
    EXPECT_EQ(first["audio"][1]["language"], "de");
    EXPECT_EQ(first["audio"][1]["channels"], 6);
    // Comparing the whole array also fixes the number of streams and rules out extra fields in
    // each.
    EXPECT_EQ(first["subpictures"], json::parse(R"([{"language":"en"},{"language":"fr"}])"));
    const json &second = languages["title_sets"][2];
    EXPECT_EQ(second["audio"][0]["language"], nullptr);
    EXPECT_EQ(second["audio"][1]["language"], "ja");
    EXPECT_EQ(second["video"]["aspect_ratio"], "4:3");
    EXPECT_EQ(languages["disc"]["label"], "LANGUAGES");
    // Title 2 plays its clip twice; its second chapter starts in the second play.
    EXPECT_EQ(languages["titles"][1]["chapters"].size(), 2u);

    const json pal = report_of(discs::build_disc(pal_plan()).root);
    EXPECT_EQ(pal["disc"]["label"], nullptr) << "a tree has no volume to read it from";
    EXPECT_EQ(pal["title_sets"][1]["video"],
              json::parse(R"({"standard":"PAL","aspect_ratio":"16:9","width":720,"height":576})"));
    EXPECT_EQ(pal["title_sets"][2]["video"]["aspect_ratio"], "4:3");
    EXPECT_EQ(pal["title_sets"][1]["audio"][0]["language"], "fr");
    // At 25 frames a second every time is a whole number of 40 ms frames.
    for (const json &title : pal["titles"]) {
        // Rounding comes first because a time such as 0.6 has no exact double; 600 ms is then 15
        // frames, with remainder 0.
        EXPECT_EQ(std::llround(title["duration_seconds"].get<double>() * 1000) % 40, 0) << title;
        for (const json &chapter : title["chapters"])
            EXPECT_EQ(std::llround(chapter["duration_seconds"].get<double>() * 1000) % 40, 0)
                << chapter;
    }
}

// Whatever bytes the label holds, the document parses and gives them back,
// each as the character of the same number, in ASCII only.
TEST(JsonReport, HostileLabels) {
    const struct {
        const char *name;
        // Blanks pad each label to full length, for example 11 characters and 21 blanks. Labels
        // with zero bytes give their length to the constructor, which would otherwise stop at the
        // first zero.
        std::string label; // the 32 bytes
        // Trailing blanks are dropped, but trailing zero bytes stay, and a label of nothing but
        // blanks keeps all 32.
        std::string expected;
    } cases[] = {
        {"quotes_and_backslashes", "\"Q\" \\B\\ {x}" + std::string(21, ' '), "\"Q\" \\B\\ {x}"},
        {"control_bytes", std::string("\x01\x1f\tT\nR\r\x7f", 8) + std::string(24, ' '),
         std::string("\x01\x1f\tT\nR\r\x7f", 8)},
        {"above_127", "\xff\xe9\x80\xc3(" + std::string(27, ' '), "\xff\xe9\x80\xc3("},
        {"zero_bytes_kept", std::string("A\0B\0", 4) + std::string(28, ' '),
         std::string("A\0B\0", 4)},
        {"all_blanks_stay", std::string(32, ' '), std::string(32, ' ')},
    };
    const discs::disc_t &disc = discs::sample_disc();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = discs::image_with_label(disc, c.label);
        const run_result_t r = run_discvault({"-I", "--json", "-i", image});
        ASSERT_EQ(r.status, 0) << r.err;
        // The range also fails bytes above 127 where char is signed, as they are negative there.
        // Since 0x7f lies outside it, that byte has to be escaped too.
        for (char ch : r.out)
            ASSERT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\n') << "byte " << int(ch);
        const json doc = json::parse(r.out);
        EXPECT_EQ(bytes_of(doc["disc"]["label"]), c.expected);
    }

    // A path of UTF-8 stays as it is; other bytes come as the characters of their numbers.
    const std::string dir = make_temp_dir("paths");
    for (const std::string &name : {std::string("caf\xc3\xa9.iso"), std::string("x\xff.iso")}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        // A link puts the same image under each odd name without copying it.
        fs::create_symlink(disc.image, path);
        const json doc = report_of(path);
        // The two cases can't share a check: bytes_of would turn the two bytes of a valid é into
        // the single byte e9, which no longer matches the path.
        if (name.find('\xff') != std::string::npos)
            EXPECT_EQ(bytes_of(doc["disc"]["path"]), path);
        else
            EXPECT_EQ(doc["disc"]["path"], path);
    }
}

// A disc that gives no report gives the text report's status and messages and
// no document; a title set whose IFO can't be parsed gives its files and nulls.
TEST(JsonReport, DamagedDiscs) {
    const std::string empty_dir = make_temp_dir("empty");
    // Damage is done to a copy of the tree, as the built disc may serve other tests.
    const std::string no_bup =
        discs::copy_tree(discs::build_disc(inventory_discs::cases()[0].plan));
    discs::remove_file(no_bup, "VTS_02_0.BUP");
    for (const std::string &path : {empty_dir, no_bup}) {
        SCOPED_TRACE(path);
        const run_result_t text = run_discvault({"-I", "-i", path});
        const run_result_t doc = run_discvault({"-I", "--json", "-i", path});
        // Comparing the two runs alone would pass if both wrongly succeeded, so the status itself
        // is fixed as well.
        EXPECT_EQ(doc.status, 255);
        EXPECT_EQ(doc.status, text.status);
        EXPECT_EQ(doc.err, text.err);
        EXPECT_EQ(doc.out, "");
    }

    // Title set 2 of inventory-three holds titles 2 and 3; without a readable
    // identifier in its IFO and BUP libdvdread parses neither.
    const std::string root = discs::copy_tree(discs::build_disc(inventory_discs::cases()[0].plan));
    // Both files are patched because libdvdread turns to the BUP when the IFO can't be read.
    discs::patch_bytes(root, "VTS_02_0.IFO", 0, {'X'});
    discs::patch_bytes(root, "VTS_02_0.BUP", 0, {'X'});
    // A file past 32 bits keeps its size in the document.
    discs::resize_file(root, "VTS_03_1.VOB", std::uint64_t{3} << 30);
    const json doc = report_of(root);
    const json &broken = doc["title_sets"][2];
    EXPECT_EQ(broken["video"], nullptr);
    EXPECT_EQ(broken["audio"], nullptr);
    EXPECT_EQ(broken["subpictures"], nullptr);
    EXPECT_EQ(broken["files"].size(), 4u);
    EXPECT_EQ(broken["files"][0]["bytes"], fs::file_size(root + "/VIDEO_TS/VTS_02_0.IFO"));
    // Indices 1 and 2 are titles 2 and 3. Their durations and chapters need the title set's IFO,
    // but the stream count survives because it has another source.
    for (size_t i : {1, 2}) {
        EXPECT_EQ(doc["titles"][i]["duration_seconds"], nullptr);
        EXPECT_EQ(doc["titles"][i]["chapters"], nullptr);
        EXPECT_EQ(doc["titles"][i]["audio_streams"], 2) << "from the video manager";
    }
    // Title 1 belongs to another set, which shows that one unreadable set doesn't blank the rest.
    EXPECT_FALSE(doc["titles"][0]["chapters"].is_null());
    EXPECT_EQ(doc["title_sets"][3]["files"][1],
              json::parse(R"({"name":"VTS_03_1.VOB","bytes":3221225472})"));
    EXPECT_EQ(run_discvault({"-I", "-i", root}).status, 0);
}

// Only -I takes --json, which takes no value; a document that can't be
// written is no success.
TEST(JsonReport, UsageAndWriteFailure) {
    const std::string &image = discs::sample_disc().image;
    // One case leaves out -I, one pairs --json with another mode, and one gives it a value
    // although -I is there.
    const std::vector<std::vector<std::string>> refused = {
        {"--json", "-i", image},
        {"--json", "-M", "-i", image, "-o", make_temp_dir("out")},
        {"--json=1", "-I", "-i", image},
    };
    for (const auto &args : refused) {
        const run_result_t r = run_discvault(args);
        // Status 1 marks a refused command line, apart from the 255 of a run that started and
        // failed.
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: discvault [options]"), std::string::npos);
    }

    // Spawned directly so that standard output can be /dev/full, a Linux device on which each
    // write fails for lack of space. Errors go to a file so the message can be compared whole.
    discs::spawn_t full;
    full.argv = {DISCVAULT_BIN, "-I", "--json", "-i", image};
    full.out_path = "/dev/full";
    full.err_path = make_temp_dir("full") + "/err";
    EXPECT_EQ(discs::spawn_wait(full), 255);
    EXPECT_EQ(discs::slurp(full.err_path), "Error writing the report to standard output\n");
}
