// Playing a recording: opening it, reading its frames byte for byte (one file,
// segments, length-prefixed records), what the stored header answers, the
// playback settings written back at close, and crafted recordings.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/recordings/player_fixture.h"

namespace qvtest {
namespace {

// Offsets in the stored camera file (the settings record, then the sensor constants).
constexpr size_t kRoiWidth = 24, kRoiHeight = 28;
// All of these are byte offsets inside the stored camera file, not inside the image file. Add
// kHeaderCameraFile to reach the byte on disk: kKnee1 is 1364, and 532 + 1364 = 1896.
constexpr size_t kFramesWord = 452, kPreTrigWord = 456, kFirstFrameIdx = 536, kCmpRatioWord = 572;
constexpr size_t kGaussFlt = 812, kSharpen = 716, kBrightness = 556, kDynamicNr = 720, kWb22 = 440, kLut = 836;
// The knee words sit next to each other, four bytes apart. Each packs two points of the curve, one
// byte per coordinate, in percent.
constexpr size_t kKnee0 = 1360, kKnee1 = 1364, kKnee2 = 1368, kLutLargest = 1372;
// The header's camera file starts at byte 532.
constexpr size_t kHeaderCameraFile = 532;

// Reads a little-endian 32-bit word. The top byte is widened to uint32_t before the shift, because
// a byte of 0x80 or more shifted by 24 as an int would land in the sign bit. There is no range
// check, so at + 3 must lie inside the vector.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Takes the file as text and copies it into unsigned bytes, so values of 0x80 and above compare
// and shift as positive numbers. The write-back tests use it for snapshots of a whole image file.
std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

// Describes a recording with frames of one size. With perSegment left at 0 the frames stay in a
// single file, and what is not set here keeps the defaults of RecordingSpec.
RecordingSpec Fixed(uint32_t frameSize, uint32_t frames, uint32_t perSegment = 0) {
    RecordingSpec spec;
    spec.frameSize = frameSize;
    spec.frameCount = frames;
    spec.framesPerSegment = perSegment;
    return spec;
}

// Describes a length-prefixed recording, one record per entry of lengths. The list must not be
// empty, since its first entry becomes the nominal frame size; the other records may differ from
// it.
RecordingSpec Prefixed(std::vector<uint32_t> lengths, uint32_t perSegment = 0) {
    RecordingSpec spec;
    spec.model = 18;  // an old P-family camera
    spec.newGen = 0;
    spec.lengthPrefixed = true;
    // lengths is moved from here, so the lines below must read spec.dataLengths instead.
    spec.dataLengths = std::move(lengths);
    spec.frameSize = spec.dataLengths[0];
    spec.frameCount = static_cast<uint32_t>(spec.dataLengths.size());
    spec.framesPerSegment = perSegment;
    return spec;
}

using RawPlayer = RawPlayerTest;

// Frame addresses count from the first frame's data and leave the header out: frame 3 is asked for
// at 3 * 8192 = 24576.
TEST_F(RawPlayer, FramesOfOneFileAreReadByteForByte) {
    const RecordingSpec spec = Fixed(8192, 4);
    Write("one", spec);
    auto port = Open("one");
    ASSERT_TRUE(port);
    // The order jumps ahead and then back, so a read that relied on the file position left by the
    // previous one would return the wrong frame.
    for (uint32_t frame : {0u, 3u, 1u}) {
        const Read read = ReadFrame(*port, uint64_t{frame} * 8192, 0, 8192, 1234);
        EXPECT_EQ(read.result, 0);
        EXPECT_EQ(read.count, 8192u) << "the count word receives the bytes read";
        EXPECT_EQ(read.bytes, ExpectedFrame(spec, frame)) << "frame " << frame;
    }
    EXPECT_EQ(port->ErrorCode(), 0u);
    EXPECT_FALSE(port->Recording().m_bSegmented) << "frames per segment not below the count";
    port->Close();
}

// 100 frames per segment: frame 300 is the first of segment 3 ("rec.03.raw"),
// read at its address less 300 frames; later segments have no header.
TEST_F(RawPlayer, SegmentedFramesAcrossEverySegmentBoundary) {
    // 400 frames at 100 per segment give four files. The last frame, 399, is frame 99 of segment 3
    // and lies at byte 99 * 64 = 6336 of that file.
    const uint32_t size = 64;
    const RecordingSpec spec = Fixed(size, 400, 100);
    Write("seg", spec);
    ASSERT_TRUE(std::filesystem::exists(Folder("seg/rec.03.raw")));
    EXPECT_EQ(std::filesystem::file_size(Folder("seg/rec.01.raw")), 100u * size) << "no header after the first";
    auto port = Open("seg");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->Recording().m_bSegmented);
    // The pairs 99/100 and 199/200 sit on either side of a boundary. After 399 the list returns to
    // 98, where the header of the first file has to be counted in again, and then leaves that file
    // once more for 301.
    for (uint32_t frame : {0u, 99u, 100u, 199u, 200u, 300u, 399u, 98u, 301u}) {
        const Read read = ReadFrame(*port, uint64_t{frame} * size, 0, size);
        EXPECT_EQ(read.result, 0) << frame;
        EXPECT_EQ(read.bytes, ExpectedFrame(spec, frame)) << "frame " << frame;
    }
    port->Close();
}

// Old P-family recordings: each record is a u32 length and the frame's data;
// frames are addressed by their index.
TEST_F(RawPlayer, LengthPrefixedFramesByIndex) {
    // The lengths differ on purpose, so a record can't be found by multiplying. With its four-byte
    // prefix each record takes 4096, 8192, 4096 and 12288 bytes, so the record of index 3 starts
    // 16384 bytes after the first one.
    const RecordingSpec spec = Prefixed({4092, 8188, 4092, 12284});
    Write("p", spec);
    auto port = Open("p");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->Recording().m_bPrefixed);
    // Index 2 comes after index 3, so the lookup also has to work backwards.
    for (uint32_t index : {0u, 1u, 3u, 2u}) {
        const uint32_t length = DataLength(spec, index);
        // The address 0x12345 belongs to no frame. The read must succeed all the same, because
        // only the index places a length-prefixed frame.
        const Read read = ReadFrame(*port, 0x12345, index, length);
        EXPECT_EQ(read.result, 0) << index;
        EXPECT_EQ(read.bytes, ExpectedFrame(spec, index)) << "frame " << index;
    }
    port->Close();
}

