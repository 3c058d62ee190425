/*
 * Checks the border record both as raw bytes and through its named fields. Most tests take a
 * snapshot with BytesOf before a call, then compare the record byte by byte afterwards, which
 * shows what changed and also what had to stay. Patterned supplies the non-zero starting bytes for
 * this. The white balance tests get their record from TP2Record, which hands it over in wire
 * order, while the IRIG tests start from a zeroed record in which only the clock fields are set.
 */
#include "ports/common/border_data.h"
#include "tests/ports/packed_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the bytes out, so a snapshot taken before a call is not affected by what the call does to
// the record.
std::vector<uint8_t> BytesOf(const BORDER_DATA& border) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&border);
    return {bytes, bytes + sizeof border};
}

// Since 7 is odd, the values repeat only after 256 bytes, so the bytes inside one field differ
// from each other and a swap is visible. Bytes 18 to 21, for example, hold 129, 136, 143 and 150.
BORDER_DATA Patterned() {
    BORDER_DATA border;
    auto* bytes = reinterpret_cast<uint8_t*>(&border);
    for (size_t i = 0; i < sizeof border; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return border;
}

// The multi-byte fields as the record's layout lists them: offset, width, count.
struct Field {
    // Offset and width are in bytes. Count is the number of adjacent units, each reversed on its
    // own: {58, 2, 30} stands for thirty pairs in bytes 58 to 117.
    size_t offset, width, count;
};
// A byte outside these ranges has to come through the swap in place, such as 288, which lies
// between the eleven words from 244 and the pair at 289. A change to the record's layout has to be
// repeated here.
const Field kSwapped[] = {
    {18, 4, 1},    {22, 4, 1},  {26, 4, 1},  {30, 2, 1},  {48, 4, 1},  {52, 2, 1},  {54, 4, 1},
    {58, 2, 30},   {119, 4, 1}, {123, 4, 1}, {231, 4, 1}, {235, 2, 1}, {237, 2, 1}, {239, 4, 1},
    {244, 4, 11},  {289, 2, 1}, {291, 2, 1}, {293, 2, 1}, {295, 2, 1}, {299, 2, 1}, {301, 2, 1},
    {303, 2, 256}, {815, 4, 1}, {851, 2, 1}, {854, 4, 1}, {858, 4, 1},
};

// A length that is not a whole number of units leaves all the data alone, instead of swapping the
// units that do fit: size 4 with length 6 changes nothing. Unit sizes 1, 3 and 8 are ignored too.
TEST(BorderByteOrder, UnitsAreReversedOnlyForWholeUnitsOfTwoOrFour) {
    const struct {
        int size;
        uint32_t length;
        std::vector<uint8_t> expected;
    } cases[] = {
        {4, 8, {4, 3, 2, 1, 8, 7, 6, 5}}, {2, 4, {2, 1, 4, 3, 5, 6, 7, 8}}, {4, 6, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, 3, {1, 2, 3, 4, 5, 6, 7, 8}}, {4, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, 6, {1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 8, {1, 2, 3, 4, 5, 6, 7, 8}}, {1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
        // The length counts bytes, not units: size 2 with length 4 reverses two pairs and leaves 5
        // to 8 as they were.
        Change_Endianess(c.size, data.data(), c.length);
        EXPECT_EQ(data, c.expected) << "size " << c.size << " length " << c.length;
    }
}

TEST(BorderByteOrder, SwapsExactlyTheListedFieldsAndClearsTheBlockAt819) {
    const BORDER_DATA original = Patterned();
    BORDER_DATA border = original;
    ChangeBorderEndianess(&border);
    const std::vector<uint8_t> before = BytesOf(original), after = BytesOf(border);

    std::vector<uint8_t> expected = before;
    // Mirrors each unit within itself: for {18, 4, 1}, byte 18 takes what was at 21 and byte 19
    // what was at 20. Reading from before, not from expected, keeps already replaced bytes out of
    // the result.
    for (const Field& f : kSwapped)
        for (size_t unit = 0; unit < f.count; ++unit)
            for (size_t i = 0; i < f.width; ++i)
                expected[f.offset + unit * f.width + i] = before[f.offset + unit * f.width + f.width - 1 - i];
    // These 32 bytes touch no listed field: the word at 815 ends at 818 and the next field starts
    // at 851.
    for (size_t i = 819; i <= 850; ++i) expected[i] = 0;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(after[i], expected[i]) << "byte " << i;

    // Twice gives the record back but for the cleared block.
    ChangeBorderEndianess(&border);
    // Reversing a unit twice restores it, so the call converts in both directions. The cleared
    // bytes cannot come back.
    const std::vector<uint8_t> twice = BytesOf(border);
    for (size_t i = 0; i < twice.size(); ++i)
        EXPECT_EQ(twice[i], (i >= 819 && i <= 850) ? 0 : before[i]) << "byte " << i;
}

TEST(BorderByteOrder, WireOrderFieldsReadInHostOrder) {
    BORDER_DATA border{};
    auto* bytes = reinterpret_cast<uint8_t*>(&border);
    // 0x00024BAB is 2 * 65536 + 19371 = 150443. The bytes are written one by one, so the input is
    // in wire order whatever the host's order is.
    const uint8_t serial[] = {0x00, 0x02, 0x4B, 0xAB};  // 150443 big-endian
    std::memcpy(bytes + 231, serial, 4);
    bytes[235] = 0x05;  // 1504
    bytes[236] = 0xE0;
    // The last table entry lies in bytes 813 and 814, so this shows that the swap reaches the end
    // of the table.
    bytes[303 + 2 * 255] = 0xFF;
    bytes[303 + 2 * 255 + 1] = 0x00;
    ChangeBorderEndianess(&border);
    // The field starts at the odd offset 231 and EXPECT_EQ binds references to its arguments, so
    // the value goes through ByValue first.
    EXPECT_EQ(ByValue(border.serialNumber), 150443u);
    EXPECT_EQ(ByValue(border.width), 1504);
    EXPECT_EQ(ByValue(border.lookupTable[255]), 0xFF00);
}

TEST(BorderDefault, HoldsTheDefaultValuesAndTheSignatureByFlag) {
    for (int flag : {0, 1}) {
        // Starting from the pattern instead of zeros exposes any byte that SetDefaultBorder fails
        // to write.
        BORDER_DATA border = Patterned();
        SetDefaultBorder(&border, flag);
        const std::vector<uint8_t> bytes = BytesOf(border);
        std::vector<uint8_t> expected(1024, 0);
        // Both signatures have seven characters, so copying eight bytes includes the terminating
        // zero.
        std::memcpy(expected.data(), flag == 0 ? "ORV_BD1" : "KF-300S", 8);
        // memcpy is used because many offsets, such as 119 and 231, are not aligned for the type.
        // The values are in host order, as SetDefaultBorder leaves them.
        auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&expected[at], &v, 2); };
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&expected[at], &v, 4); };
        expected[8] = 1;
        expected[10] = 1;
        expected[13] = 1;
        expected[14] = 3;
        expected[15] = 3;
        const float one = 1.0f;
        for (size_t at : {18u, 22u, 26u}) std::memcpy(&expected[at], &one, 4);
        put16(30, 3);
        const uint8_t clock[] = {0x19, 0x06, 0x19, 0x10, 0x08, 0x06};
        std::memcpy(&expected[33], clock, 6);
        put32(54, 60000);
        put32(119, 15707);
        expected[127] = 100;
        expected[128] = 120;
        expected[179] = '0';
        expected[181] = '0';
        put32(231, 150443);
        put16(235, 1504);
        put16(237, 1128);
        put32(239, 0x8000);
        // Offsets 244, 260 and 276 are words 0, 4 and 8 of the run from 244, the diagonal of three
        // rows of three. The words between them stay 0.
        put32(244, 0x10000);
        put32(260, 0x10000);
        put32(276, 0x10000);
        put32(280, 3);
        put32(284, 20000);
        expected[288] = 1;
        put16(289, 1504);
        put16(291, 1128);
        put16(293, 255);
        // Multiplying by 257 spreads the 256 entries over the full 16-bit range: entry 1 is 257
        // and entry 255 is 65535.
        for (uint16_t i = 0; i < 256; ++i) put16(303 + 2 * i, static_cast<uint16_t>(i * 257));
        put32(815, 50);
        expected[853] = 2;
        // The four letters fill bytes 1020 to 1023, the end of the record, so there is no
        // terminating zero.
        std::memcpy(&expected[1020], "EoBD", 4);
        for (size_t i = 0; i < 1024; ++i) EXPECT_EQ(bytes[i], expected[i]) << "flag " << flag << " byte " << i;
        // The same defaults read by name tie the fields to the offsets used above.
        EXPECT_EQ(ByValue(border.gainGreen), 1.0f);
        EXPECT_EQ(ByValue(border.frameHeight), 1128);
    }
}

