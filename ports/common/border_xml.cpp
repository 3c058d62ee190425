// The reader of the metadata record's XML export: one element per line, frames
// closed by </Frame>, the whole closed by </BorderData>.
#include "ports/common/border_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Selects how an element's text becomes a field value. Number and Gain leave the field as it was
// when the text does not parse; the other kinds write a value for whatever text they get.
enum class ValueKind { Number, Gain, Flag, HubFlag, SensorType, RecordMode, WhiteBalance, Format };

// Ties an element name to the place and width of its field in the record.
struct Element {
    const char* name;
    size_t offset;
    size_t width;
    ValueKind kind;
};

// Comes from the same list that drives the byte swapping, but here the single-byte fields take
// part too. The list's count is dropped, so an entry covers one value of the given width at its
// offset.
constexpr Element kElements[] = {
#define QV_BORDER_FIELD(offset, width, count, kind, element) {element, offset, width, ValueKind::kind},
#define QV_BORDER_BYTE(offset, kind, element) {element, offset, 1, ValueKind::kind},
#include "ports/common/border_fields.def"
#undef QV_BORDER_BYTE
#undef QV_BORDER_FIELD
};

// The texts are compared whole and with case.
struct NamedCode {
    const char* text;
    int code;
};

// Texts of the coded elements; a text not listed takes the fallback.
constexpr NamedCode kFormats[] = {{"Type2", 1}, {"JPEG", 2}, {"TIF", 3}, {"AVI", 4}};
// Any other text becomes 3 through the fallback given in ReadElement.
constexpr NamedCode kRecordModes[] = {{"Stop", 1}, {"Trigger", 2}};
constexpr NamedCode kSensorTypes[] = {{"Color", 1}};
constexpr NamedCode kWhiteBalances[] = {{"Daylight", 0}, {"Tungsten", 1}, {"HMI", 2}, {"Unity", 4}};

// The array reference lets the compiler deduce the table's length. With kFormats and fallback 0,
// "JPEG" gives 2 and "jpeg" gives 0.
template <size_t N>
int CodeOf(const char* text, const NamedCode (&codes)[N], int fallback) {
    for (const auto& c : codes)
        if (std::strcmp(text, c.text) == 0) return c.code;
    return fallback;
}

// The frame rates the record's rate index points into; 14 when the rate is not one of them.
constexpr int kFrameRates[] = {0, 30, 60, 125, 250, 500, 1000, 2000, 3000, 5000, 10000, 50000, 100000, 0};

// A rate of 1000 gives 6. A rate of 0 stops at the first entry, and one not listed gives the
// table's length, 14.
uint8_t FrameRateIndex(int rate) {
    for (size_t i = 0; i < std::size(kFrameRates); ++i)
        if (kFrameRates[i] == rate) return static_cast<uint8_t>(i);
    return static_cast<uint8_t>(std::size(kFrameRates));
}

// Writes into the caller's record only the fields that end within its size.
class LimitedRecord {
public:
    LimitedRecord(BORDER_DATA* border, size_t limit) : bytes_(reinterpret_cast<uint8_t*>(border)), limit_(limit) {}

    // A field that straddles the limit is skipped whole: with a limit of 20, gainRed at 18 would
    // end at 22 and is not written.
    void Put(size_t offset, const void* value, size_t width) {
        if (offset + width <= limit_) std::memcpy(bytes_ + offset, value, width);
    }
    void PutByte(size_t offset, int value) {
        const auto byte = static_cast<uint8_t>(value);
        Put(offset, &byte, 1);
    }
    // The value goes in as host order. A 2-byte field keeps the low 16 bits, so 70000 is stored as
    // 4464; any width other than 1 or 2 is written as four bytes.
    void PutNumber(size_t offset, size_t width, uint32_t value) {
        if (width == 1) return PutByte(offset, static_cast<int>(value));
        if (width == 2) {
            const auto word = static_cast<uint16_t>(value);
            return Put(offset, &word, 2);
        }
        Put(offset, &value, 4);
    }

private:
    uint8_t* bytes_;
    size_t limit_;
};

