// rawfile.xml and rawlut.xml: the lines the writers put down, and what the
// readers take from files written by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/recording/raw_description.h"
#include "tests/support/temp_dir.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

// Builds one whole record, used both as the text the writer must match byte for byte and as input
// for the readers. The numbers argument goes in verbatim, so it has to bring its own indentation
// and line ends. Joining two results gives a file with two records.
std::string Description(const char* image, const char* calibration, const char* numbers) {
    return std::string("<RawFile>\n") + "  <Signature>ORV Parlan Viewer Raw Ini File V 2.00</Signature>\n" +
           "  <ImgFileName>" + image + "</ImgFileName>\n" + "  <CalFileName>" + calibration + "</CalFileName>\n" +
           numbers + "</RawFile>\n";
}

TEST(RawFileXml, WrittenLineByLine) {
    struct Case {
        uint32_t frameCount, framesPerSegment, preTrigger;
        const char* image;
        const char* lastNumbers;
    };
    // The image name depends on how the frame count compares with the segment size: 512 of 1000
    // needs several segments, so the name gets ".00", while 1000 and 1001 fit in one and give
    // plain "rec1.raw". A pre-trigger of 0xFFFFFFFF is written as the signed number -1.
    const Case cases[] = {
        {1000, 1000, 0, "rec1.raw",
         "  <FrameCount>1000</FrameCount>\n  <FramesPerSegment>1000</FramesPerSegment>\n"
         "  <PixelDepth>12</PixelDepth>\n  <PreTrigger>0</PreTrigger>\n"},
        {1000, 512, 100, "rec1.00.raw",
         "  <FrameCount>1000</FrameCount>\n  <FramesPerSegment>512</FramesPerSegment>\n"
         "  <PixelDepth>12</PixelDepth>\n  <PreTrigger>100</PreTrigger>\n"},
        {1000, 1001, 0xFFFFFFFF, "rec1.raw",
         "  <FrameCount>1000</FrameCount>\n  <FramesPerSegment>1001</FramesPerSegment>\n"
         "  <PixelDepth>12</PixelDepth>\n  <PreTrigger>-1</PreTrigger>\n"},
    };
    // A new folder for each case, so a description left by the previous case cannot satisfy the
    // comparison.
    for (const Case& c : cases) {
        TempDir dir;
        // The calibration name stays "rec1.cal" even when the image name carries a segment number.
        InitRawXMLFile(dir.Path("rec1").c_str(), 4096, 1572864, c.frameCount, c.framesPerSegment, 12, c.preTrigger);
        EXPECT_EQ(ReadFile(dir.Path("rawfile.xml")),
                  Description(c.image, "rec1.cal",
                              (std::string("  <HeaderOffset>4096</HeaderOffset>\n  <FrameSize>1572864</FrameSize>\n") +
                               c.lastNumbers)
                                  .c_str()))
            << c.framesPerSegment;
    }
}

// The description goes into the folder of the base name: the part up to its
// last separator, whichever kind that is.
TEST(RawFileXml, FolderIsUpToTheLastSeparator) {
    TempDir dir;
    // The backslash comes after the last slash, so the folder part ends in "x\". On a system where
    // a backslash is an ordinary character, the result is one file named "x\rawfile.xml" inside
    // the temporary folder, and no folder "x" has to exist.
    InitRawXMLFile((dir.Path("x") + "\\rec2").c_str(), 4096, 8192, 10, 10, 8, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("x\\rawfile.xml"))) << "split at a backslash";
    EXPECT_NE(ReadFile(dir.Path("x\\rawfile.xml")).find("<ImgFileName>rec2.raw</ImgFileName>"), std::string::npos);

    // A backslash before the last slash belongs to a folder name on this
    // system: the description lands beside the recording's own files.
    std::filesystem::create_directory(dir.Path("a\\b"));
    InitRawXMLFile((dir.Path("a\\b") + "/rec3").c_str(), 4096, 8192, 10, 10, 8, 0);
    EXPECT_NE(ReadFile(dir.Path("a\\b/rawfile.xml")).find("<ImgFileName>rec3.raw</ImgFileName>"), std::string::npos);
    // This is where the file would land if a backslash were preferred over a later slash.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a\\rawfile.xml")));
}