TEST(BorderPartnerMarker, MarksEveryModelWithTheTablesNumber) {
    const struct {
        uint32_t model, subModel;
    } cases[] = {{0, 0}, {52, 0}, {7, 3}, {7, 4}, {9, 1}, {9, 2}, {53, 0}, {0xFFFFFFFF, 1}};
    for (const auto& c : cases) {
        BORDER_DATA border = Patterned();
        const std::vector<uint8_t> before = BytesOf(border);
        FillBrevaneFields(&border, c.model, c.subModel);
        const std::vector<uint8_t> after = BytesOf(border);
        // Only bytes 862 to 867 may change, and they get the same content for every pair in the
        // table, including a model of 0xFFFFFFFF.
        const uint8_t marker[] = {'B', 'v', 0, 0xFF, 'v', 'B'};
        for (size_t i = 0; i < 1024; ++i)
            EXPECT_EQ(after[i], (i >= 862 && i < 868) ? marker[i - 862] : before[i])
                << "model " << c.model << " byte " << i;
    }
    // Every row holds 0xFF: the first one holding it is model 0; nothing else is found.
    EXPECT_EQ(BrevaneModelToORV(0xFF), 0);
    // A number that is not found gives 0 as well, so the result alone does not tell a miss from
    // model 0.
    EXPECT_EQ(BrevaneModelToORV(-1), 0);
    EXPECT_EQ(BrevaneModelToORV(12), 0);
}

