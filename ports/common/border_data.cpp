/*
 * Builds, converts and interprets the camera's metadata record. The default record is put together
 * byte by byte at compile time and copied out on request, already in host order. Functions that
 * read numbers out of a record expect host order, except the white-balance correction, which takes
 * a wire-order record, swaps it, scales the pixels and swaps it back. One field list drives the
 * byte swapping and one model list fills both partner tables, so a change to either list takes
 * effect here without editing the functions.
 */
#include "ports/common/border_data.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

// Host order is little-endian on every platform these plug-ins build for; the
// default record is built in that order.
static_assert(std::endian::native == std::endian::little);

namespace {

using BorderBytes = std::array<uint8_t, sizeof(BORDER_DATA)>;

// Plain byte offsets let the constexpr builder fill an array, since constant evaluation does not
// allow a reinterpret_cast to the struct.
#define QV_AT(member) offsetof(BORDER_DATA, member)

// The record a camera would send for a frame of a KF-300S: used where no frame
// has been read yet, and under the values of an XML export.
constexpr BorderBytes BuildDefaultBorder() {
    // Value initialisation zeroes the whole record, so a field not set below is 0.
    BorderBytes b{};
    const char model[] = "KF-300S";
    // The seven characters and their NUL fill the 8-byte signature exactly; a longer model text
    // would run into sensorType.
    for (size_t i = 0; i < sizeof model; ++i) b[QV_AT(signature) + i] = static_cast<uint8_t>(model[i]);
    b[QV_AT(sensorType)] = 1;
    b[QV_AT(cameraId)] = 1;
    b[QV_AT(recordMode)] = 1;
    b[QV_AT(whiteBalance)] = 3;
    b[QV_AT(unused15)] = 3;
    for (size_t gain : {QV_AT(gainRed), QV_AT(gainGreen), QV_AT(gainBlue)})
        StoreLE32(&b[gain], std::bit_cast<uint32_t>(1.0f));
    StoreLE16(&b[QV_AT(frameNumber)], 3);
    // Six bytes are written from clockTime on, so the last three land in clockDate. This relies on
    // the two fields being adjacent, in the order seconds, minutes, hours, day, month, year.
    const uint8_t clock[] = {0x19, 0x06, 0x19, 0x10, 0x08, 0x06};  // 19:06:19 on 10 August 2006, BCD
    for (size_t i = 0; i < sizeof clock; ++i) b[QV_AT(clockTime) + i] = clock[i];
    StoreLE32(&b[QV_AT(elapsedMicroseconds)], 60000);
    StoreLE32(&b[QV_AT(exposure)], 15707);
    b[QV_AT(unused127)] = 100;
    b[QV_AT(cameraName)] = 120;
    b[QV_AT(sessionName)] = '0';
    // The byte between the two characters stays 0, so read as a C string the session name is "0".
    b[QV_AT(sessionName) + 2] = '0';
    StoreLE32(&b[QV_AT(serialNumber)], 150443);
    StoreLE16(&b[QV_AT(width)], 1504);
    StoreLE16(&b[QV_AT(height)], 1128);
    StoreLE32(&b[QV_AT(hubFlags)], 0x8000);  // a hub is present
    // Elements 0, 4 and 8 of the row-by-row 3x3 matrix are its diagonal; the others stay 0.
    for (size_t diagonal : {0u, 4u, 8u}) StoreLE32(&b[QV_AT(colourMatrix) + 4 * diagonal], 0x10000);  // 1.0 in 16.16
    StoreLE32(&b[QV_AT(unused280)], 3);
    StoreLE32(&b[QV_AT(unused284)], 20000);
    b[QV_AT(format)] = 1;  // Type2
    StoreLE16(&b[QV_AT(frameWidth)], 1504);
    StoreLE16(&b[QV_AT(frameHeight)], 1128);
    StoreLE16(&b[QV_AT(unused293)], 255);
    // Multiplying by 257 stretches 8 bits over the full 16-bit range: 0 stays 0, 128 becomes 32896
    // and 255 becomes 65535.
    for (size_t i = 0; i < 256; ++i)
        StoreLE16(&b[QV_AT(lookupTable) + 2 * i], static_cast<uint16_t>(i * 257));  // identity
    StoreLE32(&b[QV_AT(frameRate)], 50);
    b[QV_AT(unused853)] = 2;
    const char endTag[] = "EoBD";
    // Copies four characters without the NUL, because the tag ends exactly at the record's last
    // byte.
    for (size_t i = 0; i < 4; ++i) b[QV_AT(endTag) + i] = static_cast<uint8_t>(endTag[i]);
    return b;
}

constexpr BorderBytes kDefaultBorder = BuildDefaultBorder();

// Indexed by model code, so the order of the entries in the list matters. The list is included
// twice with different macros; here the override entries expand to nothing.
constexpr uint8_t kPartnerModels[] = {
#define QV_PARTNER_MODEL(number) number,
#define QV_PARTNER_OVERRIDE(model, subModel, number)
#include "ports/common/partner_models.def"
#undef QV_PARTNER_OVERRIDE
#undef QV_PARTNER_MODEL
};
// Model codes therefore run from 0 to 52; adding or dropping a list entry stops the build until
// this count is changed too.
static_assert(std::size(kPartnerModels) == 53);

// An exception to the table above for one exact pair of model and sub-model.
struct PartnerOverride {
    uint32_t model;
    uint32_t subModel;
    uint8_t number;
};

constexpr PartnerOverride kPartnerOverrides[] = {
#define QV_PARTNER_MODEL(number)
#define QV_PARTNER_OVERRIDE(model, subModel, number) {model, subModel, number},
#include "ports/common/partner_models.def"
#undef QV_PARTNER_OVERRIDE
#undef QV_PARTNER_MODEL
};

// The range check comes first, so overrides are consulted just for codes 0 to 52; a larger code
// gives 0xFF.
uint8_t PartnerModel(uint32_t model, uint32_t subModel) {
    if (model >= std::size(kPartnerModels)) return 0xFF;
    for (const auto& o : kPartnerOverrides)
        if (o.model == model && o.subModel == subModel) return o.number;
    return kPartnerModels[model];
}

uint8_t* Bytes(BORDER_DATA* border) { return reinterpret_cast<uint8_t*>(border); }

// The digits are values from 0 to 9, not characters: {2, 3} gives 23.
int TwoDigits(const uint8_t* digits) { return 10 * digits[0] + digits[1]; }

// One channel's factor times a pixel: above 255 reads as 255, the rest truncates.
uint8_t Scaled(uint8_t pixel, float factor) {
    // With a factor of 1.5, a pixel of 101 gives 151.5 and is stored as 151, while 200 gives 300
    // and is stored as 255.
    const float product = static_cast<float>(pixel) * factor;
    if (product > 255.0f) return 255;
    // Written as a negated test so that NaN also ends here; converting NaN or a negative
    // out-of-range float to uint8_t would be undefined.
    if (!(product > 0.0f)) return 0;
    return static_cast<uint8_t>(product);
}

}  // namespace

