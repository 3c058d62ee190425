// The 1024-byte metadata record the KF and BN cameras send with every frame, and
// the functions every plug-in carries for it: byte order, the default record, the
// partner-line marker, the white-balance correction of 8-bit Bayer frames, the
// IRIG time code and the reader of the record's XML export.
//
// On the wire every multi-byte field is big-endian; ChangeBorderEndianess turns
// the record into host order and back. Many fields are unaligned: read them by
// value (never bind a reference or pointer to a member).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct BORDER_DATA {
    char signature[8];   // "ORV_BD1"; the default record holds the model text
    uint8_t sensorType;  // 1 colour, 2 monochrome
    uint8_t sessionId;
    uint8_t cameraId;
    uint8_t frameRateIndex;  // position in the reader's rate table, 14 when absent
    uint8_t unused12;
    uint8_t recordMode;    // 1 stop, 2 trigger, 3 other
    uint8_t whiteBalance;  // 0 daylight, 1 tungsten, 2 HMI, 3 other, 4 unity
    uint8_t unused15[2];
    uint8_t irigPresent;
    float gainRed;
    float gainGreen;
    float gainBlue;
    uint16_t frameNumber;
    uint8_t triggerFrame;
    uint8_t clockTime[3];  // BCD seconds, minutes, hours
    uint8_t clockDate[3];  // BCD day, month, year - 2000
    uint8_t irigDays[3];   // decimal digits: hundreds, tens, units
    uint8_t irigHours[2];
    uint8_t irigMinutes[2];
    uint8_t irigSeconds[2];
    uint32_t irigMicroseconds;
    uint16_t elapsedMinutes;
    uint32_t elapsedMicroseconds;
    uint16_t words58[30];
    uint8_t unused118;
    uint32_t exposure;
    uint32_t temperature;
    uint8_t unused127;
    char cameraName[51];
    char sessionName[51];
    uint8_t bayerLayout;  // 1 to 4; the driver uses (value - 1) & 3
    uint32_t serialNumber;
    uint16_t width;  // the pair the white-balance correction uses
    uint16_t height;
    uint32_t hubFlags;  // bit 15: a hub is present
    uint8_t unused243;
    int32_t colourMatrix[9];  // 16.16 fixed point, row by row
    uint32_t unused280;
    uint32_t unused284;
    uint8_t format;       // 0 raw, 1 Type2, 2 JPEG, 3 TIF, 4 AVI
    uint16_t frameWidth;  // the pair the JPEG header and the driver use
    uint16_t frameHeight;
    uint16_t unused293;
    uint16_t unused295;
    uint8_t lookupApplied;  // non-zero: the lookup table is already in the frame
    uint8_t unused298;
    uint16_t jpegRestartInterval;
    uint16_t jpegQuantisationScale;
    uint16_t lookupTable[256];
    uint32_t frameRate;        // frames per second
    uint8_t clearedBlock[32];  // cleared by every byte-order conversion
    uint16_t unused851;
    uint8_t unused853;
    uint32_t unused854;
    uint32_t unused858;
    uint8_t partnerMarker[6];  // "Bv", NUL, partner model, "vB"
    uint8_t zero868[151];
    uint8_t applyLookup;  // non-zero: apply the table to any uncompressed 8-bit download
    char endTag[4];       // "EoBD"
};
#pragma pack(pop)