// A position past the end counts as digit 0, so a short date or time does not read outside the
// string.
int DigitAt(const std::string& text, size_t at) { return at < text.size() ? text[at] - '0' : 0; }

// The text "19" gives 1 * 16 + 9 = 25, which is 0x19.
int BcdPairAt(const std::string& text, size_t at) { return DigitAt(text, at) * 16 + DigitAt(text, at + 1); }

// The IRIG digits, one character each; a short text fills the high digits with 0.
void PutDigits(LimitedRecord& record, size_t offset, size_t count, const std::string& text) {
    // With a count of 3, "7" is stored as 0, 0, 7. From a text that is too long the first
    // characters are used.
    const size_t missing = count > text.size() ? count - text.size() : 0;
    for (size_t i = 0; i < count; ++i) record.PutByte(offset + i, i < missing ? 0 : text[i - missing] - '0');
}

void PutText(LimitedRecord& record, size_t offset, size_t capacity, const std::string& text) {
    // The capacity must not exceed these 51 bytes. Copying at most capacity - 1 characters keeps a
    // NUL at the end, and writing the whole field removes what is left of the default name.
    char field[51] = {};
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
    record.Put(offset, field, capacity);
}

// Both brackets belong to the search, so "Time" does not match a longer name that merely contains
// it.
bool Holds(const std::string& line, const char* element) {
    return line.find(std::string("<") + element + ">") != std::string::npos;
}

// The camera clock: day, month, year at kDate; seconds, minutes, hours at kTime.
constexpr size_t kDate = offsetof(BORDER_DATA, clockDate);
constexpr size_t kTime = offsetof(BORDER_DATA, clockTime);

// Elements whose text needs rearranging or splitting are handled first and return; the rest go
// through the table.
void ReadElement(LimitedRecord& record, const std::string& line) {
    char buffer[256];
    // Values are cut to 255 characters by this buffer.
    ExtractDataFromXMLString(line.c_str(), buffer, sizeof buffer);
    const std::string value = buffer;

    if (Holds(line, "Date")) {  // MM?DD?YY
        // The separators at positions 2 and 5 are skipped whatever they are: "08/10/06" stores
        // month 0x08, day 0x10 and year 0x06.
        record.PutByte(kDate + 1, BcdPairAt(value, 0));
        record.PutByte(kDate, BcdPairAt(value, 3));
        record.PutByte(kDate + 2, BcdPairAt(value, 6));
        return;
    }
    if (Holds(line, "Time")) {  // HH?MM?SS
        // The text starts with the hours but the record with the seconds, hence the reversed
        // offsets.
        record.PutByte(kTime + 2, BcdPairAt(value, 0));
        record.PutByte(kTime + 1, BcdPairAt(value, 3));
        record.PutByte(kTime, BcdPairAt(value, 6));
        return;
    }
    if (Holds(line, "IrigDays")) return PutDigits(record, offsetof(BORDER_DATA, irigDays), 3, value);
    if (Holds(line, "IrigHours")) return PutDigits(record, offsetof(BORDER_DATA, irigHours), 2, value);
    if (Holds(line, "IrigMinutes")) return PutDigits(record, offsetof(BORDER_DATA, irigMinutes), 2, value);
    if (Holds(line, "IrigSeconds")) return PutDigits(record, offsetof(BORDER_DATA, irigSeconds), 2, value);
    if (Holds(line, "CameraName")) return PutText(record, offsetof(BORDER_DATA, cameraName), 51, value);
    if (Holds(line, "SessionName")) return PutText(record, offsetof(BORDER_DATA, sessionName), 51, value);

    for (const Element& e : kElements) {
        // An entry with an empty name has no element to look for and is passed over. The loop does
        // not stop at a match, so entries sharing a name are all filled.
        if (e.name[0] == '\0' || !Holds(line, e.name)) continue;
        int number = 0;
        float gain = 0.0f;
        switch (e.kind) {
        case ValueKind::Number:
            // Leaving the switch here keeps the value already in the record.
            if (std::sscanf(value.c_str(), "%d", &number) != 1) break;
            record.PutNumber(e.offset, e.width, static_cast<uint32_t>(number));
            // The index is derived from the rate so that the two fields agree: 1000 also sets the
            // index to 6.
            if (e.offset == offsetof(BORDER_DATA, frameRate))
                record.PutByte(offsetof(BORDER_DATA, frameRateIndex), FrameRateIndex(number));
            break;
        case ValueKind::Gain:
            if (std::sscanf(value.c_str(), "%f", &gain) == 1) record.Put(e.offset, &gain, sizeof gain);
            break;
        case ValueKind::Flag: record.PutNumber(e.offset, e.width, value == "True" ? 1 : 0); break;
        // The hub word is read by its bit 15 (the default record holds 0x8000), so a
        // plain 1 would read as "no hub".
        case ValueKind::HubFlag: record.PutNumber(e.offset, e.width, value == "True" ? 0x8000 : 0); break;
        case ValueKind::SensorType: record.PutByte(e.offset, CodeOf(value.c_str(), kSensorTypes, 2)); break;
        case ValueKind::RecordMode: record.PutByte(e.offset, CodeOf(value.c_str(), kRecordModes, 3)); break;
        case ValueKind::WhiteBalance: record.PutByte(e.offset, CodeOf(value.c_str(), kWhiteBalances, 3)); break;
        case ValueKind::Format: record.PutByte(e.offset, CodeOf(value.c_str(), kFormats, 0)); break;
        }
    }
}

}  // namespace