// Combines both layouts: the index first selects the segment file, and then the records in that
// file are walked to the one wanted.
TEST_F(RawPlayer, LengthPrefixedSegments) {
    // Five records at two per file give files of 2, 2 and 1 records, so rec.02.raw holds index 4
    // alone.
    const RecordingSpec spec = Prefixed({4092, 8188, 4092, 4092, 8188}, 2);
    Write("ps", spec);
    ASSERT_TRUE(std::filesystem::exists(Folder("ps/rec.02.raw")));
    auto port = Open("ps");
    ASSERT_TRUE(port);
    // Each step of this order lands in a different file from the one before: segments 2, 0, 1, 0,
    // 1.
    for (uint32_t index : {4u, 0u, 3u, 1u, 2u}) {
        const Read read = ReadFrame(*port, 0, index, DataLength(spec, index));
        EXPECT_EQ(read.result, 0) << index;
        EXPECT_EQ(read.bytes, ExpectedFrame(spec, index)) << "frame " << index;
    }
    port->Close();
}

// A frame the recording does not hold is refused, not read from whatever the
// file holds there or from the start of the file.
TEST_F(RawPlayer, FramesOutsideTheRecordingAreRefused) {
    RecordingSpec fixed = Fixed(64, 3);
    fixed.descriptionText = DescriptionText(Fixed(64, 2));  // the file holds one frame more than described
    Write("fixed", fixed);
    Write("prefixed", Prefixed({4092, 4092, 4092}));
    auto port = Open("fixed");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 64, 0, 64).result, 0);
    // Address 128 is frame 2. Its 64 bytes exist in the file, so a short read can't be what
    // refuses it; the limit has to come from the two frames described.
    const Read beyond = ReadFrame(*port, 2 * 64, 0, 64, 100);
    EXPECT_EQ(beyond.result, PO_ERR_VC_READ);
    EXPECT_EQ(beyond.count, 0u);
    EXPECT_EQ(port->ErrorCode(), static_cast<uint32_t>(PO_ERR_VC_READ));
    // A failed read must not leave the port in a state that makes later valid reads fail.
    EXPECT_EQ(ReadFrame(*port, 0, 0, 64).result, 0) << "the next read starts afresh";
    port->Close();

    port = Open("prefixed");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 0, 2, 4092).result, 0);
    EXPECT_EQ(ReadFrame(*port, 0, 3, 4092).result, PO_ERR_VC_READ);
    // The largest index checks the bound for overflow: adding 1 to it in 32 bits gives 0, which
    // would pass as a small number.
    EXPECT_EQ(ReadFrame(*port, 0, 0xFFFFFFFF, 4092).result, PO_ERR_VC_READ);
    port->Close();
}

// A segment that can't be opened costs only its own frames, and a read that gets part of its bytes
// counts as a failure, not as a shorter success.
TEST_F(RawPlayer, ShortReadsAndMissingSegmentsFail) {
    Write("seg", Fixed(64, 30, 10));
    // The file goes before the recording is opened, so Open has to succeed without looking for all
    // the segments.
    std::filesystem::remove(Folder("seg/rec.01.raw"));
    auto port = Open("seg");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 10 * 64, 0, 64).result, PO_ERR_VC_READ) << "segment 1 is missing";
    EXPECT_EQ(ReadFrame(*port, 20 * 64, 0, 64).result, 0) << "segment 2 opens again";
    // Frame 29 is the last of segment 2. It starts at byte 9 * 64 = 576 of a 640-byte file, so 64
    // of the 128 bytes asked for are there.
    EXPECT_EQ(ReadFrame(*port, 29 * 64, 0, 128).result, PO_ERR_VC_READ) << "fewer bytes than asked";
    port->Close();
}

// The second record of a description: its image file and numbers, and the
// model, sub-model and serial of that file's header; the calibration file
// stays the first record's.
TEST_F(RawPlayer, SecondRecordOpensItsOwnImageFile) {
    // The two records differ in frame size, frame count, model and serial number, so a value taken
    // from the wrong one shows up in the checks below.
    RecordingSpec first = Fixed(64, 2);
    first.serial = 100;
    RecordingSpec second = Fixed(128, 3);
    second.baseName = "other";
    second.model = 31;
    second.subModel = 2;
    second.serial = 200;
    // make_shared copies second, so its fields must be complete by now. The local copy stays
    // usable for ExpectedFrame.
    first.secondRecord = std::make_shared<RecordingSpec>(second);
    first.calibrationBytes = 16;
    Write("pair", first);

    // The flag true selects the second record of the description.
    auto port = Open("pair", true);
    ASSERT_TRUE(port);
    EXPECT_STREQ(port->Recording().m_szImgFile, "other.raw");
    EXPECT_STREQ(port->Recording().m_szCalFile, "rec.cal");
    EXPECT_EQ(port->Recording().m_nFrameSize, 128u);
    EXPECT_EQ(port->Stored().m_RawItem.nModelCode, 31u);
    EXPECT_EQ(port->Stored().m_RawItem.nSubModel, 2u);
    EXPECT_EQ(port->Stored().m_RawItem.nSerialNo, 200u);
    // Frame 2 starts at byte 256. The first record describes only 2 * 64 = 128 bytes, so limits
    // kept from it would refuse this read.
    EXPECT_EQ(ReadFrame(*port, 2 * 128, 0, 128).bytes, ExpectedFrame(second, 2));
    port->Close();

    port = Open("pair");
    ASSERT_TRUE(port);
    EXPECT_STREQ(port->Recording().m_szImgFile, "rec.raw") << "without the open flag: the first record";
    port->Close();
}

