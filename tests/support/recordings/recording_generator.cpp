/*
 * Turns a RecordingSpec into files on disk: WriteRecording makes the folder, then writes the image
 * files, rawfile.xml and, when the spec asks for them, rawlut.xml and the calibration file,
 * returning at the first write that fails. ExpectedFrame, HeaderBytes and DescriptionText compute
 * contents in memory without touching the disk, so a test can call them to learn what a file must
 * hold. FramesPerFile decides how frames are split, and the names, the description and the frame
 * loop all use it, so they agree. Binary files grow by appending, which is why old ones are
 * removed first.
 */
#include "tests/support/recordings/recording_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qvtest {

namespace {

// The header, as the download writes it (little-endian, the rest zero).
constexpr size_t kHeaderBytes = 4096;
// Seven characters and the terminating zero: sizeof kMagic is 8, which fills the bytes up to
// kAtVersion exactly.
constexpr char kMagic[] = "ORV-RAW";
constexpr size_t kAtMagic = 0;
constexpr size_t kAtVersion = 8;
constexpr size_t kAtHeaderSize = 16;
constexpr size_t kAtItem = 20;  // the enumeration item
constexpr size_t kItemBytes = 356;
constexpr size_t kAtCameraFile = 532;
constexpr size_t kCameraFileBytes = 1388;
constexpr size_t kAtSensorRegs = 2580;
constexpr size_t kSensorRegsBytes = 256;
constexpr size_t kAtDataStart = 3096;
constexpr size_t kAtFwInfo = 3104;
constexpr size_t kFwInfoBytes = 128;

// Words of the enumeration item.
constexpr size_t kItemModel = 8;
constexpr size_t kItemColour = 12;
constexpr size_t kItemSerial = 20;
constexpr size_t kItemFirmware = 32;
constexpr size_t kItemSubModel = 60;
constexpr size_t kItemNewGen = 84;
constexpr size_t kItemName = 152;
constexpr size_t kItemNameBytes = 128;

constexpr uint32_t kSettingsBytes = 1024;  // the settings record's first word
constexpr size_t kPrefixBytes = 4;
constexpr size_t kVersionChars = 7;

// Stores the lowest byte first whatever the host's byte order: 4096 becomes 00 10 00 00. The four
// bytes must already exist, as nothing here grows the vector.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    Put32(bytes, at, static_cast<uint32_t>(value));
    Put32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

// Resolves the 0 that stands for one file. The result is 0 only when frameCount is 0 too, and then
// the loop that divides by it never runs.
uint32_t FramesPerFile(const RecordingSpec& spec) {
    return spec.framesPerSegment != 0 ? spec.framesPerSegment : spec.frameCount;
}

// A segment size equal to or above the frame count gives one unnumbered file: at 3 per segment, 3
// frames are not segmented, 4 are.
bool Segmented(const RecordingSpec& spec) { return FramesPerFile(spec) < spec.frameCount; }

std::string Record(const RecordingSpec& spec) {
    char text[2048];
    // A segmented recording is described by its first file alone, such as rec.00.raw.
    const std::string image = spec.imageFileName ? *spec.imageFileName : ImageFileNames(spec)[0];
    const std::string calibration = spec.calibrationFileName ? *spec.calibrationFileName : spec.baseName + ".cal";
    int n = snprintf(text, sizeof text,
                     "<RawFile>\n"
                     "  <Signature>%s</Signature>\n"
                     "  <ImgFileName>%s</ImgFileName>\n"
                     "  <CalFileName>%s</CalFileName>\n"
                     "  <HeaderOffset>%d</HeaderOffset>\n"
                     "  <FrameSize>%d</FrameSize>\n"
                     "  <FrameCount>%d</FrameCount>\n"
                     "  <FramesPerSegment>%d</FramesPerSegment>\n"
                     "  <PixelDepth>%d</PixelDepth>\n",
                     spec.signature.c_str(), image.c_str(), calibration.c_str(), static_cast<int>(kHeaderBytes),
                     static_cast<int32_t>(spec.frameSize), static_cast<int32_t>(spec.frameCount),
                     static_cast<int32_t>(FramesPerFile(spec)), static_cast<int32_t>(spec.pixelDepth));
    // n is the length so far, so each further piece starts on the terminating zero of the one
    // before.
    if (spec.writePreTrigger)
        n += snprintf(text + n, sizeof text - n, "  <PreTrigger>%d</PreTrigger>\n", static_cast<int>(spec.preTrigger));
    snprintf(text + n, sizeof text - n, "</RawFile>\n");
    return text;
}

// Appends, so a file grows record by record over many calls; the caller must remove an older file
// of that name before the first one.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error that shows up only then is still caught by the test
    // below.
    out.close();
    if (!out && error) *error = "cannot write " + path;
    return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out && error) *error = "cannot write " + path;
    return static_cast<bool>(out);
}