TEST(RawFileXml, NothingWithoutAFolderOrWhenANameDoesNotFit) {
    // The working directory may already hold a rawfile.xml, so the check is that its presence does
    // not change, not that it is absent.
    const bool before = std::filesystem::exists("rawfile.xml");
    InitRawXMLFile("rec4", 4096, 8192, 10, 10, 8, 0);
    EXPECT_EQ(std::filesystem::exists("rawfile.xml"), before) << "no separator, no description";

    // The image and calibration names are kept in 128 bytes with their terminator.
    struct Case {
        // Length of the base name alone. The temporary folder's path comes on top of it and does
        // not count towards the 128 bytes.
        size_t baseChars;
        uint32_t framesPerSegment;  // of 10 frames
        bool written;
    };
    // Both limits are tested on either side. With 5 of 10 frames per segment the suffix ".00.raw"
    // adds 7 characters: 120 + 7 + terminator is 128 and fits, 121 gives 129. With a single
    // segment ".raw" adds 4: 123 + 4 + terminator is 128, 124 gives 129. A name that does not fit
    // means no description at all, not a shortened one.
    for (const Case& c : {Case{120, 5, true}, Case{121, 5, false}, Case{123, 10, true}, Case{124, 10, false}}) {
        TempDir dir;
        InitRawXMLFile(dir.Path(std::string(c.baseChars, 'n')).c_str(), 4096, 8192, 10, c.framesPerSegment, 8, 0);
        EXPECT_EQ(std::filesystem::exists(dir.Path("rawfile.xml")), c.written) << c.baseChars;
    }
    TempDir dir;
    const std::string longPath = dir.Path(std::string(4100, 'p'));
    InitRawXMLFile(longPath.c_str(), 4096, 8192, 10, 10, 8, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("rawfile.xml"))) << "a path over 4095 characters is not cut";
}

TEST(ExtractXmlString, ValueBetweenTheFirstCloseAndTheLastOpen) {
    struct Case {
        const char* line;
        int size;
        const char* value;
    };
    // The value runs from after the first '>' to before the last '<'. In "<a>b<c>d</c>" that
    // leaves the inner "<c>" in the value. Without a closing tag the last '<' lies before the
    // first '>', so the rest of the line is taken, line end included. The size counts the
    // terminator: 4 leaves room for "abc".
    const Case cases[] = {
        {"  <FrameSize>4096</FrameSize>\n", 512, "4096"},
        {"  <ImgFileName>rec1.raw\n", 512, "rec1.raw\n"},  // no closing tag: the rest of the line
        {"no element", 512, ""},
        {"<a>b<c>d</c>", 512, "b<c>d"},
        {"<a>abcdef</a>", 4, "abc"},  // cut to the buffer
    };
    for (const Case& c : cases) {
        char text[512];
        // Filled with a visible character so that the empty result for "no element" has to be
        // written by the function and cannot come from a buffer that was already zero.
        memset(text, '#', sizeof text);
        ExtractXMLString(c.line, text, c.size);
        EXPECT_STREQ(text, c.value) << c.line;
    }
}

// Buffers for the names reader. One size is passed for all three, and its default equals the
// length of each array; a test passes a smaller one to reach the limit.
struct Names {
    char image[4096], second[4096], calibration[4096];
    int Read(const std::string& path, int size = 4096) {
        // Wipes the results of an earlier Read. Overwriting the whole object is valid only while
        // it holds nothing but plain arrays; a std::string member would be destroyed by it.
        memset(this, '#', sizeof *this);
        return ReadRawXMLFile(path.c_str(), image, second, calibration, size);
    }
};