// Plants values at known offsets of the camera file and asks for them by parameter number. Where
// the description has its own number, as for the frame count and the pre-trigger, that one wins
// over the stored word.
TEST_F(RawPlayer, StoredSettingsAnswerAsCameraParameters) {
    RecordingSpec spec = Fixed(64, 5);
    spec.preTrigger = 2;
    // Each pair is a byte offset in the camera file and the 32-bit word to store there.
    spec.cameraWords = {
        {392, 11},           {820, 12},         {32, 13},          {44, 14},       {504, 3},       {24, 640},
        {28, 480},           {kFramesWord, 99}, {448, 0x00160017}, {832, 0x10001}, {828, 0x20005}, {1356, 21},
        {1328, 22},          {kKnee0, 23},      {kKnee2, 24},      {1380, 25},     {888, 26},      {872, 27},
        {kFirstFrameIdx, 28}};
    spec.cameraWords.push_back({kCmpRatioWord, 29});
    Write("params", spec);
    auto port = Open("params");
    ASSERT_TRUE(port);
    struct Case {
        int id;
        uint32_t value;
    };
    // Most planted values are distinct, so a parameter wired to the wrong offset gives a wrong
    // number. Parameter 111 is put together from two words: its low half 5 is the low half of
    // 0x20005 at 828, whose upper half 2 must not appear. Parameter 502 expects 0 because kKnee1
    // is not planted.
    const Case cases[] = {
        {0, 11},          {1, 12},           {2, 13},   {3, 14},   {16, 0},  // an HDMI mode of 2 or more reads as 0
        {41, 3},                                                             // ... but not as parameter 41
        {21, 640},        {22, 480},         {28, 5},  // the description's frame count replaces the stored one
        {29, 2},                                       // and its pre-trigger
        {56, 0x00160017}, {111, 0x00010005}, {106, 21}, {500, 22}, {501, 23}, {502, 0}, {503, 24}, {504, 25},
        {102, 26},        {93, 27},          {42, 28},  {26, 0},   {55, 0},   {84, 1},  {85, 1},
    };
    for (const Case& c : cases) {
        // Starting from -1 makes the rows that expect 0 meaningful: a call that returned true
        // without storing anything would leave -1.
        int value = -1;
        EXPECT_TRUE(port->GetParameter(c.id, value)) << c.id;
        EXPECT_EQ(static_cast<uint32_t>(value), c.value) << "camera parameter " << c.id;
    }
    int ratio = -1;
    EXPECT_TRUE(port->GetParameter(48, ratio));
    EXPECT_EQ(ratio, 29) << "the compression ratio the frames were stored at";
    int value = 0;
    // These numbers are refused with false, so a caller can tell an unanswered parameter from one
    // whose value is 0.
    for (int id : {24, 47, 78, 114, 505}) EXPECT_FALSE(port->GetParameter(id, value)) << id;

    uint32_t frames = 0, index = 0;
    // The total is the described 5, not the 99 planted at kFramesWord.
    EXPECT_TRUE(port->GetTotRecFrames(&frames));
    EXPECT_EQ(frames, 5u);
    // Gives the word planted at kFirstFrameIdx as it stands, the same 28 that parameter 42
    // answers.
    EXPECT_TRUE(port->GetLatestFrameIndex(&index));
    EXPECT_EQ(index, 28u);
    uint32_t status = 0;
    EXPECT_TRUE(port->GetStatus2(&status));
    EXPECT_EQ(status, 0x10000u) << "always idle";
    port->Close();
}

// Covers both kinds of item: numbers, returned through one or two 32-bit words, and names, where
// the same pointer is taken as a character field.
TEST_F(RawPlayer, CameraInformationFromTheHeader) {
    RecordingSpec spec = Fixed(4096, 3);
    spec.cameraName = "Bench camera";
    // The word at 1288 has a bit above its low half, and item 202 expects only the low 16 bits:
    // 0x12345 becomes 0x2345.
    spec.cameraWords = {{1352, 31}, {1288, 0x12345}, {1116, 33}, {1376, 34}};
    spec.calibrationBytes = 8;
    Write("info", spec);
    auto port = Open("info");
    ASSERT_TRUE(port);
    struct Case {
        uint32_t item, value, value2;
    };
    const Case cases[] = {
        {1, 0x40000000, 0},  // 12288 bytes of frames: the smallest step, 1 GiB
        {22, 128, 0},        // a new-family camera
        {201, 31, 0},       {202, 0x2345, 0}, {203, 33, 0}, {204, 34, 0},
    };
    for (const Case& c : cases) {
        // No row expects 7, so an item that returned true without storing its value would be
        // noticed.
        uint32_t value = 7, value2 = 0;
        EXPECT_TRUE(port->ReadCameraInfo(c.item, &value, &value2)) << c.item;
        EXPECT_EQ(value, c.value) << "item " << c.item;
        EXPECT_EQ(value2, c.value2) << "item " << c.item;
    }
    // Name items treat the value pointer as a field of 128 characters, so the buffer must be that
    // long even for a short name.
    char text[128];
    EXPECT_TRUE(port->ReadCameraInfo(50, reinterpret_cast<uint32_t*>(text), nullptr));
    EXPECT_STREQ(text, "Bench camera");
    EXPECT_TRUE(port->ReadCameraInfo(206, reinterpret_cast<uint32_t*>(text), nullptr));
    EXPECT_STREQ(text, "rec") << "the calibration file without \".cal\"";
    uint32_t value = 0;
    EXPECT_FALSE(port->ReadCameraInfo(5, &value, nullptr));
    port->Close();

    // An older model with no stored name: item 22 changes from 128 to 256, and the name is built
    // from the serial number, padded with zeros to ten digits.
    RecordingSpec old = Fixed(64, 1);
    old.model = 2;
    old.serial = 4711;
    Write("old", old);
    port = Open("old");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->ReadCameraInfo(22, &value, nullptr));
    EXPECT_EQ(value, 256u);
    EXPECT_TRUE(port->ReadCameraInfo(50, reinterpret_cast<uint32_t*>(text), nullptr));
    EXPECT_STREQ(text, "Cam_0000004711") << "no stored name";
    port->Close();
}

