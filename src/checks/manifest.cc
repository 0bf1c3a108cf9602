#include "checks/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "handles.h"

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The path of a sha256sum line ("<64 hex>  name" or "<64 hex> *name"), or
// empty for any other line. An escaped line (starting with '\') names a file
// whose name holds a backslash or a newline; it is left as an other line.
std::string checksum_path(const std::string &line) {
    if (line.size() < 67) {
        return "";
    }
    for (std::size_t i = 0; i < 64; ++i) {
        if (!is_hex(line[i])) {
            return "";
        }
    }
    if (line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) {
        return "";
    }
    return line.substr(66);
}

std::vector<manifest_entry_t>::iterator find_entry(manifest_t *manifest, const std::string &path) {
    return std::lower_bound(
        manifest->entries.begin(), manifest->entries.end(), path,
        [](const manifest_entry_t &entry, const std::string &key) { return entry.path < key; });
}

void put_line(manifest_t *manifest, const std::string &path, std::string line) {
    const auto at = find_entry(manifest, path);
    if (at != manifest->entries.end() && at->path == path) {
        at->line = std::move(line);
        return;
    }
    manifest->entries.insert(at, manifest_entry_t{path, std::move(line)});
}

void say_write_error(const char *manifest_path, int saved_errno) {
    std::fprintf(stderr, "Error writing %s\n", manifest_path);
    std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
}

} // namespace

manifest_t parse_manifest(const std::string &text) {
    manifest_t manifest;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string path = checksum_path(line);
        if (path.empty()) {
            manifest.other_lines.push_back(std::move(line));
        } else {
            put_line(&manifest, path, std::move(line));
        }
    }
    return manifest;
}

int read_manifest(const char *manifest_path, manifest_t *manifest) {
    *manifest = manifest_t{};
    file_ptr in(std::fopen(manifest_path, "rb"));
    if (!in) {
        const int saved_errno = errno;
        if (saved_errno == ENOENT) {
            return 0;
        }
        std::fprintf(stderr, "Error reading %s\n", manifest_path);
        std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
        return 1;
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(in.get())) {
        const int saved_errno = errno;
        std::fprintf(stderr, "Error reading %s\n", manifest_path);
        std::fprintf(stderr, "%s\n", std::strerror(saved_errno));
        return 1;
    }
    *manifest = parse_manifest(text);
    return 0;
}

void set_manifest_digest(manifest_t *manifest, const std::string &path, const char *hex) {
    put_line(manifest, path, std::string(hex) + "  " + path);
}

void drop_manifest_entry(manifest_t *manifest, const std::string &path) {
    const auto at = find_entry(manifest, path);
    if (at != manifest->entries.end() && at->path == path) {
        manifest->entries.erase(at);
    }
}

std::string format_manifest(const manifest_t &manifest) {
    std::string text;
    for (const manifest_entry_t &entry : manifest.entries) {
        text += entry.line;
        text += '\n';
    }
    for (const std::string &line : manifest.other_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

int write_manifest(const char *manifest_path, const manifest_t &manifest) {
    const std::string text = format_manifest(manifest);
    std::string temp_path = std::string(manifest_path) + ".XXXXXX";
    const int fd = mkstemp(temp_path.data());
    if (fd < 0) {
        say_write_error(manifest_path, errno);
        return 1;
    }
    // mkstemp gives 0600; the manifest gets the mode of the files it names.
    const mode_t mask = umask(0);
    umask(mask);
    int saved_errno = 0;
    if (fchmod(fd, 0666 & ~mask) != 0) {
        saved_errno = errno;
    }
    const char *data = text.data();
    std::size_t left = text.size();
    while (saved_errno == 0 && left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno != EINTR) {
                saved_errno = errno;
            }
            continue;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (saved_errno == 0 && fsync(fd) != 0) {
        saved_errno = errno;
    }
    if (close(fd) != 0 && saved_errno == 0) {
        saved_errno = errno;
    }
    if (saved_errno == 0 && std::rename(temp_path.c_str(), manifest_path) != 0) {
        saved_errno = errno;
    }
    if (saved_errno != 0) {
        unlink(temp_path.c_str());
        say_write_error(manifest_path, saved_errno);
        return 1;
    }
    // The rename itself lasts once the directory is on the disk.
    std::string dir(manifest_path);
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return 0;
}