TEST(RawFileXml, NamesReaderTakesBothRecords) {
    TempDir dir;
    const std::string path = dir.Path("rawfile.xml");
    const std::string numbers = "  <FrameSize>4096</FrameSize>\n";
    WriteFile(path, Description("first.raw", "first.cal", numbers.c_str()) +
                        Description("second.00.raw", "second.cal", numbers.c_str()));
    Names names;
    EXPECT_EQ(names.Read(path), 1);
    EXPECT_STREQ(names.image, "first.raw");
    EXPECT_STREQ(names.second, "second.00.raw");
    EXPECT_STREQ(names.calibration, "first.cal") << "the calibration file is the first record's";

    // Writing into the same folder replaces the two-record file instead of adding to it, which is
    // why the second name below comes back empty.
    InitRawXMLFile(dir.Path("rec5").c_str(), 4096, 8192, 10, 10, 8, 0);
    EXPECT_EQ(names.Read(path), 1);
    EXPECT_STREQ(names.image, "rec5.raw");
    EXPECT_STREQ(names.second, "") << "one record: no second image";
    EXPECT_STREQ(names.calibration, "rec5.cal");
}

TEST(RawFileXml, NamesReaderNeedsTheTagAndTheSignature) {
    struct Case {
        const char* text;
        int result;
    };
    // The signature is compared without regard to case, but its version must match: 2.01 is
    // refused. The opening tag has to be on the very first line, so a leading blank line fails
    // too. An image name is not required for success, as the second case shows.
    const Case cases[] = {
        {"<RawFile>\n  <Signature>orv parlan viewer raw ini file v 2.00</Signature>\n"
         "  <ImgFileName>a.raw</ImgFileName>\n</RawFile>\n",
         1},
        {"<RawFile>\n  <Signature>ORV PARLAN VIEWER RAW INI FILE V 2.00</Signature>\n</RawFile>\n", 1},
        {"<RawFile>\n  <Signature>ORV Parlan Viewer Raw Ini File V 2.01</Signature>\n"
         "  <ImgFileName>a.raw</ImgFileName>\n</RawFile>\n",
         0},
        {"<RawFile>\n  <ImgFileName>a.raw</ImgFileName>\n</RawFile>\n", 0},
        {"\n<RawFile>\n  <Signature>ORV Parlan Viewer Raw Ini File V 2.00</Signature>\n</RawFile>\n", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.Path("rawfile.xml"), c.text);
        Names names;
        EXPECT_EQ(names.Read(dir.Path("rawfile.xml")), c.result) << c.text;
    }
    Names names;
    EXPECT_EQ(names.Read("/nonexistent/rawfile.xml"), 0);
}

// A name longer than the caller's buffer is not cut into another name.
TEST(RawFileXml, NamesReaderRefusesANameItCannotHold) {
    TempDir dir;
    WriteFile(dir.Path("rawfile.xml"), Description("0123456789.raw", "c.cal", ""));
    Names names;
    // The name has 14 characters, so 15 bytes hold it with its terminator and 14 do not. Unlike
    // ExtractXMLString, which cuts, the reader fails as a whole.
    EXPECT_EQ(names.Read(dir.Path("rawfile.xml"), 15), 1);
    EXPECT_STREQ(names.image, "0123456789.raw");
    EXPECT_EQ(names.Read(dir.Path("rawfile.xml"), 14), 0);
}

struct Numbers {
    // 7 is neither of the reader's presets, 0 and 0xFFFFFFFF, so a field the reader leaves alone
    // shows up in the checks.
    uint32_t headerOffset = 7, frameSize = 7, frameCount = 7, framesPerSegment = 7, pixelDepth = 7, preTrigger = 7;
    int Read(const std::string& path, int record) {
        return ReadRawXMLFile(path.c_str(), headerOffset, frameSize, frameCount, framesPerSegment, pixelDepth,
                              preTrigger, record);
    }
};