// The reported memory size is a power-of-two step chosen from the amount of frame data. The data
// comes from the description, or from the file when no count is described.
TEST_F(RawPlayer, MemorySizeFromTheFramesOrTheFile) {
    struct Case {
        const char* name;
        uint32_t frameSize, frameCount, written;
        uint64_t size;
    };
    // In the first row 0x100000 * 1024 is exactly 2^30 bytes, and the answer is 2 GiB, so the data
    // has to be smaller than the step, not equal to it. In the second, 2^28 * 2^7 = 2^35 bytes no
    // longer fits 32 bits, so the product must be formed in 64.
    const Case cases[] = {
        {"frames", 0x100000, 1024, 1, uint64_t{2} << 30},     // exactly 1 GiB of frames
        {"largest", 0x10000000, 128, 1, uint64_t{64} << 30},  // 32 GiB
        {"no count", 4096, 0, 1, uint64_t{1} << 30},          // the file's frames
        {"empty", 4096, 0, 0, uint64_t{16} << 30},
    };
    for (const Case& c : cases) {
        RecordingSpec spec = Fixed(64, c.written);
        // The large sizes exist only in the description; the files hold at most one frame of 64
        // bytes.
        spec.descriptionText = DescriptionText(Fixed(c.frameSize, c.frameCount));
        Write(c.name, spec);
        // Cutting the file to 0 bytes takes the header away as well. Open must still succeed, and
        // the size falls back to 16 GiB.
        if (std::string(c.name) == "empty") std::filesystem::resize_file(Folder("empty/rec.raw"), 0);
        auto port = Open(c.name);
        ASSERT_TRUE(port) << c.name;
        uint32_t low = 0, high = 0;
        EXPECT_TRUE(port->ReadCameraInfo(1, &low, &high));
        // The size is split over two words: 2 GiB is low 0x80000000 with high 0, and 64 GiB is low
        // 0 with high 16. The high word is widened first, since shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ(uint64_t{high} << 32 | low, c.size) << c.name;
        port->Close();
    }
}

// Checks the record by byte offset instead of by member name, so a shift in the layout of
// _VENDOR_INFO is caught too.
TEST_F(RawPlayer, VendorRecordFromTheStoredCamera) {
    RecordingSpec spec = Fixed(64, 1);
    spec.serial = 5566;
    spec.colour = 1;
    spec.subModel = 3;
    spec.cameraWords = {{1112, 2},     {1036, 0x10007}, {1044, 125000000}, {1048, 9},  {1052, 1100},
                        {1060, 12345}, {1072, 50},      {1076, 51},        {1080, 30}, {1120, 77}};
    Write("vendor", spec);
    auto port = Open("vendor");
    ASSERT_TRUE(port);
    _VENDOR_INFO info;
    // The fill pattern marks what the call leaves alone; the last row of the table looks for it.
    memset(&info, 0xCD, sizeof info);
    EXPECT_TRUE(port->GetVendorInfo(&info));
    std::vector<uint8_t> bytes(sizeof info);
    memcpy(bytes.data(), &info, sizeof info);
    // The tag is compared as four characters, so the check doesn't depend on a terminating zero.
    EXPECT_EQ(std::string(info.szTag, 4), "VINF");
    struct Field {
        size_t offset;
        int width;  // bytes
        uint32_t value;
    };
    // Scaled values are integer quotients: 125000000 / 10000 = 12500, and 12345 / 100 = 123 with
    // the remainder dropped. The word 0x10007 at 1036 contributes only its low half, 7.
    const Field fields[] = {
        {0, 2, 512},      {8, 4, 5566},    {12, 1, 1},    {14, 2, 2},   {16, 2, 7},  // 1036's low half
        {20, 2, 27},      {184, 2, 12500},                                           // 125 MHz in 10 kHz units
        {186, 2, 9},      {188, 2, 1100},  {196, 2, 123},                            // 12345 ns in 100 ns units
        {198, 2, 50},     {200, 2, 51},    {202, 2, 30},  {226, 2, 77}, {408, 2, 3},
        {212, 2, 0xCDCD},  // not named: the caller's record is not cleared
    };
    for (const Field& f : fields) {
        uint32_t value = 0;
        // Puts the field together from its low byte upwards; bytes beyond the field's width stay
        // 0.
        for (int i = 0; i < f.width; ++i) value |= uint32_t{bytes[f.offset + i]} << (8 * i);
        EXPECT_EQ(value, f.value) << "vendor record byte " << f.offset;
    }
    port->Close();
}

// A request longer than the register block is cut to 256 bytes and still succeeds.
TEST_F(RawPlayer, SensorRegistersAreCopiedUpTo256Bytes) {
    Write("regs", Fixed(64, 1));
    auto port = Open("regs");
    ASSERT_TRUE(port);
    // The last 44 bytes keep the fill value 0x5A, which shows that the copy stopped at 256
    // although 300 were asked for.
    std::vector<uint8_t> block(300, 0x5A);
    EXPECT_TRUE(port->ReadWriteSensorRegs(0, block.data(), 300));
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(block[i], SensorRegisterByte(i)) << i;
    for (size_t i = 256; i < 300; ++i) ASSERT_EQ(block[i], 0x5A) << i;
    port->Close();
}

