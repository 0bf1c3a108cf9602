// Root ignores permission bits; the immutable file flag stops it all the
// same. For targets that even root cannot write into.
#pragma once

#include <string>
#include <vector>

// Sets or clears FS_IMMUTABLE_FL on path. False when the file system or the
// caller can't (errno tells why).
bool set_immutable(const std::string &path, bool on);

// Clears the flag again on every path it holds.
struct immutable_guard_t {
    std::vector<std::string> paths;
    immutable_guard_t() = default;
    immutable_guard_t(const immutable_guard_t &) = delete;
    immutable_guard_t &operator=(const immutable_guard_t &) = delete;
    ~immutable_guard_t();
};
