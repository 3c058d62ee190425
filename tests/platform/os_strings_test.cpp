/*
 * Checks C-string helpers for case folding, bounded copying and clearing, mostly at the edge of
 * what each call may touch.
 */
#include "platform/os_strings.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Reduces a compare result to -1, 0 or 1, because the tests rely on its sign and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Strings, CaseInsensitiveCompare) {
    struct Case {
        const char *a, *b;
        int sign;
    };
    // The pair "[" (0x5B) and "a" (0x61) pins folding to lower case: folded to upper, "a" would be
    // 0x41 and sort first.
    const Case cases[] = {
        {"Cam_", "cAM_", 0}, {"a", "B", -1}, {"B", "a", 1}, {"[", "a", -1}, {"", "", 0}, {"abc", "ab", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(strcmpi(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
}

TEST(Strings, CompareHandlesTextsLongerThan255) {
    const std::string a(1000, 'x'), b = std::string(999, 'X') + "y";
    EXPECT_EQ(strcmpi(a.c_str(), std::string(1000, 'X').c_str()), 0);
    EXPECT_LT(strcmpi(a.c_str(), b.c_str()), 0);
}

TEST(Strings, LowerAndUpperTouchOnlyAsciiLetters) {
    char text[] = "Ab[9]\xC4z";
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "ab[9]\xC4z");
    EXPECT_EQ(strupr(text), text);
    EXPECT_STREQ(text, "AB[9]\xC4Z");
}

TEST(Strings, CopyAndAppendStayInsideTheirSize) {
    char buf[8];
    memset(buf, '#', sizeof buf);
    // Size 4 holds three characters and the terminator, so the text is cut to "abc" and ERANGE
    // reports the cut.
    EXPECT_EQ(strcpy_s(buf, 4, "abcdef"), ERANGE);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');
    EXPECT_EQ(strcpy_s(buf, sizeof buf, "abc"), 0);
    EXPECT_EQ(strcat_s(buf, sizeof buf, "de"), 0);
    EXPECT_STREQ(buf, "abcde");
    // Five characters plus five need 11 bytes; the 8 available keep seven and the terminator.
    EXPECT_EQ(strcat_s(buf, sizeof buf, "fghij"), ERANGE);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(strcpy_s(buf, 0, "x"), EINVAL);
}

TEST(Strings, ZeroMemoryClearsExactlyItsLength) {
    unsigned char b[6] = {1, 2, 3, 4, 5, 6};
    ZeroMemory(b, 4);
    const unsigned char expected[6] = {0, 0, 0, 0, 5, 6};
    EXPECT_EQ(memcmp(b, expected, 6), 0);
    // A negative length must clear nothing; taken as unsigned it would be huge.
    ZeroMemory(b, -3);
    EXPECT_EQ(b[4], 5);
}

}  // namespace