// The calibration file has no directory: planes follow one another, so each one's position depends
// on the sizes of those read before it.
TEST_F(RawPlayer, CalibrationPlanesInSequence) {
    RecordingSpec spec = Fixed(64, 1);
    spec.calibrationBytes = 100;
    Write("cal", spec);
    auto port = Open("cal");
    ASSERT_TRUE(port);
    std::vector<uint16_t> b0(5), b1(5), b2(5), g0(10), g1(10), g2(10);
    uint16_t* backgrounds[3] = {b0.data(), b1.data(), b2.data()};
    uint16_t* gains[3] = {g0.data(), g1.data(), g2.data()};
    // The sizes are in bytes. The first background takes 6, the other two take 4 each, and each
    // gain plane takes 2 * 4 = 8, so the planes start at 0, 6, 10, 14, 22 and 30.
    EXPECT_TRUE(port->ReadBkgAndPSCBuffers(backgrounds, 6, 0, gains, 4, 0, 0));
    // Compares planes as bytes, because count is a byte count while the vectors hold 16-bit
    // elements.
    const auto bytes = [](const std::vector<uint16_t>& plane, size_t count) {
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(plane.data()),
                                    reinterpret_cast<const uint8_t*>(plane.data()) + count);
    };
    const auto expected = [](size_t from, size_t count) {
        std::vector<uint8_t> out;
        for (size_t i = from; i < from + count; ++i) out.push_back(CalibrationByte(i));
        return out;
    };
    EXPECT_EQ(bytes(b0, 6), expected(0, 6));
    EXPECT_EQ(bytes(b1, 4), expected(6, 4));
    EXPECT_EQ(bytes(b2, 4), expected(10, 4));
    EXPECT_EQ(bytes(g0, 8), expected(14, 8)) << "twice the plane bytes";
    EXPECT_EQ(bytes(g1, 8), expected(22, 8));
    EXPECT_EQ(bytes(g2, 8), expected(30, 8));

    // With only the first gain pointer set, the plane is 4 bytes, not doubled. The null background
    // pointers take up no bytes of the file, so the gain plane begins at 0.
    uint16_t* single[3] = {g0.data(), nullptr, nullptr};
    uint16_t* none[3] = {nullptr, nullptr, nullptr};
    // Clears what the first call left in g0, so the next check sees only bytes from the second
    // call.
    std::fill(g0.begin(), g0.end(), 0);
    EXPECT_TRUE(port->ReadBkgAndPSCBuffers(none, 6, 0, single, 4, 0, 0));
    EXPECT_EQ(bytes(g0, 4), expected(0, 4)) << "one sensitivity plane from the start";
    port->Close();

    // A missing calibration file doesn't stop the recording from opening; only the request for its
    // planes fails.
    std::filesystem::remove(Folder("cal/rec.cal"));
    port = Open("cal");
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->ReadBkgAndPSCBuffers(backgrounds, 6, 0, gains, 4, 0, 0));
    port->Close();
}