void Change_Endianess(int size, void* data, uint32_t length) {
    if ((size != 2 && size != 4) || length == 0 || length % static_cast<uint32_t>(size) != 0) return;
    auto* bytes = static_cast<uint8_t*>(data);
    // Reversing each unit turns 01 02 03 04 into 04 03 02 01 for size 4, so a second call restores
    // the data.
    for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(size)) std::reverse(bytes + at, bytes + at + size);
}

void ChangeBorderEndianess(BORDER_DATA* border) {
    // Walks the shared field list; single-byte entries expand to nothing, as they have no byte
    // order. The same call serves both directions because each swap undoes itself.
    uint8_t* bytes = Bytes(border);
#define QV_BORDER_FIELD(offset, width, count, kind, element) \
    Change_Endianess(width, bytes + (offset), (width) * (count));
#define QV_BORDER_BYTE(offset, kind, element)
#include "ports/common/border_fields.def"
#undef QV_BORDER_BYTE
#undef QV_BORDER_FIELD
    std::memset(border->clearedBlock, 0, sizeof border->clearedBlock);
}

void SetDefaultBorder(BORDER_DATA* border, int flag) {
    std::memcpy(border, kDefaultBorder.data(), sizeof(BORDER_DATA));
    // Seven bytes replace the model text, and the NUL already at byte 7 ends the new signature.
    if (flag == 0) std::memcpy(border->signature, "ORV_BD1", 7);
    // Clears 1019 - 862 = 157 bytes, the marker and the zero block, and stops just before
    // applyLookup.
    std::memset(Bytes(border) + QV_AT(partnerMarker), 0, QV_AT(applyLookup) - QV_AT(partnerMarker));
}

// Call this after SetDefaultBorder, which clears the marker. The model number sits at index 3,
// behind the NUL.
void FillBrevaneFields(BORDER_DATA* border, uint32_t model, uint32_t subModel) {
    const uint8_t marker[6] = {'B', 'v', 0, PartnerModel(model, subModel), 'v', 'B'};
    std::memcpy(border->partnerMarker, marker, sizeof marker);
}

