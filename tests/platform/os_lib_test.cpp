/*
 * Checks how a given name becomes the library name that is loaded, by opening real libraries and
 * looking up their symbols.
 */
#include "platform/os_lib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Libraries, BareNameGetsLibInFrontAndUsesTheSearchPath) {
    OS_LIB_HANDLE h = OS_LibOpen("c.so.6");  // libc.so.6
    ASSERT_NE(h, nullptr);
    EXPECT_NE(OS_LibGetSymbol(h, "printf"), nullptr);
    EXPECT_EQ(OS_LibGetSymbol(h, "no_such_entry_point_anywhere"), nullptr);
    EXPECT_EQ(OS_LibClose(h), 0);
}

TEST(Libraries, NameWithAFolderGetsLibBeforeItsLastComponent) {
    const char* dir = std::getenv("QV_TINY_LIB_DIR");
    ASSERT_NE(dir, nullptr);
    OS_LIB_HANDLE h = OS_LibOpen((std::string(dir) + "/qvtiny.so").c_str());
    ASSERT_NE(h, nullptr);
    // The lookup gives an untyped pointer, so the cast must match the function's real signature,
    // and the call must come before the library is closed.
    auto answer = reinterpret_cast<int (*)()>(OS_LibGetSymbol(h, "qvtiny_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(OS_LibClose(h), 0);
}

TEST(Libraries, MissingOrOverlongNamesFailWithAMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(OS_LibOpen("qv_no_such_library.so"), nullptr);
    // A match at position 0 pins only the prefix and leaves the loader's own wording free.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("OS_LibOpen: dlopen: ", 0), 0u);
    testing::internal::CaptureStderr();
    // With lib in front, 509 characters become 512 before the terminating null.
    EXPECT_EQ(OS_LibOpen(std::string(509, 'a').c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("OS_LibOpen: dlopen: ", 0), 0u);
}

}  // namespace