TEST(RawFileXml, NumbersReaderReadsTheRecordAskedFor) {
    TempDir dir;
    const std::string path = dir.Path("rawfile.xml");
    // The second record leaves out some elements that the first one has. Reading record 1 must
    // give the presets for them, not values carried over from record 0, such as its header offset
    // of 4096.
    WriteFile(path, Description("a.raw", "a.cal",
                                "  <HeaderOffset>4096</HeaderOffset>\n  <FrameSize>1310720</FrameSize>\n"
                                "  <FrameCount>300</FrameCount>\n  <FramesPerSegment>204</FramesPerSegment>\n"
                                "  <PixelDepth>10</PixelDepth>\n  <PreTrigger>-1</PreTrigger>\n") +
                        Description("b.raw", "b.cal",
                                    "  <FrameSize>4096</FrameSize>\n  <FrameCount>oops</FrameCount>\n"
                                    "  <PixelDepth>12</PixelDepth>\n"));
    Numbers first;
    EXPECT_EQ(first.Read(path, 0), 1);
    EXPECT_EQ(first.headerOffset, 4096u);
    EXPECT_EQ(first.frameSize, 1310720u);
    EXPECT_EQ(first.frameCount, 300u);
    EXPECT_EQ(first.framesPerSegment, 204u);
    EXPECT_EQ(first.pixelDepth, 10u);
    // The text -1 comes back as the unsigned value with all bits set, the same value a missing
    // line gives.
    EXPECT_EQ(first.preTrigger, 0xFFFFFFFFu);

    Numbers second;
    EXPECT_EQ(second.Read(path, 1), 1);
    EXPECT_EQ(second.headerOffset, 0u) << "missing elements keep their preset";
    EXPECT_EQ(second.frameSize, 4096u);
    EXPECT_EQ(second.frameCount, 0u) << "a value that does not parse is 0";
    EXPECT_EQ(second.framesPerSegment, 0u);
    EXPECT_EQ(second.pixelDepth, 12u);
    EXPECT_EQ(second.preTrigger, 0xFFFFFFFFu) << "no pre-trigger line";

    // Even when the file cannot be opened the outputs are set to their presets, so callers do not
    // see the earlier 7.
    Numbers missing;
    EXPECT_EQ(missing.Read(dir.Path("none.xml"), 0), 0);
    EXPECT_EQ(missing.frameSize, 0u);
    EXPECT_EQ(missing.preTrigger, 0xFFFFFFFFu);
    // A file that opens with the other description's tag is refused.
    WriteFile(path, "<RawLookupTable>\n");
    EXPECT_EQ(missing.Read(path, 0), 0);
}

// What the writers write, the readers read back.
TEST(DescriptionFiles, RoundTrips) {
    TempDir dir;
    InitRawXMLFile(dir.Path("take7").c_str(), 4096, 1310720, 300, 204, 10, 0xFFFFFFFF);
    Numbers numbers;
    EXPECT_EQ(numbers.Read(dir.Path("rawfile.xml"), 0), 1);
    EXPECT_EQ(numbers.headerOffset, 4096u);
    EXPECT_EQ(numbers.frameSize, 1310720u);
    EXPECT_EQ(numbers.frameCount, 300u);
    EXPECT_EQ(numbers.framesPerSegment, 204u);
    EXPECT_EQ(numbers.pixelDepth, 10u);
    EXPECT_EQ(numbers.preTrigger, 0xFFFFFFFFu);
    Names names;
    EXPECT_EQ(names.Read(dir.Path("rawfile.xml")), 1);
    EXPECT_STREQ(names.image, "take7.00.raw");
    EXPECT_STREQ(names.calibration, "take7.cal");

    std::vector<uint16_t> table(4096);
    // Runs from 65535 down to 15 without wrapping. All entries differ, so a shifted or swapped one
    // is noticed, and none equals the 1 that the read buffer starts with.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(65535 - 16 * i);
    InitRawLUTXMLFile(dir.Path("take7").c_str(), table.data(), 4096);
    std::vector<uint16_t> read(4096, 1);
    EXPECT_EQ(ReadRawLUTXMLFile(dir.Path("rawlut.xml").c_str(), read.data(), 4096), 1);
    EXPECT_EQ(read, table);
}