// Searches the main table only, not the overrides. A result of 0 can mean model code 0 as well as
// no match.
int BrevaneModelToORV(int partner) {
    for (size_t model = 0; model < std::size(kPartnerModels); ++model)
        if (kPartnerModels[model] == partner) return static_cast<int>(model);
    return 0;
}

void CorrectTP2Data(uint8_t* image, size_t imageBytes, BORDER_DATA* wireOrder) {
    ChangeBorderEndianess(wireOrder);
    const BORDER_DATA& border = *wireOrder;
    const size_t width = border.width;
    const size_t height = border.height;
    // A frame smaller than the buffer is accepted, and the bytes behind it are left alone.
    if (height != 0 && static_cast<uint64_t>(width) * height <= imageBytes) {
        // The first word of each name is the row's parity and the second the column's, so evenOdd
        // applies to row 0, column 1.
        float evenEven, evenOdd, oddEven, oddOdd;
        if (border.bayerLayout == 1) {  // G R / B G
            evenEven = oddOdd = border.gainGreen;
            evenOdd = border.gainRed;
            oddEven = border.gainBlue;
        } else {  // B G / G R, with the colour matrix's off-diagonal words in 16.16
            // Copied by value, as the matrix lies unaligned in the packed record. Indexes 0, 4 and
            // 8, the diagonal, are left out.
            const int32_t m12 = border.colourMatrix[1], m13 = border.colourMatrix[2];
            const int32_t m21 = border.colourMatrix[3], m23 = border.colourMatrix[5];
            const int32_t m31 = border.colourMatrix[6], m32 = border.colourMatrix[7];
            // The sum is formed in 64 bits because two int32_t words could overflow 32.
            evenOdd = oddEven = border.gainGreen + static_cast<float>(int64_t{m21} + m23) / 65535.0f;
            oddOdd = border.gainRed + static_cast<float>(int64_t{m12} + m13) / 65535.0f;
            evenEven = border.gainBlue + static_cast<float>(int64_t{m31} + m32) / 65535.0f;
        }
        for (size_t row = 0; row < height; ++row) {
            uint8_t* line = image + row * width;
            const float even = (row % 2 == 0) ? evenEven : oddEven;
            const float odd = (row % 2 == 0) ? evenOdd : oddOdd;
            for (size_t column = 0; column < width; ++column)
                line[column] = Scaled(line[column], column % 2 == 0 ? even : odd);
        }
    }
    // Stands outside the size test so that the caller gets a wire-order record back even when no
    // pixel was touched.
    ChangeBorderEndianess(wireOrder);
}

void ExtractIRIGTime(const BORDER_DATA* border, int& hours, int& minutes, int& seconds, int& microseconds) {
    hours = TwoDigits(border->irigHours);
    minutes = TwoDigits(border->irigMinutes);
    seconds = TwoDigits(border->irigSeconds);
    microseconds = static_cast<int>(border->irigMicroseconds);
}

void ExtractIRIGTime(const BORDER_DATA* border, char* text, int size) {
    if (size <= 0) return;
    int hours, minutes, seconds, microseconds;
    ExtractIRIGTime(border, hours, minutes, seconds, microseconds);
    // Taken again as unsigned for the split into milliseconds and microseconds: 123456 prints as
    // 123:456.
    const uint32_t us = border->irigMicroseconds;
    std::snprintf(text, static_cast<size_t>(size), "%02d:%02d:%02d:%03u:%03u", hours, minutes, seconds, us / 1000,
                  us % 1000);
}

void ExtractIRIGDate(const BORDER_DATA* border, int& year, int& dayOfYear) {
    // The IRIG fields carry only the day of the year, so the year comes from the camera clock. It
    // is BCD: 0x06 gives 2006.
    const uint8_t yy = border->clockDate[2];
    year = 2000 + 10 * (yy >> 4) + (yy & 0x0F);
    dayOfYear = 100 * border->irigDays[0] + TwoDigits(border->irigDays + 1);
}

void ExtractIRIGDate(const BORDER_DATA* border, char* text, int size) {
    if (size <= 0) return;
    int year, day;
    ExtractIRIGDate(border, year, day);
    const int yy = year - 2000;
    // Testing for a multiple of four is enough for 2000 to 2099, as 2000 was itself a leap year.
    const int monthDays[12] = {31, yy % 4 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day == 0) day = 1;
    // Takes off whole months until the day fits: day 222 of 2006 loses 212 days for January to
    // July, leaving 10 August. The month test comes first and keeps the index inside the table
    // when the day lies beyond the year's end.
    int month = 1;
    while (month <= 12 && day > monthDays[month - 1]) day -= monthDays[month++ - 1];
    std::snprintf(text, static_cast<size_t>(size), "(%02d/%02d/%02d", day, month, yy);
}
