// Which files a title directory's record vouches for as an earlier complete
// backup of the disc: a table of records, each read back for a mode.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "backup/earlier_backup.h"
#include "files.h"
#include "scratch.h"

namespace {

// Shared by the default records and the lookup in the test, so a line counts as this disc's unless
// a row passes another id, as the "ff" row does.
const std::string ID = "0123456789abcdef0123456789abcdef";

// One record line of the disc ID (or id), mode and files ("name bytes result").
std::string line(const std::string &mode, const std::vector<std::string> &files, int status = 0,
                 bool rescue = false, const std::string &id = ID) {
    // Values go into the JSON unescaped, so no mode, name or id given here may hold a quote or a
    // backslash.
    std::string text = "{\"start\":\"2027-01-01T00:00:00Z\",\"disc\":{\"path\":\"/dev/sr0\","
                       "\"label\":\"M\",\"id\":\"" +
                       id + "\"},\"mode\":\"" + mode + "\",\"files\":[";
    // Each entry is cut at its first and last space, so a name can't hold a space. In
    // "VIDEO_TS/VIDEO_TS.IFO 10 written" these are at 21 and 24, and the 24 - 21 - 1 = 2
    // characters between them are the size, "10".
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string &f = files[i];
        const std::size_t a = f.find(' '), b = f.rfind(' ');
        text += (i > 0 ? "," : "") + std::string("{\"name\":\"") + f.substr(0, a) +
                "\",\"bytes\":" + f.substr(a + 1, b - a - 1) + ",\"result\":\"" + f.substr(b + 1) +
                "\"}";
    }
    // A number in unreadable_blocks marks a rescue run and null a plain one. The closing newline
    // lets rows join several calls into one record, oldest first.
    return text + "],\"unreadable_blocks\":" + (rescue ? "0" : "null") +
           ",\"status\":" + std::to_string(status) + "}\n";
}

TEST(EarlierBackup, TheNewestLineThatListsAFileDecides) {
    const std::string vob = "VIDEO_TS/VTS_01_1.VOB";
    const std::string ifo = "VIDEO_TS/VIDEO_TS.IFO";
    struct row_t {
        std::string name;
        std::string record;
        std::string mode;
        std::map<std::string, int64_t> whole;
    };
    // The size tells two failed plain runs apart: after 20 bytes written, a later failure still at
    // 20 keeps the file, while one at 7 drops it. A rescue that ends incomplete drops it even at
    // 20. In the garbage row only the IFO, listed after the bad line, survives; the VOB stands
    // before it and is not reached.
    const std::vector<row_t> rows = {
        {"a complete -M",
         line("-M", {ifo + " 10 written", vob + " 20 written"}),
         "-M",
         {{ifo, 10}, {vob, 20}}},
        {"-T and -F write the same bytes as -M",
         line("-T 1", {vob + " 20 written"}),
         "-F",
         {{vob, 20}}},
        {"a title backup's VOB is other bytes", line("-t 1", {vob + " 20 written"}), "-M", {}},
        {"the same title backup",
         line("-t 1 -s 2 -e 3", {vob + " 20 written"}),
         "-t 1 -s 2 -e 3",
         {{vob, 20}}},
        {"a file written well in a run that failed later",
         line("-M", {ifo + " 10 written", vob + " 5 failed"}, 255),
         "-M",
         {{ifo, 10}}},
        {"a later plain run that failed beside it, leaving it as it was",
         line("-M", {vob + " 20 written"}) + line("-M", {vob + " 20 failed"}, 255) +
             line("-M", {vob + " 20 incomplete"}, 130),
         "-M",
         {{vob, 20}}},
        {"a later run that cut it",
         line("-M", {vob + " 20 written"}) + line("-M", {vob + " 7 failed"}, 255),
         "-M",
         {}},
        {"a later rescue that left it incomplete",
         line("-M", {vob + " 20 written"}) + line("-M", {vob + " 20 incomplete"}, 3, true),
         "-M",
         {}},
        {"a complete rescue", line("-M", {vob + " 20 written"}, 0, true), "-M", {{vob, 20}}},
        {"removed later",
         line("-M", {vob + " 20 written"}) + line("-M", {vob + " 20 removed"}),
         "-M",
         {}},
        {"a line that can't be read ends the search",
         line("-M", {vob + " 20 written", ifo + " 10 written"}) + "garbage\n" +
             line("-T 0", {ifo + " 10 written"}),
         "-M",
         {{ifo, 10}}},
        {"a line of another disc ends it",
         line("-M", {vob + " 20 written"}) + line("-M", {ifo + " 10 written"}, 0, false, "ff"),
         "-M",
         {}},
        {"the image", line("--image", {"M.iso 40 written"}), "--image", {{"M.iso", 40}}},
        {"no record", "", "-M", {}},
    };
    // A directory for each row keeps one row's record from being read by the next.
    for (const row_t &row : rows) {
        const std::string dir = make_temp_dir("earlier");
        // The "no record" row leaves the log absent rather than empty, and expects an empty map.
        if (!row.record.empty())
            write_file(dir + "/discvault.log", row.record);
        // Comparing whole maps fails on an extra file as well as on a missing one or a wrong size.
        EXPECT_EQ(earlier_whole_files(dir.c_str(), ID.c_str(), row.mode.c_str()), row.whole)
            << row.name;
    }
}

} // namespace
