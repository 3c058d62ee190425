/*
 * Checks how a border record is filled from an XML export, and how the text between two tags is
 * taken out. A test writes its export to a temporary file through XmlFile, reads it into a record
 * and compares fields or raw bytes. The record gets the defaults of SetDefaultBorder with flag 1
 * and then the elements found, so XmlDefault is the reference for whatever an export leaves out.
 * Export adds the first and last lines between which the elements are read.
 */
#include "ports/common/border_data.h"
#include "tests/ports/packed_value.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An XML export written to a temporary file for one test.
class XmlFile {
public:
    // mkstemp replaces the six X characters in place, which is why name is a writable array and
    // path_ is set only after the call.
    explicit XmlFile(const std::string& text) {
        char name[] = "/tmp/border_xml_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        close(fd);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(path_) << text;
    }
    // Deletes the file, so the object has to live until the last read of its path.
    ~XmlFile() { std::remove(path_.c_str()); }
    // The pointer belongs to path_ and is valid only while this object exists.
    const char* Path() const { return path_.c_str(); }

private:
    std::string path_;
};

BORDER_DATA XmlDefault() {
    BORDER_DATA border;
    SetDefaultBorder(&border, 1);
    return border;
}

// The frames text has to end with a line break, so that the closing tag starts a line of its own.
std::string Export(const std::string& frames) { return "<BorderData>\n" + frames + "</BorderData>\n"; }

std::vector<uint8_t> XmlRecordBytes(const BORDER_DATA& border) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&border);
    return {bytes, bytes + sizeof border};
}

TEST(BorderXml, MissingFileAndForeignFirstLine) {
    BORDER_DATA border;
    // The fill value makes sure that defaults seen later were written by the call.
    std::memset(&border, 0xAA, sizeof border);
    // A file that cannot be opened gives -1. One with a foreign first line gives 0 and plain
    // defaults, so 0 does not mean that any element was read.
    EXPECT_EQ(ReadBorderDataFromXml("/nonexistent/border.xml", 0, &border, sizeof border), -1);

    const XmlFile foreign("<Other>\n<Frame>\n<Exposure>7</Exposure>\n</Frame>\n</BorderData>\n");
    EXPECT_EQ(ReadBorderDataFromXml(foreign.Path(), 0, &border, sizeof border), 0);
    EXPECT_EQ(XmlRecordBytes(border), XmlRecordBytes(XmlDefault()));
    EXPECT_EQ(std::string(border.signature), "KF-300S");
}

// The rate is stored as read, and the index is a code derived from it: 125 gives 3 and 42 gives
// 14.
TEST(BorderXml, FrameRateSetsTheRateAndItsIndex) {
    const struct {
        const char* rate;
        uint8_t index;
        uint32_t value;
    } cases[] = {
        {"125", 3, 125}, {"0", 0, 0}, {"42", 14, 42}, {"30", 1, 30}, {"100000", 12, 100000},
    };
    for (const auto& c : cases) {
        const XmlFile file(Export(std::string("<FrameRate>") + c.rate + "</FrameRate>\n"));
        BORDER_DATA border;
        ASSERT_EQ(ReadBorderDataFromXml(file.Path(), 0, &border, sizeof border), 0);
        EXPECT_EQ(border.frameRateIndex, c.index) << c.rate;
        EXPECT_EQ(ByValue(border.frameRate), c.value) << c.rate;
    }
}

// Frames count from 0. Only the second one has a FrameNumber, so the default 3 in the others shows
// that nothing leaks between frames. Asking for frame 3, which does not exist, still returns 0 and
// leaves the defaults.
TEST(BorderXml, ReadsOnlyTheChosenFrame) {
    const XmlFile file(
        Export("<Frame>\n<Exposure>11</Exposure>\n</Frame>\n"
               "<Frame>\n<Exposure>22</Exposure>\n<FrameNumber>5</FrameNumber>\n</Frame>\n"
               "<Frame>\n<Exposure>33</Exposure>\n</Frame>\n"));
    const struct {
        int frame;
        uint32_t exposure;
        uint16_t number;
    } cases[] = {
        {0, 11, 3},
        {1, 22, 5},
        {2, 33, 3},
        {3, 15707, 3},
    };
    for (const auto& c : cases) {
        BORDER_DATA border;
        ASSERT_EQ(ReadBorderDataFromXml(file.Path(), c.frame, &border, sizeof border), 0);
        EXPECT_EQ(ByValue(border.exposure), c.exposure) << "frame " << c.frame;
        EXPECT_EQ(ByValue(border.frameNumber), c.number) << "frame " << c.frame;
    }
}