// The playback settings an application changes are written into the header
// at close, at their place in the stored camera file; nothing else changes.
TEST_F(RawPlayer, PlaybackSettingsAreWrittenBackAtClose) {
    RecordingSpec spec = Fixed(64, 3);
    spec.cameraWords = {{kGaussFlt, 1}, {kSharpen, 2}, {kDynamicNr, 0}, {kWb22, 65536}, {kFramesWord, 3}};
    Write("play", spec);
    // The snapshot is taken before the port opens the file. The expected result is built from it,
    // so a change outside the playback words shows as a difference.
    const std::vector<uint8_t> before = FileBytes(Folder("play/rec.raw"));

    auto port = Open("play");
    ASSERT_TRUE(port);
    _QV_SETTINGS settings;
    // Starts from the stored settings, so the fields not assigned below carry no change.
    memcpy(&settings, &port->Stored().m_RawCamFile.Settings, sizeof settings);
    settings.nGaussFlt = 4;
    settings.nBrightness = 120;
    settings.nDynamicNr = 9;
    settings.nWb22 = 70000;
    settings.nFrames = 77;  // not a playback setting
    settings.nLut = 2;
    // A block of the wrong size is reported as accepted, but none of it is taken: the port must
    // still count as unchanged afterwards.
    EXPECT_TRUE(port->WriteData2(&settings, 1000)) << "other sizes are ignored";
    EXPECT_FALSE(port->Dirty());
    EXPECT_TRUE(port->WriteData2(&settings, sizeof settings));
    EXPECT_TRUE(port->Dirty());
    // Parameter 502 changes the word at kKnee1, a way into the header separate from the settings
    // block.
    EXPECT_TRUE(port->SendParameter(502, 0x64641414));
    EXPECT_TRUE(port->SendParameter(7, 1)) << "other parameters are accepted";
    int value = 0;
    EXPECT_TRUE(port->GetParameter(57, value));
    EXPECT_EQ(value, 9) << "the level is taken";
    port->Close();

    std::vector<uint8_t> expected = before;
    const auto put = [&](size_t offset, uint32_t v) {
        // Stores the word low byte first, at its place in the image file. Levels 9 and 77, set
        // above for nDynamicNr and nFrames, are left out on purpose: the old bytes must remain.
        for (int i = 0; i < 4; ++i) expected[kHeaderCameraFile + offset + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(kGaussFlt, 4);
    put(kBrightness, 120);
    put(kWb22, 70000);
    put(kLut, 2);
    put(kKnee1, 0x64641414);
    const std::vector<uint8_t> after = FileBytes(Folder("play/rec.raw"));
    EXPECT_EQ(Word(after, kHeaderCameraFile + kDynamicNr), 0u) << "the noise-reduction level is not written back";
    EXPECT_EQ(Word(after, 1896), 0x64641414u) << "the second knee word at header byte 1896";
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the whole file.
    EXPECT_TRUE(after == expected) << "only the playback words change";
}

// The noise-reduction level marks the port as changed, yet it is not among the words saved. Close
// therefore writes the header again with the same bytes.
TEST_F(RawPlayer, ChangingOnlyTheNoiseLevelRewritesTheSameHeader) {
    RecordingSpec spec = Fixed(64, 3);
    spec.cameraWords = {{kGaussFlt, 1}, {kFramesWord, 3}};
    Write("nr", spec);
    const std::filesystem::path file = Folder("nr/rec.raw");
    const std::vector<uint8_t> before = FileBytes(file);
    // The bytes can't show whether a write took place, so the file time is set to a fixed old
    // value first; a write moves it on.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type{});
    auto port = Open("nr");
    ASSERT_TRUE(port);
    _QV_SETTINGS settings;
    memcpy(&settings, &port->Stored().m_RawCamFile.Settings, sizeof settings);
    settings.nDynamicNr = 5;
    port->WriteData2(&settings, sizeof settings);
    EXPECT_TRUE(port->Dirty());
    port->Close();
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_NE(std::filesystem::last_write_time(file), std::filesystem::file_time_type{}) << "the header was written";
}

// The counterpart of the test above: sending back identical settings must not count as a change,
// and Close must leave the file untouched.
TEST_F(RawPlayer, NothingIsWrittenWithoutAChange) {
    Write("same", Fixed(64, 3));
    const std::filesystem::path file = Folder("same/rec.raw");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type{});
    auto port = Open("same");
    ASSERT_TRUE(port);
    _QV_SETTINGS settings;
    memcpy(&settings, &port->Stored().m_RawCamFile.Settings, sizeof settings);
    // The block has the full size, so it is really looked at; only its equality with the stored
    // settings keeps Dirty false.
    port->WriteData2(&settings, sizeof settings);
    EXPECT_FALSE(port->Dirty());
    port->Close();
    EXPECT_EQ(std::filesystem::last_write_time(file), std::filesystem::file_time_type{});
}

// Raw format versions: before 2 the Gaussian filter starts off; version 4
// headers with the marker at 928 are repaired; from 4 the stored firmware
// block counts.
TEST_F(RawPlayer, HeaderRepairsByVersion) {
    // Each word holds 0x1000 plus its own offset, so a parameter's value tells which offset it
    // came from: 792 holds 0x1318.
    std::vector<std::pair<size_t, uint32_t>> words;
    for (size_t offset = 784; offset <= 924; offset += 4)
        words.push_back({offset, 0x1000u + static_cast<uint32_t>(offset)});
    words.push_back({928, 0x5A5A5A5A});
    struct Case {
        const char* version;
        uint32_t p71, p82, p108, p97;  // settings words 784, 792, 916 and 812 as camera parameters
    };
    // In the first row each parameter finds the word from 8 bytes further on, so 784 yields what
    // was stored at 792. The second row has the same marker and stays put, which ties the repair
    // to the version and not to the marker alone.
    const Case cases[] = {
        {"1.00.04", 0x1000 + 792, 0x1000 + 800, 0x1000 + 924, 0x1000 + 820},  // turned down by two words
        {"1.00.07", 0x1000 + 784, 0x1000 + 792, 0x1000 + 916, 0x1000 + 812},
        {"1.00.01", 0x1000 + 784, 0x1000 + 792, 0x1000 + 916, 0},  // no Gaussian filter
    };
    for (const Case& c : cases) {
        RecordingSpec spec = Fixed(64, 1);
        spec.version = c.version;
        spec.cameraWords = words;
        Write(c.version, spec);
        auto port = Open(c.version);
        ASSERT_TRUE(port) << c.version;
        // value is not reset between the calls. A parameter left unanswered would show the
        // previous one's number, which differs from the one expected.
        int value = 0;
        port->GetParameter(71, value);
        EXPECT_EQ(static_cast<uint32_t>(value), c.p71) << c.version;
        port->GetParameter(82, value);
        EXPECT_EQ(static_cast<uint32_t>(value), c.p82) << c.version;
        port->GetParameter(108, value);
        EXPECT_EQ(static_cast<uint32_t>(value), c.p108) << c.version;
        port->GetParameter(97, value);
        EXPECT_EQ(static_cast<uint32_t>(value), c.p97) << c.version;
        port->Close();
    }
}

// Builds a 128-byte block of zeros and sets the given words, low byte first. The first number of a
// pair is a word index, not a byte offset, and must be below 32: word 31 fills bytes 124 to 127.
std::vector<uint8_t> FwWords(std::initializer_list<std::pair<int, uint32_t>> words) {
    std::vector<uint8_t> block(128, 0);
    for (const auto& [n, value] : words)
        for (int i = 0; i < 4; ++i) block[4 * n + i] = static_cast<uint8_t>(value >> (8 * i));
    return block;
}

TEST_F(RawPlayer, FirmwareBlockTheRecordingReports) {
    struct Case {
        const char* name;
        const char* version;
        uint32_t model;
        uint32_t super1024, pipe12;
        uint32_t word10, word18, word19;
    };
    // The same block is stored in each row, so the differences come from version, model and camera
    // words. Where the 1024-column bit is lost, 0x100001 without 0x100000 leaves 1; the other
    // words stay as stored.
    const Case cases[] = {
        // Before version 4 only the player's own words stand.
        {"old", "1.00.03", 27, 0, 1, 0, 0x80000, 0},
        // From 4 the stored block, with the feature bits of the camera file.
        {"stored", "1.00.07", 27, 0, 0, 0xABC, 0x100001, 0x20},
        // A 1024 x 1024 sensor recorded without the 1024-column mode loses that bit...
        {"j4", "1.00.07", 28, 0, 0, 0xABC, 0x000001, 0x20},
        // ... and keeps it when recorded in that mode.
        {"j4 super", "1.00.07", 28, 1, 0, 0xABC, 0x100001, 0x20},
    };
    for (const Case& c : cases) {
        RecordingSpec spec = Fixed(64, 1);
        spec.version = c.version;
        spec.model = c.model;
        // Word 0 is left at 0 here, so the 128 expected there below has to be filled in by the
        // player.
        spec.fwInfo = FwWords({{10, 0xABC}, {18, 0x100001}, {19, 0x20}});
        spec.cameraWords = {{1044, 125000000}, {1324, c.super1024}, {1308, c.pipe12}};
        Write(c.name, spec);
        auto port = Open(c.name);
        ASSERT_TRUE(port) << c.name;
        std::vector<uint8_t> block(128);
        EXPECT_TRUE(port->ReadFwInfo(block.data(), 128));
        EXPECT_EQ(Word(block, 0), 128u) << c.name;
        EXPECT_EQ(Word(block, 7 * 4), 125000000u) << c.name << ": the master clock";
        EXPECT_EQ(Word(block, 8 * 4), 257u) << c.name;
        EXPECT_EQ(Word(block, 10 * 4), c.word10) << c.name;
        EXPECT_EQ(Word(block, 18 * 4), c.word18) << c.name;
        EXPECT_EQ(Word(block, 19 * 4), c.word19) << c.name;
        port->Close();
    }
}

TEST_F(RawPlayer, LookupTableFromRawlutOrTheKneeWords) {
    RecordingSpec withLut = Fixed(64, 1);
    withLut.lut = {5, 6, 7};
    // Read from the low byte up, the knee words are 0, 0, 20, 20, then 40, 40, 60, 60, then 80,
    // 80, 100, 100: six points with equal coordinates. They are stored beside a table here to show
    // that the table from rawlut.xml is used first.
    withLut.cameraWords = {{kLutLargest, 4096}, {kKnee0, 0x14140000}, {kKnee1, 0x3C3C2828}, {kKnee2, 0x64645050}};
    Write("lut", withLut);
    auto port = Open("lut");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->LutLoaded());
    // Filled with 0xFFFF, so the 0 expected at entry 3 must have been written by the call.
    std::vector<uint16_t> table(4096, 0xFFFF);
    EXPECT_TRUE(port->ReadWriteLookupTable(0, table.data(), 4096));
    EXPECT_EQ(table[0], 5);
    EXPECT_EQ(table[2], 7);
    EXPECT_EQ(table[3], 0) << "rawlut.xml's table, zeroed past its items";
    port->Close();

    // The knee points 0, 20, ... 100 percent on the diagonal make the identity curve.
    RecordingSpec knee = withLut;
    // Without its table the recording falls back on the knee words alone.
    knee.lut.clear();
    Write("knee", knee);
    port = Open("knee");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->LutLoaded());
    EXPECT_TRUE(port->ReadWriteLookupTable(0, table.data(), 4096));
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(table[i], i) << i;
    port->Close();

    // Equal positions: the identity knee words, the table as it was.
    knee.cameraWords = {{kLutLargest, 1000}, {kKnee0, 0x14140000}, {kKnee1, 0x3C3C1414}, {kKnee2, 0x64645050}};
    // The middle word now repeats the point 20, 20, so two points share a position and the segment
    // between them has no width to interpolate over.
    Write("equal", knee);
    port = Open("equal");
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->LutLoaded());
    int value = 0;
    port->GetParameter(502, value);
    // The stored 0x3C3C1414 is answered as 0x3C3C2828, the middle word of the identity curve.
    EXPECT_EQ(static_cast<uint32_t>(value), 0x3C3C2828u);
    EXPECT_TRUE(port->ReadWriteLookupTable(0, table.data(), 4096));
    EXPECT_EQ(table[1000], 1000) << "the identity table stays";
    port->Close();

    Write("none", Fixed(64, 1));
    port = Open("none");
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->LutLoaded());
    EXPECT_FALSE(port->ReadWriteLookupTable(0, table.data(), 4096)) << "no table to read yet";
    std::vector<uint16_t> written(4096, 9);
    // A first argument of 1 writes the table and 0 reads it. The count 5000 exceeds both the table
    // and the vector, so only 4096 entries may be taken; more would read past the end of written.
    EXPECT_TRUE(port->ReadWriteLookupTable(1, written.data(), 5000));
    EXPECT_TRUE(port->ReadWriteLookupTable(0, table.data(), 4096));
    EXPECT_EQ(table[4095], 9);
    port->Close();
}

