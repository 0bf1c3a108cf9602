/*
 * Makes strings that a JSON document can hold, converting a path byte by byte only when it is not
 * UTF-8.
 */
#include "json_text.h"

#include <nlohmann/json.hpp>

std::string json_text_of_bytes(const char *bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; i++) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // 0xff splits into its top two bits, 3, and its low six, 0x3f, giving 0xc3 0xbf.
            text += static_cast<char>(0xc0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

std::string json_text_of_path(const char *path) {
    const std::string bytes = path;
    // Building the value checks nothing; dump() throws type_error on invalid UTF-8, so a trial
    // dump is the test.
    try {
        (void)nlohmann::json(bytes).dump();
        return bytes;
    } catch (const nlohmann::json::type_error &) {
        return json_text_of_bytes(bytes.data(), bytes.size());
    }
}