// A record in wire order with the given frame, layout, gains and off-diagonal matrix word.
BORDER_DATA TP2Record(uint16_t width, uint16_t height, uint8_t layout, float red, float green, float blue,
                      int32_t offDiagonal) {
    BORDER_DATA border;
    SetDefaultBorder(&border, 0);
    border.width = width;
    border.height = height;
    border.bayerLayout = layout;
    border.gainRed = red;
    border.gainGreen = green;
    border.gainBlue = blue;
    // Skips words 0, 4 and 8, which keep the diagonal that SetDefaultBorder wrote.
    for (int i : {1, 2, 3, 5, 6, 7}) border.colourMatrix[i] = offDiagonal;
    // Has to come last: the assignments above are in host order, and CorrectTP2Data expects the
    // finished record in wire order.
    ChangeBorderEndianess(&border);
    return border;
}

// Products are cut to whole numbers and limited to 0 to 255. In the clamping case 200 * 1.5 = 300
// becomes 255, 99 * 0.5 = 49.5 becomes 49 and 171 * 1.5 = 256.5 becomes 255. With the negative
// matrix each gain falls just below zero, so the pixels end at 0.
TEST(BorderWhiteBalance, ScalesEachMosaicPositionByItsGain) {
    const struct {
        const char* name;
        uint8_t layout;
        float red, green, blue;
        int32_t offDiagonal;
        std::vector<uint8_t> image, expected;  // 2 x 2: row 0, then row 1
    } cases[] = {
        // G R / B G
        {"grbg", 1, 2.0f, 1.0f, 0.5f, 0, {100, 100, 100, 100}, {100, 200, 50, 100}},
        {"grbg clamps", 1, 3.0f, 1.5f, 0.5f, 0, {200, 100, 99, 171}, {255, 255, 49, 255}},
        // B G / G R: green at (0,1) and (1,0), red at (1,1), blue at (0,0)
        {"bggr", 2, 2.0f, 1.0f, 0.5f, 0, {100, 100, 100, 100}, {50, 100, 100, 200}},
        // 0x8000 twice is 65536 / 65535 added to each gain
        {"bggr matrix", 3, 1.0f, 1.0f, 1.0f, 0x8000, {100, 100, 100, 100}, {200, 200, 200, 200}},
        {"bggr negative matrix", 4, 1.0f, 1.0f, 1.0f, -0x8000, {100, 100, 100, 100}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        BORDER_DATA border = TP2Record(2, 2, c.layout, c.red, c.green, c.blue, c.offDiagonal);
        const std::vector<uint8_t> record = BytesOf(border);
        std::vector<uint8_t> image = c.image;
        CorrectTP2Data(image.data(), image.size(), &border);
        EXPECT_EQ(image, c.expected) << c.name;
        const std::vector<uint8_t> after = BytesOf(border);
        EXPECT_EQ(after, record) << c.name << ": the record stays in wire order";
    }
}

// Frames of 2 x 3 and 3 x 2 need 6 bytes but get 5. 0xFFFF squared is 4294836225, more than a
// 32-bit int holds, although uint16_t operands are promoted to int when multiplied.
TEST(BorderWhiteBalance, LeavesTheImageWhenItDoesNotHoldTheFrame) {
    const struct {
        uint16_t width, height;
        size_t bytes;
    } cases[] = {{2, 0, 4}, {2, 3, 5}, {3, 2, 5}, {0xFFFF, 0xFFFF, 4}};
    for (const auto& c : cases) {
        BORDER_DATA border = TP2Record(c.width, c.height, 1, 2.0f, 2.0f, 2.0f, 0);
        // The 16 bytes beyond the stated size catch writes past the end. With gains of 2 any pixel
        // that was processed would turn from 10 into 20.
        std::vector<uint8_t> image(c.bytes + 16, 10);
        CorrectTP2Data(image.data(), c.bytes, &border);
        EXPECT_EQ(image, std::vector<uint8_t>(c.bytes + 16, 10)) << c.width << " x " << c.height;
    }
}

// The caller must pass at least three days digits and six time digits, because the copies below do
// not check the vector sizes.
BORDER_DATA IrigRecord(uint8_t year, std::vector<uint8_t> days, std::vector<uint8_t> time, uint32_t us) {
    BORDER_DATA border{};
    border.clockDate[2] = year;
    std::memcpy(border.irigDays, days.data(), 3);
    // The six digits start at irigHours and run on through the minutes and seconds, so this relies
    // on those fields lying next to each other.
    std::memcpy(border.irigHours, time.data(), 6);
    border.irigMicroseconds = us;
    return border;
}

// Each time digit has its own byte, so 1 and 2 make hour 12. The text splits the microseconds into
// thousands and rest: 1002 becomes 001:002.
TEST(BorderIrig, TimeAsNumbersAndText) {
    const BORDER_DATA border = IrigRecord(0x16, {0, 6, 0}, {1, 2, 3, 4, 5, 6}, 1002);
    int h = 0, m = 0, s = 0, us = 0;
    ExtractIRIGTime(&border, h, m, s, us);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(m, 34);
    EXPECT_EQ(s, 56);
    EXPECT_EQ(us, 1002);
    char text[32];
    ExtractIRIGTime(&border, text, sizeof text);
    EXPECT_STREQ(text, "12:34:56:001:002");
}

// The year is packed decimal, so 0x16 means 2016, and the days are three decimal digits. Day 60 is
// 29 February in the leap year 2016 (31 + 29) but 1 March in 2015 (31 + 28 + 1). Day 0 gives the
// first of January.
TEST(BorderIrig, DateAsNumbersAndText) {
    const struct {
        uint8_t year;
        std::vector<uint8_t> days;
        int fullYear, dayOfYear;
        const char* text;
    } cases[] = {
        {0x16, {0, 6, 0}, 2016, 60, "(29/02/16"},  {0x15, {0, 6, 0}, 2015, 60, "(01/03/15"},
        {0x15, {0, 0, 0}, 2015, 0, "(01/01/15"},   {0x15, {0, 3, 1}, 2015, 31, "(31/01/15"},
        {0x15, {3, 6, 5}, 2015, 365, "(31/12/15"}, {0x15, {3, 6, 6}, 2015, 366, "(01/13/15"},
        {0x16, {3, 6, 6}, 2016, 366, "(31/12/16"}, {0x00, {0, 2, 9}, 2000, 29, "(29/01/00"},
    };
    for (const auto& c : cases) {
        const BORDER_DATA border = IrigRecord(c.year, c.days, {0, 0, 0, 0, 0, 0}, 0);
        int year = 0, day = 0;
        ExtractIRIGDate(&border, year, day);
        EXPECT_EQ(year, c.fullYear);
        EXPECT_EQ(day, c.dayOfYear);
        char text[32];
        ExtractIRIGDate(&border, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// The size includes the terminating zero: 4 leaves room for three characters and 1 for the zero
// alone. With 0 or a negative size nothing is written.
TEST(BorderIrig, TextFormsStayWithinTheirSize) {
    const BORDER_DATA border = IrigRecord(0x16, {0, 6, 0}, {1, 2, 3, 4, 5, 6}, 1002);
    const struct {
        int size;
        const char* time;
        const char* date;
    } cases[] = {
        {4, "12:", "(29"},
        {1, "", ""},
        {0, "####", "####"},
        {-5, "####", "####"},
    };
    for (const auto& c : cases) {
        char time[8], date[8];
        std::memset(time, '#', sizeof time);
        std::memset(date, '#', sizeof date);
        // Ends both buffers, so they can be read as strings even when the call writes nothing. The
        // canary loop therefore stops at byte 6.
        time[7] = date[7] = '\0';
        ExtractIRIGTime(&border, time, c.size);
        ExtractIRIGDate(&border, date, c.size);
        EXPECT_EQ(std::string(time).substr(0, std::strlen(c.time)), c.time) << "size " << c.size;
        EXPECT_EQ(std::string(date).substr(0, std::strlen(c.date)), c.date) << "size " << c.size;
        // Canary: nothing past size is written.
        for (int i = std::max(c.size, 0); i < 7; ++i) {
            EXPECT_EQ(time[i], '#') << "size " << c.size << " byte " << i;
            EXPECT_EQ(date[i], '#') << "size " << c.size << " byte " << i;
        }
    }
}

}  // namespace