// The image files of one record, header and frames.
bool WriteImages(const std::string& folder, const RecordingSpec& spec, std::string* error) {
    const std::vector<std::string> files = ImageFileNames(spec);
    // Leftovers of an earlier run would otherwise stay in front of the new header. A name that
    // does not exist is no error here.
    for (const std::string& file : files) std::filesystem::remove(folder + "/" + file);
    std::vector<uint8_t> first = HeaderBytes(spec);
    // A data start below 4096 cuts the header short instead, so frame 0 begins at dataStart either
    // way.
    first.resize(spec.dataStart, 0);  // a later data start leaves zeros after the header
    if (!WriteBytes(folder + "/" + files[0], first, error)) return false;
    for (uint32_t frame = 0; frame < spec.frameCount; ++frame) {
        std::vector<uint8_t> record = ExpectedFrame(spec, frame);
        if (spec.lengthPrefixed) {
            std::vector<uint8_t> prefixed(kPrefixBytes);
            // The prefix counts the data without itself: 4092 data bytes make a record of 4096.
            Put32(prefixed, 0, static_cast<uint32_t>(record.size()));
            prefixed.insert(prefixed.end(), record.begin(), record.end());
            record.swap(prefixed);
        }
        // Frames fill the files in order: at 3 per file, frame 6 goes to files[2].
        if (!WriteBytes(folder + "/" + files[frame / FramesPerFile(spec)], record, error)) return false;
    }
    return true;
}

}  // namespace

// The sum is cut to its low byte. Frame 2, offset 300 gives 2100 + 3 + 0 + 82 + 1 = 2186, stored
// as 138. The shifted terms keep blocks of 256 bytes from repeating at once: in frame 0, offset 0
// gives 1 and offset 256 gives 4.
uint8_t FrameByte(uint32_t frame, uint64_t offset) {
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) * 3 + (offset >> 16) + frame * 41 + 1);
}

uint8_t CalibrationByte(uint64_t offset) { return static_cast<uint8_t>(offset * 5 + (offset >> 8) + 0x33); }

// Each of the block's 256 offsets gets a value of its own, from 0xC0 at 0 to 0x3F at 255.
uint8_t SensorRegisterByte(size_t offset) { return static_cast<uint8_t>(0xC0 ^ offset); }

// A listed length is taken as it stands, even 0. The fallback makes prefix and data together fill
// frameSize, and a frameSize of 4 or less gives 0 instead of wrapping around.
uint32_t DataLength(const RecordingSpec& spec, uint32_t frame) {
    if (frame < spec.dataLengths.size()) return spec.dataLengths[frame];
    return spec.frameSize > kPrefixBytes ? spec.frameSize - static_cast<uint32_t>(kPrefixBytes) : 0;
}

std::vector<uint8_t> ExpectedFrame(const RecordingSpec& spec, uint32_t frame) {
    const size_t length = spec.lengthPrefixed ? DataLength(spec, frame) : spec.frameSize;
    if (spec.frameData) {
        std::vector<uint8_t> data = spec.frameData(frame, length);
        // A callback may return any number of bytes: missing ones become zero and surplus ones are
        // dropped, so the record keeps its length.
        data.resize(length, 0);
        return data;
    }
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = FrameByte(frame, i);
    return data;
}

std::vector<std::string> ImageFileNames(const RecordingSpec& spec) {
    if (!Segmented(spec)) return {spec.baseName + ".raw"};
    std::vector<std::string> names;
    const uint32_t perFile = FramesPerFile(spec);
    // One name for each file that receives at least one frame: 7 frames at 3 per file start files
    // at 0, 3 and 6, so the last holds a single frame.
    for (uint32_t s = 0; s * perFile < spec.frameCount; ++s) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, ".%02u.raw", s);
        names.push_back(spec.baseName + suffix);
    }
    return names;
}