// A recording has no link: commands the player does not answer itself get a
// zero-filled answer of the full length, and succeed.
TEST_F(RawPlayer, CommandsGetZeroFilledAnswers) {
    // The port is used without opening a recording, so these answers can't depend on one.
    CRawPort port;
    uint8_t command[16] = {};
    uint8_t answer[40];
    // The fill makes each of the 40 bytes prove that it was cleared.
    memset(answer, 0xAB, sizeof answer);
    EXPECT_EQ(port.SendCmdAndGetRsp(command, answer, 40, 0, 0, 0), 40);
    for (uint8_t byte : answer) ASSERT_EQ(byte, 0);
    // Both start above 0, so the zeros checked below must come from the call.
    uint32_t frameIndex = 5, triggerTime = 6;
    EXPECT_TRUE(port.GetTriggerPos(&frameIndex, &triggerTime));
    EXPECT_EQ(frameIndex, 0u);
    EXPECT_EQ(triggerTime, 0u);
}

// Crafted descriptions fail to open cleanly: names that leave the folder,
// a segmented name too short for its segment number, a wrong signature.
TEST_F(RawPlayer, CraftedDescriptionsDoNotOpen) {
    Write("victim", Fixed(64, 2));
    // Several names below point at this file. Its bytes are compared again at the end to show that
    // the failed opens left it as it was.
    const std::vector<uint8_t> victim = FileBytes(Folder("victim/rec.raw"));
    struct Case {
        const char* name;
        const char* image;
        const char* calibration;
        uint32_t perSegment;
    };
    // The rows cover a way up, a way down into a subfolder, a bare parent, backslashes, an image
    // name that is empty and a calibration name that leaves the folder. In the row "short" two
    // frames at one per segment require a segment number that "a.raw" has no room for.
    const Case cases[] = {
        {"up", "../victim/rec.raw", nullptr, 0},
        {"sub", "victim/rec.raw", nullptr, 0},
        {"parent", "..", nullptr, 0},
        {"backslash", "..\\victim\\rec.raw", nullptr, 0},
        {"calibration", nullptr, "../victim/rec.raw", 0},
        {"short", "a.raw", nullptr, 1},
        {"empty", "", nullptr, 0},
    };
    for (const Case& c : cases) {
        RecordingSpec spec = Fixed(64, 2, c.perSegment);
        if (c.image) spec.imageFileName = c.image;
        if (c.calibration) spec.calibrationFileName = c.calibration;
        Write(c.name, spec);
        // An image is also placed at a.raw, so the row "short" can't fail merely because the file
        // it names is absent.
        std::filesystem::copy_file(Folder(std::string(c.name) + "/" + ImageFileNames(spec)[0]),
                                   Folder(std::string(c.name) + "/a.raw"),
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(OpenError(c.name), static_cast<uint32_t>(PO_ERR_VC_OPEN)) << c.name;
    }
    RecordingSpec unsigned_ = Fixed(64, 2);
    unsigned_.signature = "ORV Parlan Viewer Raw Ini File";
    Write("unsigned", unsigned_);
    EXPECT_EQ(OpenError("unsigned"), static_cast<uint32_t>(PO_ERR_VC_OPEN));
    // No folder of this name was written; it reports the same error as a refused description.
    EXPECT_EQ(OpenError("missing"), static_cast<uint32_t>(PO_ERR_VC_OPEN));
    EXPECT_EQ(FileBytes(Folder("victim/rec.raw")), victim);
}

// A data start near the end of the 64-bit range does not wrap a frame's
// position round into the header.
TEST_F(RawPlayer, ADataStartThatWrapsIsRefused) {
    Write("wrap", Fixed(64, 2));
    {
        // Opening for both input and output keeps the existing contents, so only the eight bytes
        // at 3096, the stored data start, are replaced.
        std::fstream file(Folder("wrap/rec.raw"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(3096);
        const uint8_t start[8] = {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // 2^64 - 32
        file.write(reinterpret_cast<const char*>(start), sizeof start);
    }
    auto port = Open("wrap");
    ASSERT_TRUE(port);
    // Address 64 is valid in itself, being frame 1 of 2. Only adding it to the data start goes
    // wrong: 2^64 - 32 + 64 wraps to 32.
    EXPECT_EQ(ReadFrame(*port, 64, 0, 64).result, PO_ERR_VC_READ) << "frame 1 would start at byte 32";
    port->Close();
}

// Names the player copies into a caller's name field of 128 bytes are not cut.
TEST_F(RawPlayer, ACalibrationNameLongerThanTheNameFieldIsNotCopied) {
    RecordingSpec spec = Fixed(64, 1);
    spec.calibrationFileName = std::string(200, 'c') + ".cal";
    Write("long", spec);
    auto port = Open("long");
    ASSERT_TRUE(port);
    // The buffer is twice the size of the name field, so a copy that ran on would change text[128]
    // instead of memory outside the vector.
    std::vector<char> text(256, '#');
    EXPECT_FALSE(port->ReadCameraInfo(206, reinterpret_cast<uint32_t*>(text.data()), nullptr));
    EXPECT_EQ(text[128], '#');
    port->Close();
}

// Sizes and counts from a crafted description bound nothing: no division by
// zero, no list sized by the count, reads past the files fail.
TEST_F(RawPlayer, CraftedSizesAndCountsFailCleanly) {
    RecordingSpec zero = Fixed(64, 2);
    // The files hold two real frames of 64 bytes while the description claims none, of size 0.
    zero.descriptionText = DescriptionText(Fixed(0, 0));
    Write("zero", zero);
    auto port = Open("zero");
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->Recording().m_bSegmented);
    EXPECT_EQ(ReadFrame(*port, 64, 0, 64).bytes, ExpectedFrame(zero, 1)) << "the address alone places the read";
    port->Close();

    RecordingSpec huge = Fixed(64, 2, 1);
    // The first segment is said to hold all frames but the last, so the recording counts as
    // segmented although its first file has a single frame.
    huge.descriptionText = DescriptionText(Fixed(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFE));
    Write("huge", huge);
    port = Open("huge");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 0, 0, 64).bytes, ExpectedFrame(huge, 0));
    // This is the address of frame 1, inside the described recording and its first segment, so it
    // fails only when the file runs out.
    EXPECT_EQ(ReadFrame(*port, 0x7FFFFFFF, 0, 64).result, PO_ERR_VC_READ) << "past the file";
    // Size times count is the first address after the last described frame. The cast is needed
    // because the product, close to 2^62, does not fit an int.
    EXPECT_EQ(ReadFrame(*port, uint64_t{0x7FFFFFFF} * 0x7FFFFFFF, 0, 64).result, PO_ERR_VC_READ)
        << "past the recording";
    uint32_t low = 0, high = 0;
    port->ReadCameraInfo(1, &low, &high);
    EXPECT_EQ(high, 16u) << "64 GiB at most";
    port->Close();

    // Frame addresses are walked in the file, however many frames the
    // description claims.
    RecordingSpec prefixed = Prefixed({4092, 4092}, 1);
    // The files are written from prefixed and the description from claimed, so the two disagree
    // only in the counts.
    RecordingSpec claimed = prefixed;
    claimed.frameCount = 0x7FFFFFFF;
    claimed.framesPerSegment = 0x7FFFFFFE;
    prefixed.descriptionText = DescriptionText(claimed);
    Write("prefixed", prefixed);
    port = Open("prefixed");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 0, 0, 4092).bytes, ExpectedFrame(prefixed, 0));
    EXPECT_EQ(ReadFrame(*port, 0, 1, 4092).result, PO_ERR_VC_READ) << "not in the first file";
    // Index 0x7FFFFFFE divided by 0x7FFFFFFE frames per segment gives segment 1 with remainder 0.
    EXPECT_EQ(ReadFrame(*port, 0, 0x7FFFFFFE, 4092).bytes, ExpectedFrame(prefixed, 1)) << "the second file's first";
    // One index lower is the last of segment 0. The walk through that file must end after its
    // single record instead of running on for the claimed number.
    EXPECT_EQ(ReadFrame(*port, 0, 0x7FFFFFFD, 4092).result, PO_ERR_VC_READ);
    port->Close();
}

}  // namespace
}  // namespace qvtest
