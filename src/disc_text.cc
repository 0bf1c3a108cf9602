/*
 * Finds the character boundaries in text from a disc, to cut it or to show it on a terminal.
 * utf8_character_bytes classifies the bytes at one position, and both other functions step through
 * the text by its answer.
 */
#include "disc_text.h"

#include <cstdio>
#include <unistd.h>

int utf8_character_bytes(const unsigned char *text, std::size_t available) {
    const unsigned char lead = text[0];
    int bytes;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        bytes = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        bytes = 3;
        if (lead == 0xE0)
            second_low = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            second_high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        bytes = 4;
        if (lead == 0xF0)
            second_low = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            second_high = 0x8F; // past U+10FFFF
    } else {
        // A continuation byte, or a lead that could only begin an overlong form or a value past
        // U+10FFFF.
        return 0;
    }
    for (int i = 1; i < bytes; ++i) {
        if (static_cast<std::size_t>(i) >= available)
            return -1;
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        if (text[i] < low || text[i] > high)
            return 0;
    }
    return bytes;
}

std::size_t utf8_cut(const char *text, std::size_t length, std::size_t limit) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const std::size_t bytewise = length < limit ? length : limit;
    std::size_t at = 0;
    while (at < bytewise) {
        // Looks past limit, up to length, so that a character crossing the limit is still
        // recognised as one.
        const int n = utf8_character_bytes(bytes + at, length - at);
        // An unfinished character in text shorter than limit was not cut off by the limit, so the
        // text stays as it is.
        if (n == 0 || (n < 0 && length < limit))
            return bytewise;
        if (n < 0 || at + static_cast<std::size_t>(n) > limit)
            return at;
        at += static_cast<std::size_t>(n);
    }
    return bytewise;
}

std::string shown_text(int fd, const char *text) {
    if (!isatty(fd))
        return text;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    std::string shown;
    std::size_t left = std::char_traits<char>::length(text);
    auto escape = [&shown](unsigned char byte) {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned int>(byte));
        shown += octal;
    };
    while (left > 0) {
        const int n = utf8_character_bytes(bytes, left);
        // The last case is U+0080 to U+009F; bytes[1] is looked at only once n shows that it
        // exists.
        const bool control =
            bytes[0] < 0x20 || bytes[0] == 0x7F || (bytes[0] == 0xC2 && n == 2 && bytes[1] < 0xA0);
        // Only one byte is consumed, so a valid character right after a stray byte still shows: E9
        // followed by "a" gives \351a.
        if (n <= 0) {
            escape(bytes[0]);
            ++bytes;
            --left;
            continue;
        }
        for (int i = 0; i < n; ++i) {
            // A two-byte control is escaped byte by byte: C2 85 becomes \302\205.
            if (control)
                escape(bytes[i]);
            else
                shown += static_cast<char>(bytes[i]);
        }
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return shown;
}