// Without a stop at the closing tag the later element would replace 11 with 99.
TEST(BorderXml, StopsAtTheEndOfTheExport) {
    const XmlFile file("<BorderData>\n<Exposure>11</Exposure>\n</BorderData>\n<Exposure>99</Exposure>\n");
    BORDER_DATA border;
    ASSERT_EQ(ReadBorderDataFromXml(file.Path(), 0, &border, sizeof border), 0);
    EXPECT_EQ(ByValue(border.exposure), 11u);
}

TEST(BorderXml, ElementsIntoTheirFields) {
    const XmlFile file(
        Export("<Legacy>7</Legacy>\n<Unknown>9</Unknown>\n"
               "<SessionID>4</SessionID>\n<CameraID>6</CameraID>\n"
               "<WhiteBalanceRed>1.5</WhiteBalanceRed>\n<WhiteBalanceBlue>0.25</WhiteBalanceBlue>\n"
               "<Date>12/31/09</Date>\n<Time>23:45:07</Time>\n"
               "<IrigDays>7</IrigDays>\n<IrigHours>123</IrigHours>\n<IrigSeconds>59</IrigSeconds>\n"
               "<IrigPresent>True</IrigPresent>\n<TriggerFrame>False</TriggerFrame>\n"
               "<HubPresent>True</HubPresent>\n"
               "<Width>640</Width>\n<Height>480</Height>\n<SerialNumber>123456</SerialNumber>\n"
               "<CameraName>Bench camera</CameraName>\n<Temperature>38</Temperature>\n"));
    BORDER_DATA border;
    ASSERT_EQ(ReadBorderDataFromXml(file.Path(), 0, &border, sizeof border), 0);
    EXPECT_EQ(border.sessionId, 4);
    EXPECT_EQ(border.cameraId, 6);
    EXPECT_EQ(ByValue(border.gainRed), 1.5f);
    EXPECT_EQ(ByValue(border.gainGreen), 1.0f);
    EXPECT_EQ(ByValue(border.gainBlue), 0.25f);
    // The export has month, day and year, while the record holds day, month and year in packed
    // decimal. The time is turned round as well: 23:45:07 is stored as seconds, minutes, hours.
    const uint8_t date[] = {0x31, 0x12, 0x09}, time[] = {0x07, 0x45, 0x23};
    EXPECT_EQ(std::memcmp(border.clockDate, date, 3), 0);
    EXPECT_EQ(std::memcmp(border.clockTime, time, 3), 0);
    // IRIG numbers take one decimal digit per byte. Days are filled up with zeros on the left, so
    // 7 becomes 0, 0, 7. Of the hours text 123 the first two digits land in irigHours.
    const uint8_t days[] = {0, 0, 7}, seconds[] = {5, 9};
    EXPECT_EQ(std::memcmp(border.irigDays, days, 3), 0);
    EXPECT_EQ(border.irigHours[0], 1);
    EXPECT_EQ(border.irigHours[1], 2);
    EXPECT_EQ(std::memcmp(border.irigSeconds, seconds, 2), 0);
    EXPECT_EQ(border.irigPresent, 1);
    EXPECT_EQ(border.triggerFrame, 0);
    EXPECT_EQ(ByValue(border.hubFlags), 0x8000u);
    EXPECT_EQ(ByValue(border.width), 640);
    EXPECT_EQ(ByValue(border.height), 480);
    // The export has no elements for the frame size: Width and Height set these two fields as
    // well.
    EXPECT_EQ(ByValue(border.frameWidth), 640);
    EXPECT_EQ(ByValue(border.frameHeight), 480);
    EXPECT_EQ(ByValue(border.serialNumber), 123456u);
    EXPECT_STREQ(border.cameraName, "Bench camera");
    EXPECT_EQ(ByValue(border.temperature), 38u);
    // No Exposure element is present, so the default stays.
    EXPECT_EQ(ByValue(border.exposure), 15707u);
}

