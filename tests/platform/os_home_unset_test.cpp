#include <gtest/gtest.h>

#include "platform/os_system.h"

// ctest runs this test with HOME removed from the environment.
TEST(Directories, MissingHomeFallsBackToSlashHome) {
    ASSERT_EQ(std::getenv("HOME"), nullptr);
    char buf[32];
    EXPECT_EQ(OS_GetDirectory(OS_DIR_HOME, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/home");
}
