// Reading, writing and comparing the files that tests make and look at.
#pragma once

#include <string>
#include <vector>

// Everything in a file ("" when it cannot be read).
std::string read_file(const std::string &path);

// Writes bytes as the whole file; a failure fails the running test.
void write_file(const std::string &path, const std::string &bytes);

// True for a directory, or a symbolic link to one.
bool is_dir(const std::string &path);

// Byte comparison of two files (false when either is missing).
bool same_file(const std::string &a, const std::string &b);

// The names of the regular files in a directory, sorted.
std::vector<std::string> list_files(const std::string &dir);