TEST(RawLutXml, WrittenLineByLine) {
    TempDir dir;
    const uint16_t table[3] = {0, 1000, 65535};
    // Only the folder of the given path matters; "anything.txt" does not appear in the output.
    InitRawLUTXMLFile(dir.Path("anything.txt").c_str(), table, 3);
    EXPECT_EQ(ReadFile(dir.Path("rawlut.xml")),
              "<RawLookupTable>\n  <LUTSize>3</LUTSize>\n  <LUTItem>0</LUTItem>\n  <LUTItem>1000</LUTItem>\n"
              "  <LUTItem>65535</LUTItem>\n</RawLookupTable>\n");
    // An empty table still gives a complete file with its size line, and it replaces the previous
    // one.
    InitRawLUTXMLFile(dir.Path("x").c_str(), table, 0);
    EXPECT_EQ(ReadFile(dir.Path("rawlut.xml")), "<RawLookupTable>\n  <LUTSize>0</LUTSize>\n</RawLookupTable>\n");
}

TEST(RawLutXml, ReaderHonoursTheSizeLineAndTheCount) {
    struct Case {
        const char* name;
        int sizeLine;  // -1: none
        int items;
        int count;
        // Entries expected from the file: the smallest of the size line, if there is one, the
        // items and the count. The first case gives min(256, 300, 4096) = 256.
        int stored;
    };
    const Case cases[] = {
        {"size line below the count", 256, 300, 4096, 256},
        {"no size line", -1, 300, 4096, 300},
        {"count below the items", -1, 300, 100, 100},
        {"size line above the count", 4096, 300, 200, 200},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string text = "<RawLookupTable>\n";
        if (c.sizeLine >= 0) text += "  <LUTSize>" + std::to_string(c.sizeLine) + "</LUTSize>\n";
        // Values start at 1, so a stored entry cannot be mistaken for one the reader has zeroed.
        for (int i = 0; i < c.items; ++i) text += "  <LUTItem>" + std::to_string(i + 1) + "</LUTItem>\n";
        text += "</RawLookupTable>\n";
        WriteFile(dir.Path("rawlut.xml"), text);
        // One entry more than the largest count, so that table[c.count] exists in every case and
        // can act as a guard.
        std::vector<uint16_t> table(4097, 0xAAAA);
        EXPECT_EQ(ReadRawLUTXMLFile(dir.Path("rawlut.xml").c_str(), table.data(), c.count), 1) << c.name;
        // Entries between the stored ones and the count must be set to 0, not left at 0xAAAA.
        // ASSERT ends the test at the first mismatch instead of reporting thousands.
        for (int i = 0; i < c.count; ++i) ASSERT_EQ(table[i], i < c.stored ? i + 1 : 0) << c.name << ", entry " << i;
        EXPECT_EQ(table[c.count], 0xAAAA) << c.name << ": nothing past the count";
    }
}

TEST(RawLutXml, ItemsAreCutTo16Bits) {
    TempDir dir;
    WriteFile(dir.Path("rawlut.xml"),
              "<RawLookupTable>\n  <LUTItem>70000</LUTItem>\n  <LUTItem>-1</LUTItem>\n"
              "</RawLookupTable>\n  <LUTItem>5</LUTItem>\n");
    // Starts at 9, so the 0 expected in entry 2 must come from the reader. 70000 keeps its low 16
    // bits, 4464, and -1 becomes 65535.
    uint16_t table[4] = {9, 9, 9, 9};
    EXPECT_EQ(ReadRawLUTXMLFile(dir.Path("rawlut.xml").c_str(), table, 4), 1);
    EXPECT_EQ(table[0], 70000 % 65536);
    EXPECT_EQ(table[1], 65535);
    EXPECT_EQ(table[2], 0) << "the reading ends at the closing tag";

    WriteFile(dir.Path("rawlut.xml"), "<RawFile>\n  <LUTItem>5</LUTItem>\n");
    EXPECT_EQ(ReadRawLUTXMLFile(dir.Path("rawlut.xml").c_str(), table, 4), 0);
    EXPECT_EQ(ReadRawLUTXMLFile(dir.Path("none.xml").c_str(), table, 4), 0);
}

}  // namespace
