/*
 * Checks two helpers for text that comes from a disc: utf8_cut, which limits its length without
 * splitting a character, and shown_text, which makes control characters visible when the output is
 * a terminal.
 */
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "disc_text.h"

namespace {

TEST(DiscText, CutsBeforeACharacterThatWouldNotFit) {
    const std::string a31(31, 'A');
    const struct {
        const char *name;
        std::string text;
        // Bytes to keep, not characters. After 31 letters a two-byte character would need bytes 32
        // and 33, so 31 are kept, while 28 letters and a four-byte character fill 32 exactly.
        // Bytes that are not valid UTF-8 are cut at the limit itself.
        std::size_t kept;
    } cases[] = {
        {"ascii_over_the_limit", std::string(40, 'A'), 32},
        {"character_runs_past_the_limit", a31 + "\xc3\xa9", 31},
        {"two_byte_at_the_edge", a31 + "\xc3\xa9" + "B", 31},
        {"three_byte_at_the_edge", std::string(30, 'A') + "\xe2\x82\xac" + "B", 30},
        {"four_byte_ends_at_32", std::string(28, 'A') + "\xf0\x9f\x98\x80" + "B", 32},
        {"cut_already_inside_one", a31 + "\xc3", 31},
        {"not_utf8_cut_bytewise", std::string(30, 'A') + "\xff\xfe\xfd", 32},
        {"bad_continuation_at_the_edge", a31 + "\xc3" + "B", 32},
        {"overlong_form",
         std::string(30, 'A') + "\xc0\xaf"
                                "BB",
         32},
        {"surrogate",
         std::string(29, 'A') + "\xed\xa0\x80"
                                "B",
         32},
        {"short_incomplete_kept", "AB\xc3", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_cut(c.text.data(), c.text.size(), 32), c.kept);
    }
}

TEST(DiscText, EscapesControlsOnlyOnATerminal) {
    // A pseudo-terminal gives the test a descriptor that counts as a terminal even when the suite
    // runs without one.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const int file = open("/dev/null", O_WRONLY);
    const struct {
        const char *name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "MOVIE 1", "MOVIE 1"},
        {"escape_sequence", "\x1b[7mX", "\\033[7mX"},
        {"line_end_and_tab", "A\nB\tC", "A\\012B\\011C"},
        {"delete", "A\x7f", "A\\177"},
        {"c1_as_utf8",
         "\xc2\x9b"
         "X",
         "\\302\\233X"},
        {"bare_c1_byte", "\x9bX", "\\233X"},
        {"letters_beyond_ascii_kept", "CAF\xc3\x89 \xe2\x82\xac", "CAF\xc3\x89 \xe2\x82\xac"},
        {"incomplete_character", "A\xe2\x82", "A\\342\\202"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each escaped byte becomes a backslash and three octal digits: 0x1b is written \033.
        EXPECT_EQ(shown_text(terminal, c.text.c_str()), c.shown);
        // /dev/null is no terminal, so the same text must pass through unchanged.
        EXPECT_EQ(shown_text(file, c.text.c_str()), c.text);
    }
    close(file);
    close(terminal);
    close(master);
}

} // namespace