// The default at offset 288 is 1, so BMP giving 0 shows that this text is written too. Different
// texts may share a code, as Trigger2 and Loop do with 3.
TEST(BorderXml, CodedTexts) {
    const struct {
        const char* element;
        const char* text;
        size_t offset;
        uint8_t code;
    } cases[] = {
        {"Format", "Type2", 288, 1},         {"Format", "JPEG", 288, 2},        {"Format", "TIF", 288, 3},
        {"Format", "AVI", 288, 4},           {"Format", "BMP", 288, 0},         {"RecordMode", "Stop", 13, 1},
        {"RecordMode", "Trigger", 13, 2},    {"RecordMode", "Trigger2", 13, 3}, {"RecordMode", "Loop", 13, 3},
        {"SensorType", "Color", 8, 1},       {"SensorType", "Mono", 8, 2},      {"WhiteBalance", "Daylight", 14, 0},
        {"WhiteBalance", "Tungsten", 14, 1}, {"WhiteBalance", "HMI", 14, 2},    {"WhiteBalance", "Unity", 14, 4},
        {"WhiteBalance", "Cloudy", 14, 3},
    };
    for (const auto& c : cases) {
        const std::string element = c.element;
        const XmlFile file(Export("<" + element + ">" + c.text + "</" + element + ">\n"));
        BORDER_DATA border;
        ASSERT_EQ(ReadBorderDataFromXml(file.Path(), 0, &border, sizeof border), 0);
        // Comparing by offset lets one check serve all the elements, as each code is a single
        // byte.
        EXPECT_EQ(XmlRecordBytes(border)[c.offset], c.code) << c.element << " " << c.text;
    }
}

TEST(BorderXml, WritesOnlyWithinTheCallersSize) {
    const XmlFile file(
        Export("<SessionID>4</SessionID>\n<FrameNumber>9</FrameNumber>\n<Exposure>5</Exposure>\n"
               "<FrameRate>60</FrameRate>\n"));
    // The sizes sit at field edges: 10 just holds the session byte at 9, 31 cuts the frame number
    // in bytes 30 and 31, 32 just holds it, and 121 cuts the exposure that starts at 119.
    const struct { int size; } cases[] = {{0}, {10}, {31}, {32}, {121}, {1024}, {-3}};
    for (const auto& c : cases) {
        std::vector<uint8_t> buffer(1024 + 16, 0xAA);
        auto* border = reinterpret_cast<BORDER_DATA*>(buffer.data());
        ASSERT_EQ(ReadBorderDataFromXml(file.Path(), 0, border, c.size), 0);
        const std::vector<uint8_t> defaults = XmlRecordBytes(XmlDefault());
        // A negative size counts as 0, so the whole buffer must keep its fill.
        const size_t limit = c.size < 0 ? 0 : static_cast<size_t>(c.size);
        for (size_t i = limit; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << "size " << c.size << " byte " << i;
        if (limit > 9) {
            EXPECT_EQ(buffer[9], 4) << "size " << c.size;
        }
        if (limit >= 32) {
            EXPECT_EQ(buffer[30], 9) << "size " << c.size;
        }
        if (limit == 31) {
            // The defaults are copied up to the size, but a field from the file is written only if
            // it fits whole. A 9 here would mean half a frame number.
            EXPECT_EQ(buffer[30], defaults[30]) << "a field crossing the size is not written";
        }
    }
}

// The text runs from the first tag's end to the closing tag, so a lone < inside it is kept, as in
// x<y. Without a closing tag it runs to the end of the line. The size includes the terminating
// zero, so 4 leaves three characters.
TEST(BorderXml, TextBetweenTheTags) {
    const struct {
        const char* line;
        int size;
        const char* text;
    } cases[] = {
        {"<Exposure>123</Exposure>", 16, "123"},
        {"  <A>x<y</A>", 16, "x<y"},
        {"<A>open", 16, "open"},
        {"no tags", 16, ""},
        {"<A></A>", 16, ""},
        {"<A>123456</A>", 4, "123"},
        {"<A>123456</A>", 1, ""},
    };
    for (const auto& c : cases) {
        char text[20];
        std::memset(text, '#', sizeof text);
        ExtractDataFromXMLString(c.line, text, c.size);
        EXPECT_STREQ(text, c.text) << c.line;
        for (size_t i = static_cast<size_t>(c.size); i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << c.line;
    }
    char untouched[4] = {'#', '#', '#', '#'};
    // With size 0 there is no room even for the terminating zero, so the buffer stays untouched.
    ExtractDataFromXMLString("<A>1</A>", untouched, 0);
    EXPECT_EQ(untouched[0], '#');
}

}  // namespace
