/*
 * Text helpers for building expected error output.
 */
#include "lines.h"

#include <cstring>

std::string system_line(int error) { return std::string(std::strerror(error)) + "\n"; }

// from must not be empty, as it would match forever. Skipping past to makes "aa" with "a" to "ab"
// end as "abab".
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
