// Writes recording folders as the driver's download to disk lays them out, for
// the raw-file player's tests and the demo: the first image file with its
// 4096-byte header, fixed-size or length-prefixed frame records, segment files
// without a header, rawfile.xml, an optional rawlut.xml and a calibration file.
// Every frame byte follows a pattern the tests can check byte for byte.
//
// The generator knows the format only from its description (offsets, line
// formats, file names); it shares no code with the player it feeds, so a
// mistake in one is not repeated in the other. Plain C++, no test framework:
// the demo builds it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Byte `offset` of frame `frame`'s data in the patterned recordings: differs
// from frame to frame and along a frame.
uint8_t FrameByte(uint32_t frame, uint64_t offset);
// Byte `offset` of the patterned calibration file.
uint8_t CalibrationByte(uint64_t offset);
// Byte `offset` of the patterned sensor register block in the header.
uint8_t SensorRegisterByte(size_t offset);

struct RecordingSpec {
    // Base name B: B.raw, or B.00.raw, B.01.raw ... when segmented; B.cal.
    std::string baseName = "rec";

    // The camera's enumeration item stored in the header.
    uint32_t model = 27;
    uint32_t subModel = 0;
    uint32_t serial = 4711;
    uint32_t firmware = 150;
    uint32_t colour = 0;
    uint32_t newGen = 1;
    std::string cameraName;  // empty: the player names it "Cam_" and the serial
    // Further words of the enumeration item, by their offset in it (the
    // capability word at 76, the hardware revision at 24 ...).
    std::vector<std::pair<size_t, uint32_t>> itemWords;
    // The header's version text, 7 characters.
    std::string version = "1.00.07";

    // Frame records.
    uint32_t frameSize = 4096;      // bytes of each fixed-size record; <FrameSize>
    uint32_t frameCount = 3;        // records written; <FrameCount>
    uint32_t framesPerSegment = 0;  // 0: the frame count, one file
    bool lengthPrefixed = false;    // each record: u32 L, then L bytes of data
    // Data bytes L of each length-prefixed frame; missing ones take frameSize - 4.
    std::vector<uint32_t> dataLengths;
    // The data of a frame (fixed-size: frameSize bytes; prefixed: L bytes);
    // unset: FrameByte.
    std::function<std::vector<uint8_t>(uint32_t frame, size_t length)> frameData;
    uint64_t dataStart = 4096;  // header word at 3096: offset of frame 0

    // Description numbers.
    uint32_t pixelDepth = 8;
    int32_t preTrigger = 0;
    bool writePreTrigger = true;

    // Words of the stored camera file (settings record and sensor constants),
    // by their offset in it; the rest is zero but the record size word.
    std::vector<std::pair<size_t, uint32_t>> cameraWords;
    // The header's firmware information block; empty: zero.
    std::vector<uint8_t> fwInfo;

    // Crafted descriptions: names written into rawfile.xml instead of the
    // derived ones, and a signature line text.
    std::optional<std::string> imageFileName;
    std::optional<std::string> calibrationFileName;
    std::string signature = "ORV Parlan Viewer Raw Ini File V 2.00";
    // The whole rawfile.xml text, written instead of the generated one.
    std::optional<std::string> descriptionText;

    // A second record in rawfile.xml, describing image files of its own in the
    // same folder (its own base name).
    std::shared_ptr<const RecordingSpec> secondRecord;

    // rawlut.xml entries; empty: no rawlut.xml.
    std::vector<uint16_t> lut;
    // Bytes of B.cal; 0: no calibration file.
    size_t calibrationBytes = 0;
};

// The frame's data bytes as the recording described by `spec` holds them.
std::vector<uint8_t> ExpectedFrame(const RecordingSpec& spec, uint32_t frame);
// The data bytes of length-prefixed frame `frame` (L).
uint32_t DataLength(const RecordingSpec& spec, uint32_t frame);
// The image file names: [0] the only file, or the segments in order.
std::vector<std::string> ImageFileNames(const RecordingSpec& spec);
// The 4096-byte header of the first image file.
std::vector<uint8_t> HeaderBytes(const RecordingSpec& spec);
// The rawfile.xml text.
std::string DescriptionText(const RecordingSpec& spec);

// Creates folder (and its parents) and writes the recording into it; false
// with a reason in *error when a file cannot be written.
bool WriteRecording(const std::string& folder, const RecordingSpec& spec, std::string* error = nullptr);

}  // namespace qvtest
