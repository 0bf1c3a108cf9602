/*
 * Checks how a title name is obtained and judged, from the disc's volume label or from the command
 * line. trim_volume_label and check_disc_title are tested on plain strings, settle_title_name with
 * a given name, and DVDGetTitleName on small images made by write_bytes and volume_with_label.
 * Error texts are compared whole, so a changed message fails as surely as a changed result.
 */
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "cli/title_name.h"
#include "run.h"

namespace {

struct label_case_t {
    const char *name;
    std::string label; // the 32 bytes at 32808
    std::string title;
};

// Blanks are cut only at the end, and a zero byte ends the title wherever it stands, but a label
// of nothing but blanks keeps all 32. The lengths given with "ABC\0DEF" and "AB\0" are needed, as
// the string would otherwise stop at the zero.
const label_case_t LABEL_CASES[] = {
    {"trailing_blanks", "MOVIE" + std::string(27, ' '), "MOVIE"},
    {"inner_blank_stays", "MY MOVIE" + std::string(24, ' '), "MY MOVIE"},
    {"zero_bytes_end_it", "ABC" + std::string(29, '\0'), "ABC"},
    {"zero_then_more", std::string("ABC\0DEF", 7) + std::string(25, ' '), "ABC"},
    {"zero_then_blanks", std::string("AB\0", 3) + std::string(29, ' '), "AB"},
    {"all_blanks_kept", std::string(32, ' '), std::string(32, ' ')},
    {"first_byte_zero", std::string(1, '\0') + std::string(31, ' '), ""},
    {"all_32_kept", std::string(32, 'X'), std::string(32, 'X')},
    {"blank_inside_full", "A" + std::string(30, ' ') + "B", "A" + std::string(30, ' ') + "B"},
};

TEST(CliTitleName, TrimsTheLabel) {
    for (const auto &c : LABEL_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.label.size(), 32u);
        char title[TITLE_NAME_BYTES];
        std::memset(title, 'Z', sizeof title); // byte 32 is not the terminator yet
        std::memcpy(title, c.label.data(), 32);
        // If byte 32 were left unterminated, the row of 32 X's would read on into the Z's below.
        trim_volume_label(title);
        EXPECT_EQ(std::string(title), c.title);
    }
}

TEST(CliTitleName, JudgesTheDiscTitle) {
    // DVD_VIDEO counts anywhere in the title, but only in capitals. A slash or backslash rules a
    // title out wherever it stands, one or two dots only as the whole title. Empty and blank
    // titles pass.
    const struct {
        const char *title;
        disc_title_t judged;
    } cases[] = {
        {"MOVIE", disc_title_t::usable},
        {"dvd_video", disc_title_t::usable},
        {"DVD_VIDEO", disc_title_t::generic},
        {"DVD_VIDEO_1", disc_title_t::generic},
        {"MYDVD_VIDEO", disc_title_t::generic},
        {"A/B", disc_title_t::no_directory},
        {"/", disc_title_t::no_directory},
        {"A\\B", disc_title_t::no_directory},
        {".", disc_title_t::no_directory},
        {"..", disc_title_t::no_directory},
        {"...", disc_title_t::usable},
        {".A", disc_title_t::usable},
        {"", disc_title_t::usable},
        {"   ", disc_title_t::usable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(check_disc_title(c.title), c.judged);
    }
}

TEST(CliTitleName, NameFromTheCommandLine) {
    const std::string exact(32, 'N');
    // A name given by hand skips the judgement above: DVD_VIDEO and A/B are both settled. Only the
    // cut is reported: 33 characters lose the last one, while 32 fit without a message.
    const struct {
        const char *name;
        std::string provided;
        std::string title;
        std::string err;
    } cases[] = {
        {"exactly_32", exact, exact, ""},
        {"33_cut_to_32", exact + "Q", exact,
         "The title name specified is longer than 32 charachters, truncating the title name\n"},
        {"generic_accepted", "DVD_VIDEO", "DVD_VIDEO", ""},
        {"slash_accepted", "A/B", "A/B", ""},
        {"empty", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char title[TITLE_NAME_BYTES] = {};
        testing::internal::CaptureStderr();
        // The device is never read when -n is given.
        const auto result = settle_title_name(c.provided.c_str(), "/nonexistent/disc", title);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(result, title_name_result_t::settled);
        EXPECT_EQ(std::string(title), c.title);
    }
}

void write_bytes(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

std::string volume_with_label(const std::string &label) {
    // 34816 is 17 sectors of 2048 bytes, and the label starts 40 bytes into the last one.
    // Replacing as many bytes as the label has keeps the size; after a short label such as "ZERO"
    // the remaining zero bytes end the title.
    std::string bytes(34816, '\0');
    bytes.replace(32808, label.size(), label);
    return bytes;
}

TEST(CliTitleName, ReadsTheRawVolume) {
    const std::string dir = make_temp_dir("title_name");
    const std::string image = dir + "/image.iso";
    write_bytes(image, volume_with_label("MY MOVIE" + std::string(24, ' ')));
    const std::string short_image = dir + "/short.iso";
    // These 32839 bytes stop one short of the label's end, so the file opens but the label cannot
    // be read whole.
    write_bytes(short_image, std::string(32808 + 31, 'x'));

    char title[TITLE_NAME_BYTES] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(DVDGetTitleName(image.c_str(), title), 0);
    EXPECT_STREQ(title, "MY MOVIE");

    EXPECT_EQ(DVDGetTitleName(short_image.c_str(), title), 1);
    EXPECT_EQ(DVDGetTitleName(dir.c_str(), title), 1);
    const std::string missing = dir + "/missing.iso";
    EXPECT_EQ(DVDGetTitleName(missing.c_str(), title), 1);
    EXPECT_EQ(DVDGetTitleName("/dev/null", title), 1);
    // One capture spans all five calls, so this also shows that the good read printed nothing and
    // each failure one line, in call order.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't read title from DVD device " + short_image + "\n" +
                  "Can't open secified device " + dir + " - check your DVD device\n" +
                  "Can't open secified device " + missing + " - check your DVD device\n" +
                  "Can't seek DVD device /dev/null - check your DVD device\n");
}

// With standard input closed the volume gets descriptor 0, which must still
// count as a handle; and no descriptor is left open after the read.
TEST(CliTitleName, VolumeOnDescriptorZero) {
    const std::string dir = make_temp_dir("title_name");
    const std::string image = dir + "/image.iso";
    write_bytes(image, volume_with_label("ZERO"));
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    char title[TITLE_NAME_BYTES] = {};
    const int result = DVDGetTitleName(image.c_str(), title);
    // open takes the lowest free descriptor, so getting 0 shows that DVDGetTitleName closed the
    // one it used.
    const int next = open("/dev/null", O_RDONLY);
    // dup2 first closes whatever holds 0, so /dev/null needs a close of its own only when it
    // landed on another descriptor.
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(title, "ZERO");
    EXPECT_EQ(next, 0);
    if (next > 0)
        close(next);
}

} // namespace