void ExtractDataFromXMLString(const char* line, char* text, int size) {
    if (size <= 0) return;
    text[0] = '\0';
    const char* open = std::strchr(line, '>');
    if (open == nullptr) return;
    const char* begin = open + 1;
    // Searching from behind the '>' keeps the end from falling before the beginning. In
    // <Width>1504</Width> this finds the closing tag and yields "1504".
    const char* close = std::strrchr(begin, '<');
    // Without a closing '<' the rest of the line is the value.
    const char* end = close != nullptr ? close : begin + std::strlen(begin);
    const size_t length = std::min(static_cast<size_t>(end - begin), static_cast<size_t>(size - 1));
    std::memcpy(text, begin, length);
    text[length] = '\0';
}

int ReadBorderDataFromXml(const char* path, int frame, BORDER_DATA* border, int size) {
    std::ifstream file(path);
    if (!file) return -1;
    // SetDefaultBorder writes a full record, which may be more than the caller's size allows, so
    // the defaults are built here and copied up to the limit.
    BORDER_DATA defaults;
    SetDefaultBorder(&defaults, 1);
    // A negative size becomes 0, and one above 1024 is held to the record's length.
    const size_t limit = std::min(static_cast<size_t>(std::max(size, 0)), sizeof(BORDER_DATA));
    std::memcpy(border, &defaults, limit);

    std::string line;
    // The opening tag must be on the first line; otherwise the caller gets the plain defaults and
    // 0.
    if (!std::getline(file, line) || line.find("<BorderData>") == std::string::npos) return 0;
    LimitedRecord record(border, limit);
    // Counts the frames closed so far, so frame numbers start at 0. A number beyond the last frame
    // leaves the defaults in place.
    int current = 0;
    while (std::getline(file, line)) {
        if (line.find("</BorderData>") != std::string::npos) break;
        if (line.find("</Frame>") != std::string::npos) {
            ++current;
            continue;
        }
        if (current == frame) ReadElement(record, line);
    }
    return 0;
}
