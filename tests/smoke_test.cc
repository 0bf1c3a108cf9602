/*
 * Checks that compose_path accepts 259 characters, and that for 260 it returns 1 and empties the
 * buffer.
 */
#include <gtest/gtest.h>

#include "path.h"

TEST(ComposePath, RefusesWhatDoesNotFit) {
    char buf[PATH_BYTES];
    EXPECT_EQ(compose_path(buf, "%s/%s", "a", "b"), 0);
    EXPECT_STREQ(buf, "a/b");
    const std::string exact(259, 'x');
    EXPECT_EQ(compose_path(buf, "%s", exact.c_str()), 0);
    EXPECT_EQ(compose_path(buf, "%s/", exact.c_str()), 1);
    EXPECT_STREQ(buf, "");
}
