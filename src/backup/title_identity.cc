#include "backup/title_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backup/own_file.h"
#include "backup/run_record.h"
#include "disc/disc_id.h"
#include "disc/disc_open.h"
#include "disc/raw_volume.h"
#include "disc/volume_label.h"
#include "disc_text.h"
#include "file_report.h"
#include "handles.h"
#include "path.h"

namespace {

constexpr off_t RECORD_TAIL_BYTES = 1 << 20; // the last lines are what count
constexpr int64_t IFO_MAX_BYTES = int64_t{1} << 26;
constexpr std::size_t MAP_HEAD_BYTES = 4096;

struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a backup's IFO to read: never through a final symlink, never
// waiting on a FIFO, a regular file only. -1 when there is none such.
int open_ifo(const char *path, struct stat *st) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Up to bytes bytes of fd from offset.
std::string read_at(int fd, off_t offset, std::size_t bytes) {
    std::string text(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n =
            ::pread(fd, text.data() + got, bytes - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// Opens one of the directory's own files to read. 0 with *fd; 1 when there
// is none (or it can't be opened: the run says so where it writes it); 2
// after the line of one that is no regular file.
int open_to_read(const char *path, int *fd, struct stat *st) {
    int error = 0;
    switch (open_own_file(path, O_RDONLY, 0, own_links_t::refuse, fd, &error)) {
    case own_result_t::done:
        if (::fstat(*fd, st) == 0)
            return 0;
        ::close(*fd);
        return 1;
    case own_result_t::refused:
        return 2;
    case own_result_t::missing:
    case own_result_t::failed:
        break;
    }
    return 1;
}

// The disc of the record's last line that names one (with an id). 0 with
// label and id set; 1 when there is no record or no such line in its last
// MiB (garbage, an empty record, a first run cut off before its line: no
// record at all); 2 after the line of a record that is no regular file.
int record_disc(const char *title_dir, std::string *label, std::string *id) {
    char path[PATH_BYTES];
    if (try_compose_path(path, "%s/%s", title_dir, RECORD_NAME) != 0)
        return 1;
    struct stat st;
    int fd = -1;
    if (const int opened = open_to_read(path, &fd, &st); opened != 0)
        return opened;
    const fd_closer file{fd};
    const off_t from = st.st_size > RECORD_TAIL_BYTES ? st.st_size - RECORD_TAIL_BYTES : 0;
    const std::string text = read_at(file.fd, from, static_cast<std::size_t>(st.st_size - from));
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        if (first < end && record_line_disc(text.substr(first, end - first), label, id) == 0 &&
            !id->empty())
            return 0;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return 1;
}

// The disc a map at path (the rescue's, or an image's) names on its
// "# disc: NAME ID" line, as record_disc.
int map_disc(const char *path, std::string *label, std::string *id) {
    struct stat st;
    int fd = -1;
    if (const int opened = open_to_read(path, &fd, &st); opened != 0)
        return opened;
    const fd_closer file{fd};
    const std::string head = read_at(file.fd, 0, MAP_HEAD_BYTES);
    constexpr char DISC[] = "\n# disc: ";
    const std::size_t at = head.find(DISC);
    if (at == std::string::npos)
        return 1;
    const std::size_t from = at + sizeof DISC - 1;
    const std::size_t end = head.find('\n', from);
    if (end == std::string::npos)
        return 1;
    const std::string line = head.substr(from, end - from);
    const std::size_t blank = line.rfind(' ');
    *id = blank == std::string::npos ? line : line.substr(blank + 1);
    *label = blank == std::string::npos ? std::string() : line.substr(0, blank);
    // A line that is no name and id is the map's damage, which the rescue says.
    if (id->size() != 32 || id->find_first_not_of("0123456789abcdef") != std::string::npos)
        return 1;
    return 0;
}

// The title set of an IFO's name (0 for VIDEO_TS.IFO), or -1 for any other name.
int ifo_title_set(const char *name) {
    if (std::strcmp(name, "VIDEO_TS.IFO") == 0)
        return 0;
    if (std::strlen(name) == 12 && std::strncmp(name, "VTS_", 4) == 0 &&
        std::strcmp(name + 6, "_0.IFO") == 0 && name[4] >= '0' && name[4] <= '9' &&
        name[5] >= '0' && name[5] <= '9') {
        const int title_set = (name[4] - '0') * 10 + (name[5] - '0');
        return title_set >= 1 ? title_set : -1;
    }
    return -1;
}

// The disc's bytes of a title set's IFO, or of its BUP when the IFO can't be
// read whole. 0 with bytes; 1 when the disc has no such file; 2 when
// neither can be read (nothing can be told).
int disc_ifo_bytes(disc_t *dvd, int title_set, std::vector<unsigned char> *bytes) {
    bool any = false;
    for (const dvd_read_domain_t domain : {DVD_READ_INFO_FILE, DVD_READ_INFO_BACKUP_FILE}) {
        const dvd_file_ptr file(DVDOpenFile(dvd->reader.get(), title_set, domain));
        if (!file)
            continue;
        any = true;
        const ssize_t blocks = DVDFileSize(file.get());
        if (blocks < 0 || static_cast<int64_t>(blocks) * DVD_VIDEO_LB_LEN > IFO_MAX_BYTES)
            continue;
        const std::size_t size = static_cast<std::size_t>(blocks) * DVD_VIDEO_LB_LEN;
        bytes->assign(size, 0);
        if (size == 0 ||
            DVDReadBytes(file.get(), bytes->data(), size) == static_cast<ssize_t>(size))
            return 0;
    }
    return any ? 2 : 1;
}

// Whether the target's IFO is another disc's: its bytes differ from the
// disc's where it has any. unknown: the disc's identity can't be read, and
// an IFO that can't be compared counts as another disc's.
bool ifo_differs(disc_t *dvd, const char *path, int title_set, bool unknown) {
    struct stat st;
    const fd_closer file{open_ifo(path, &st)};
    if (file.fd < 0 || st.st_size > IFO_MAX_BYTES)
        return false;
    std::vector<unsigned char> disc;
    switch (disc_ifo_bytes(dvd, title_set, &disc)) {
    case 0:
        break;
    case 1:
        return true;
    default:
        return unknown;
    }
    const std::string target = read_at(file.fd, 0, static_cast<std::size_t>(st.st_size));
    return target.size() > disc.size() ||
           std::memcmp(target.data(), disc.data(), target.size()) != 0;
}

// The first IFO in title_dir/VIDEO_TS that is another disc's, as
// "VIDEO_TS/<name> differs"; "" when none is.
std::string differing_ifo(disc_t *dvd, const char *title_dir, bool unknown) {
    char video_ts[PATH_BYTES];
    if (try_compose_path(video_ts, "%s/VIDEO_TS", title_dir) != 0)
        return "";
    DIR *dir = ::opendir(video_ts);
    if (dir == nullptr)
        return "";
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir))
        if (ifo_title_set(entry->d_name) >= 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        char path[PATH_BYTES];
        if (try_compose_path(path, "%s/%s", video_ts, name.c_str()) == 0 &&
            ifo_differs(dvd, path, ifo_title_set(name.c_str()), unknown))
            return "VIDEO_TS/" + name + " differs";
    }
    return "";
}

// The primary volume descriptor's block, where an image's volume says what it is.
constexpr off_t VOLUME_BLOCK_BYTES = 16 * 2048;

// Whether the volume descriptor block of the image open at fd is another
// disc's than the one dvd reads: it holds bytes (a block of zeros, or none,
// tells nothing) and the disc's own block differs, or can't be read.
bool volume_differs(disc_t *dvd, int fd) {
    const std::string image = read_at(fd, VOLUME_BLOCK_BYTES, 2048);
    if (image.size() < 2048 || image.find_first_not_of('\0') == std::string::npos)
        return false;
    const int volume = os2_open(dvd->device.c_str());
    if (volume == 0)
        return true;
    std::string disc(2048, '\0');
    const bool read = os2_seek(volume, static_cast<int>(VOLUME_BLOCK_BYTES)) >= 0 &&
                      os2_read(volume, disc.data(), 2048) == 2048;
    os2_close(volume);
    return !read || disc != image;
}

// Which other disc the image <title dir>/<title name>.iso holds, as
// "<label> <id>" from its own volume and IFOs, or "<name>.iso differs"
// when its identity can't be read and its volume is another disc's; ""
// when it is this disc's, or holds nothing that tells.
std::string differing_image(disc_t *dvd, const char *title_dir, const char *disc_id) {
    const char *title_name = base_name(title_dir);
    char path[PATH_BYTES];
    if (try_compose_path(path, "%s/%s.iso", title_dir, title_name) != 0)
        return "";
    struct stat st;
    const fd_closer file{open_ifo(path, &st)};
    if (file.fd < 0 || st.st_size == 0)
        return "";
    if (const disc_ptr image = open_disc_quietly(path)) {
        if (const char *id = disc_identity(image.get()); *id != '\0') {
            if (std::strcmp(id, disc_id) == 0)
                return "";
            char label[32];
            int label_bytes = 0;
            if (DVDPeekVolumeLabel(path, label, &label_bytes) != 0)
                label_bytes = 0;
            const std::string text(label, static_cast<std::size_t>(label_bytes));
            return text.empty() ? std::string(id) : text + " " + id;
        }
    }
    if (!volume_differs(dvd, file.fd))
        return "";
    return std::string(title_name) + ".iso differs";
}

void say_another_disc(const char *title_dir, const std::string &which) {
    say_file("%s holds a backup of another disc (%s); give this one another name with -n\n",
             title_dir, shown_text(STDERR_FILENO, which.c_str()).c_str());
}

std::string disc_text(const std::string &label, const std::string &id) {
    return label.empty() ? id : label + " " + id;
}

} // namespace

int refuse_another_disc(disc_t *dvd, const char *title_dir, const char *disc_id) {
    // A disc whose identity can't be read is another one than any disc named here.
    const bool unknown = disc_id[0] == '\0';
    std::string label;
    std::string id;
    bool has_disc = false; // a record's line or a map names this disc
    switch (record_disc(title_dir, &label, &id)) {
    case 0:
        if (id != disc_id) {
            say_another_disc(title_dir, disc_text(label, id));
            return 1;
        }
        has_disc = true;
        break;
    case 2:
        return 1;
    }
    char map_paths[2][PATH_BYTES];
    const bool named[2] = {
        try_compose_path(map_paths[0], "%s/%s", title_dir, MAP_NAME) == 0,
        try_compose_path(map_paths[1], "%s/%s.iso.map", title_dir, base_name(title_dir)) == 0};
    for (int i = 0; i < 2; ++i) {
        if (!named[i])
            continue;
        switch (map_disc(map_paths[i], &label, &id)) {
        case 0:
            if (id != disc_id) {
                say_another_disc(title_dir, disc_text(label, id));
                return 1;
            }
            has_disc = true;
            break;
        case 2:
            return 1;
        }
    }
    // A map of this disc says as much as a record: its IFOs may hold a
    // rescue's zeros where the disc gives no bytes.
    if (has_disc)
        return 0;
    std::string differing = differing_ifo(dvd, title_dir, unknown);
    if (differing.empty())
        differing = differing_image(dvd, title_dir, disc_id);
    if (differing.empty())
        return 0;
    say_another_disc(title_dir, differing);
    return 1;
}