std::vector<uint8_t> HeaderBytes(const RecordingSpec& spec) {
    std::vector<uint8_t> header(kHeaderBytes, 0);
    memcpy(&header[kAtMagic], kMagic, sizeof kMagic);
    // Longer version text is cut to 7 characters, which keeps byte 15 zero.
    memcpy(&header[kAtVersion], spec.version.data(), std::min(spec.version.size(), kVersionChars));
    Put32(header, kAtHeaderSize, kHeaderBytes);
    // Item offsets count from kAtItem, so the serial number lands at header byte 20 + 20 = 40.
    Put32(header, kAtItem + kItemModel, spec.model);
    Put32(header, kAtItem + kItemColour, spec.colour);
    Put32(header, kAtItem + kItemSerial, spec.serial);
    Put32(header, kAtItem + kItemFirmware, spec.firmware);
    Put32(header, kAtItem + kItemSubModel, spec.subModel);
    Put32(header, kAtItem + kItemNewGen, spec.newGen);
    // Applied after the named fields, so a word listed here can replace one of them. Words that
    // would cross the item's end are skipped: 352 is the last offset that fits.
    for (const auto& [offset, value] : spec.itemWords)
        if (offset + 4 <= kItemBytes) Put32(header, kAtItem + offset, value);
    // At most 127 characters are copied, so the name never reaches the last byte of its field.
    memcpy(&header[kAtItem + kItemName], spec.cameraName.data(), std::min(spec.cameraName.size(), kItemNameBytes - 1));
    Put32(header, kAtCameraFile, kSettingsBytes);
    // An entry at offset 0 replaces the size word just written.
    for (const auto& [offset, value] : spec.cameraWords)
        if (offset + 4 <= kCameraFileBytes) Put32(header, kAtCameraFile + offset, value);
    for (size_t i = 0; i < kSensorRegsBytes; ++i) header[kAtSensorRegs + i] = SensorRegisterByte(i);
    Put64(header, kAtDataStart, spec.dataStart);
    std::copy_n(spec.fwInfo.begin(), std::min(spec.fwInfo.size(), kFwInfoBytes), header.begin() + kAtFwInfo);
    return header;
}

// A text given whole wins over everything else, the second record included.
std::string DescriptionText(const RecordingSpec& spec) {
    if (spec.descriptionText) return *spec.descriptionText;
    std::string text = Record(spec);
    // Only the record itself is taken from the second spec; a description text or a further record
    // set there is not used.
    if (spec.secondRecord) text += Record(*spec.secondRecord);
    return text;
}

// A failure leaves the files written so far in place. The second spec contributes images and a
// description record, but its lut and calibrationBytes are not read.
bool WriteRecording(const std::string& folder, const RecordingSpec& spec, std::string* error) {
    std::error_code made;
    // A folder that already exists sets no error, so a recording can be written over an earlier
    // one.
    std::filesystem::create_directories(folder, made);
    if (made) {
        if (error) *error = "cannot make " + folder + ": " + made.message();
        return false;
    }
    if (!WriteImages(folder, spec, error)) return false;
    // The second record needs a base name of its own, since WriteImages first removes the files it
    // is about to write.
    if (spec.secondRecord && !WriteImages(folder, *spec.secondRecord, error)) return false;
    if (!WriteText(folder + "/rawfile.xml", DescriptionText(spec), error)) return false;
    if (!spec.lut.empty()) {
        std::string text = "<RawLookupTable>\n  <LUTSize>" + std::to_string(spec.lut.size()) + "</LUTSize>\n";
        for (uint16_t entry : spec.lut) text += "  <LUTItem>" + std::to_string(entry) + "</LUTItem>\n";
        text += "</RawLookupTable>\n";
        if (!WriteText(folder + "/rawlut.xml", text, error)) return false;
    }
    if (spec.calibrationBytes != 0) {
        std::vector<uint8_t> calibration(spec.calibrationBytes);
        for (size_t i = 0; i < calibration.size(); ++i) calibration[i] = CalibrationByte(i);
        // The file is named after baseName even when calibrationFileName puts another name into
        // rawfile.xml, so a description can point at a file that was not written.
        const std::string path = folder + "/" + spec.baseName + ".cal";
        std::filesystem::remove(path);
        if (!WriteBytes(path, calibration, error)) return false;
    }
    return true;
}

}  // namespace qvtest
