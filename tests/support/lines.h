// Building the lines tests expect on standard error: the system's text, and
// the edit that fills paths into them.
#pragma once

#include <string>

// The system's text for error, as the program prints it on a line of its own.
std::string system_line(int error);

// text with every from replaced by to, left to right; to is not searched again.
// Example: replace_all("@/VTS_01_1.VOB", "@", video_ts)
std::string replace_all(std::string text, const std::string &from, const std::string &to);
