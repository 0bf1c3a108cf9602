/*
 * File helpers for tests that mostly report trouble through their result: an empty value or false.
 * Writing is the exception, as it returns nothing and raises a test failure instead.
 */
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "subprocess.h"

std::string read_file(const std::string &path) { return discs::slurp(path); }

// A failed ASSERT returns from this function only; the calling test runs on unless it checks for
// the failure.
void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closed before the checks, so that a short write doesn't leak the handle. The result matters
    // because buffered bytes may reach the disk only here.
    const int closed = std::fclose(f);
    ASSERT_EQ(written, bytes.size()) << path;
    ASSERT_EQ(closed, 0) << path;
}

bool is_dir(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(const std::string &a, const std::string &b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::error_code ea, eb;
    if (!std::filesystem::is_regular_file(a, ea) || !std::filesystem::is_regular_file(b, eb))
        return false;
    if (std::filesystem::file_size(a, ea) != std::filesystem::file_size(b, eb) || ea || eb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // Files of exactly 65536 bytes take two rounds: the first read fills the buffer without
    // reaching the end, the second gets 0 bytes and sets eof. Two empty files end after one round
    // and count as the same.
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount())
            return false;
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

// With ec given, a directory that can't be opened yields an empty list instead of an exception.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> list_files(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
