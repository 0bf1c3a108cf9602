/*
 * Works out which files in a title directory an earlier run of the same disc left whole, from the
 * JSON lines of its record. The end of the record is read into memory, then walked from the newest
 * line to the oldest. Each file entry either settles its name for good or, after a failed copy,
 * leaves the answer to an older line, provided the sizes agree. The first line that doesn't fit
 * the disc or the expected form stops the walk, and what was found by then is returned.
 */
#include "backup/earlier_backup.h"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/own_file.h"
#include "backup/title_identity.h"
#include "path.h"

namespace {

using json = nlohmann::json;

// The newest lines are what count; more than a few thousand runs back is
// no longer an earlier backup anyone relies on.
constexpr off_t RECORD_TAIL_BYTES = off_t{16} << 20;

// The record's last RECORD_TAIL_BYTES, "" when there is none.
std::string record_tail(const char *title_dir) {
    char path[PATH_BYTES];
    if (try_compose_path(path, "%s/%s", title_dir, RECORD_NAME) != 0)
        return "";
    int fd = -1;
    int error = 0;
    if (open_own_file(path, O_RDONLY, 0, own_links_t::refuse, &fd, &error) != own_result_t::done)
        return "";
    std::string text;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        // A longer record is entered mid-file, so the first line of the text may be cut. It is the
        // last one the walk reaches.
        const off_t from = st.st_size > RECORD_TAIL_BYTES ? st.st_size - RECORD_TAIL_BYTES : 0;
        text.resize(static_cast<std::size_t>(st.st_size - from));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n =
                ::pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Drops the zero bytes of the resize that no read filled, after an error or an early end
        // of file.
        text.resize(got);
    }
    ::close(fd);
    return text;
}

// -M, -T n and -F copy the disc's files whole under their own names.
bool whole_file_mode(const std::string &mode) {
    // The search from position 0 is a prefix test: "-T 3" passes, "-T" alone doesn't.
    return mode == "-M" || mode == "-F" || mode.rfind("-T ", 0) == 0;
}

bool same_bytes(const std::string &earlier, const std::string &now) {
    return earlier == now || (whole_file_mode(earlier) && whole_file_mode(now));
}

} // namespace

std::map<std::string, int64_t> earlier_whole_files(const char *title_dir, const char *disc_id,
                                                   const char *mode) {
    std::map<std::string, int64_t> whole;
    if (disc_id == nullptr || disc_id[0] == '\0')
        return whole;
    const std::string text = record_tail(title_dir);
    std::set<std::string> settled;
    std::map<std::string, int64_t> kept; // left as it was by later runs, at this size
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t newline = text.rfind('\n', end - 1);
        const std::size_t first = newline == std::string::npos ? 0 : newline + 1;
        if (first < end) {
            // With false as its last argument, parse gives a discarded value instead of throwing.
            // That is no object, so a broken line ends the walk.
            const json line = json::parse(text.substr(first, end - first), nullptr, false);
            if (!line.is_object() || !line.contains("disc") || !line["disc"].is_object() ||
                !line["disc"].contains("id") || line["disc"]["id"] != disc_id ||
                !line.contains("files") || !line["files"].is_array() || !line.contains("mode") ||
                !line["mode"].is_string())
                break;
            const bool rescue =
                line.contains("unreadable_blocks") && !line["unreadable_blocks"].is_null();
            const bool same = same_bytes(line["mode"].get<std::string>(), mode);
            for (const json &file : line["files"]) {
                if (!file.is_object() || !file.contains("name") || !file["name"].is_string() ||
                    !file.contains("bytes") || !file["bytes"].is_number_integer() ||
                    !file.contains("result") || !file["result"].is_string())
                    continue;
                const std::string name = file["name"].get<std::string>();
                if (settled.count(name) != 0)
                    continue;
                const auto bytes = file["bytes"].get<int64_t>();
                const std::string result = file["result"].get<std::string>();
                const auto later = kept.find(name);
                const bool as_later = later == kept.end() || later->second == bytes;
                // Example: the newest line has "failed" at 1000 bytes. An older "written" at 1000
                // then counts, while one at 900 settles the name without a result.
                if ((result == "failed" || result == "incomplete") && !rescue && as_later) {
                    kept[name] = bytes;
                    continue;
                }
                // Settled whatever the result, so an older "written" can't revive a file that a
                // newer line rules out.
                settled.insert(name);
                if (result == "written" && same && as_later)
                    whole[name] = bytes;
            }
        }
        if (newline == std::string::npos)
            break;
        // Leaves this newline out of the next search. A newline ending the record gives an empty
        // line, which is skipped.
        end = newline;
    }
    return whole;
}