static_assert(sizeof(BORDER_DATA) == 1024);
static_assert(offsetof(BORDER_DATA, sensorType) == 8);
static_assert(offsetof(BORDER_DATA, frameRateIndex) == 11);
static_assert(offsetof(BORDER_DATA, recordMode) == 13);
static_assert(offsetof(BORDER_DATA, whiteBalance) == 14);
static_assert(offsetof(BORDER_DATA, irigPresent) == 17);
static_assert(offsetof(BORDER_DATA, gainRed) == 18);
static_assert(offsetof(BORDER_DATA, frameNumber) == 30);
static_assert(offsetof(BORDER_DATA, clockTime) == 33);
static_assert(offsetof(BORDER_DATA, clockDate) == 36);
static_assert(offsetof(BORDER_DATA, irigDays) == 39);
static_assert(offsetof(BORDER_DATA, irigMicroseconds) == 48);
static_assert(offsetof(BORDER_DATA, elapsedMinutes) == 52);
static_assert(offsetof(BORDER_DATA, elapsedMicroseconds) == 54);
static_assert(offsetof(BORDER_DATA, words58) == 58);
static_assert(offsetof(BORDER_DATA, exposure) == 119);
static_assert(offsetof(BORDER_DATA, temperature) == 123);
static_assert(offsetof(BORDER_DATA, cameraName) == 128);
static_assert(offsetof(BORDER_DATA, sessionName) == 179);
static_assert(offsetof(BORDER_DATA, bayerLayout) == 230);
static_assert(offsetof(BORDER_DATA, serialNumber) == 231);
static_assert(offsetof(BORDER_DATA, width) == 235);
static_assert(offsetof(BORDER_DATA, height) == 237);
static_assert(offsetof(BORDER_DATA, hubFlags) == 239);
static_assert(offsetof(BORDER_DATA, colourMatrix) == 244);
static_assert(offsetof(BORDER_DATA, format) == 288);
static_assert(offsetof(BORDER_DATA, frameWidth) == 289);
static_assert(offsetof(BORDER_DATA, frameHeight) == 291);
static_assert(offsetof(BORDER_DATA, lookupApplied) == 297);
static_assert(offsetof(BORDER_DATA, jpegRestartInterval) == 299);
static_assert(offsetof(BORDER_DATA, jpegQuantisationScale) == 301);
static_assert(offsetof(BORDER_DATA, lookupTable) == 303);
static_assert(offsetof(BORDER_DATA, frameRate) == 815);
static_assert(offsetof(BORDER_DATA, clearedBlock) == 819);
static_assert(offsetof(BORDER_DATA, partnerMarker) == 862);
static_assert(offsetof(BORDER_DATA, zero868) == 868);
static_assert(offsetof(BORDER_DATA, applyLookup) == 1019);
static_assert(offsetof(BORDER_DATA, endTag) == 1020);

// Reverses the byte order of consecutive 4-byte (size 4) or 2-byte (size 2) units
// of length bytes in place; does nothing for a length of 0 or one that is not a
// multiple of size, or for any other size.
void Change_Endianess(int size, void* data, uint32_t length);

// Converts the record between wire and host order in place. Bytes 819-850 are
// cleared every time.
void ChangeBorderEndianess(BORDER_DATA* border);

// Copies the default record (host order); flag 0 writes "ORV_BD1" over bytes 0-6.
// Bytes 862-1018 are cleared either way.
void SetDefaultBorder(BORDER_DATA* border, int flag);

// The partner-line marker at 862-867, with the partner model number of the model code.
void FillBrevaneFields(BORDER_DATA* border, uint32_t model, uint32_t subModel);

// The first model code whose partner model number is partner, or 0 when none is.
int BrevaneModelToORV(int partner);

// White-balance correction of an 8-bit Bayer frame of imageBytes bytes in place.
// The record is in wire order; it is converted for the work and back. Nothing
// happens when the record's frame is larger than the buffer.
void CorrectTP2Data(uint8_t* image, size_t imageBytes, BORDER_DATA* wireOrder);

// The IRIG time code of a record in host order, as numbers or as the text
// "hh:mm:ss:mmm:uuu". The text forms write at most size bytes (none when size <= 0).
void ExtractIRIGTime(const BORDER_DATA* border, int& hours, int& minutes, int& seconds, int& microseconds);
void ExtractIRIGTime(const BORDER_DATA* border, char* text, int size);

// The IRIG date: the full year and the day of year, or the text "(dd/mm/yy".
void ExtractIRIGDate(const BORDER_DATA* border, int& year, int& dayOfYear);
void ExtractIRIGDate(const BORDER_DATA* border, char* text, int size);

// Reads frame n of an XML export into the first size bytes of the record, over
// the default record: -1 when the file cannot be opened, else 0.
int ReadBorderDataFromXml(const char* path, int frame, BORDER_DATA* border, int size);

// The text between the first '>' and the last '<' of line, at most size bytes
// with its NUL; empty when the line has no '>'.
void ExtractDataFromXMLString(const char* line, char* text, int size);
