/*
 * Checks the conversions between numbers and hex or decimal text in both directions. A bad digit
 * does not stop the multi-digit hex readers: the -1 that hex gives for it goes into the sum, so
 * changing that -1 changes their results too.
 */
#include "ports/common/text_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextCodec, HexDigitsAndBadCharacters) {
    const struct {
        char digit;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10},  {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
        {'G', -1}, {' ', -1}, {'\0', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(c.digit), c.value) << "digit '" << c.digit << "'";
}

TEST(TextCodec, ReadersKeepTheCamerasArithmetic) {
    EXPECT_EQ(hex2c("1A"), 26);
    EXPECT_EQ(hex2c("1a"), 26);
    // The high digit counts sixteen times: -1 * 16 + 0 = -16. In "0G" the bad digit is the low
    // one, giving 0 * 16 - 1 = -1.
    EXPECT_EQ(hex2c("G0"), -16);
    EXPECT_EQ(hex2c("FF"), 255);
    EXPECT_EQ(hex2c("0G"), -1);

    EXPECT_EQ(hex2s("0000"), 0u);
    EXPECT_EQ(hex2s("1234"), 0x1234u);
    EXPECT_EQ(hex2s("ffFF"), 0xFFFFu);
    // A bad digit counts as 0xFF shifted into place, wrapped to 16 bits.
    EXPECT_EQ(hex2s("000G"), 0x00FFu);
    EXPECT_EQ(hex2s("G000"), static_cast<uint16_t>(0xFF000u));

    EXPECT_EQ(hex2i("0000FFFF"), 65535u);
    EXPECT_EQ(hex2i("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(hex2i("12345678"), 0x12345678u);
    EXPECT_EQ(hex2i("0000000G"), 0xFFu);
    // The first two digits are taken whole: -1 << 28 and -1 << 24 wrap.
    EXPECT_EQ(hex2i("G0000000"), 0xF0000000u);
    EXPECT_EQ(hex2i("0G000000"), 0xFF000000u);

    EXPECT_EQ(dec2c("42"), 42);
    EXPECT_EQ(dec2c("00"), 0);
    EXPECT_EQ(dec2c("99"), 99);
}

TEST(TextCodec, WritersFormatAtLeastTheirDigitsAndReturnTheLength) {
    const struct {
        uint32_t value;
        const char* text;
    } words[] = {
        {0, "0000"}, {0xAB, "00AB"}, {0x1234, "1234"}, {0x12345, "12345"}, {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const auto& w : words) {
        char text[9];
        // The filler leaves no zero byte in the buffer, so the string comparison passes only if
        // i2hex wrote its own terminator.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(i2hex(w.value, text), static_cast<int>(std::strlen(w.text)));
        EXPECT_STREQ(text, w.text);
    }
    char text[5];
    // The minimum is two digits although the value may need four: 0x0A gives "0A", 0xABCD gives
    // "ABCD".
    EXPECT_EQ(s2hex(0x0A, text), 2);
    EXPECT_STREQ(text, "0A");
    EXPECT_EQ(s2hex(0xABCD, text), 4);
    EXPECT_STREQ(text, "ABCD");
    EXPECT_EQ(c2hex(0x05, text), 2);
    EXPECT_STREQ(text, "05");
    EXPECT_EQ(c2hex(0xFF, text), 2);
    EXPECT_STREQ(text, "FF");
}

}  // namespace
