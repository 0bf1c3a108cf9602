// Text that goes into a JSON document (the report of -I --json, the run
// record): any bytes made into a valid string that gives them back.
#pragma once

#include <cstddef>
#include <string>

// Each byte as the character of the same number (U+0000 to U+00FF), in UTF-8,
// so that any bytes make a valid string and come back from it unchanged.
// Example: json_text_of_bytes("\xe9", 1) is "\xc3\xa9", dumped as "\u00e9".
std::string json_text_of_bytes(const char *bytes, std::size_t count);

// A path as given when it is UTF-8, which a document keeps as it is; any
// other bytes each as the character of the same number.
std::string json_text_of_path(const char *path);
