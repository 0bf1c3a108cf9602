// Text that comes from the disc (the volume label, and the title name and
// paths made from it): where it may be cut, and how it is shown.
#pragma once

#include <cstddef>
#include <string>

// The bytes of a valid UTF-8 character at text[0], given available bytes
// (at least 1); 0 when the bytes there are no UTF-8 character (overlong forms
// and surrogates included); -1 when they start one that runs past available.
int utf8_character_bytes(const unsigned char *text, std::size_t available);

// How many of text's first length bytes to keep so that at most limit bytes
// stay and no UTF-8 character is cut: the start of the character that would
// run past limit, or past length when length reaches limit (text that was cut
// already). Text that is no UTF-8 before that point is cut at limit, byte-wise.
// Example: 31 letters and "é" (2 bytes) with limit 32 keep 31.
std::size_t utf8_cut(const char *text, std::size_t length, std::size_t limit);

// text as it goes to the stream on descriptor fd: on a terminal, each control
// character (C0, DEL, C1 as a UTF-8 character) and each byte that is not part
// of a UTF-8 character becomes a backslash and three octal digits; anywhere
// else the bytes stay as they are.
// A line on standard error that names a file gets it from say_file (file_report.h).
// Example: std::printf("%s\n", shown_text(STDOUT_FILENO, label).c_str());
std::string shown_text(int fd, const char *text);
