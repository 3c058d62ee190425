/*
 * Reads a recording folder's XML description, then walks the image file it names record by record,
 * comparing the bytes with those the road camera would have sent. A cursor starts at the header
 * offset and moves past each length prefix and body, so a record's position depends on the lengths
 * before it. The first mismatch ends the check with its reason in why; ok turns true only when the
 * last record ends exactly where the file does.
 */
#include "tests/sim/sim_road_check.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/sim/sim_camera_profiles.h"

namespace qvsim {
namespace {

constexpr size_t kLengthBytes = 4;

std::string ReadWhole(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return found ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The text of the first element `name` of a description, or empty.
std::string Element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t from = xml.find(open);
    if (from == std::string::npos) return {};
    const size_t to = xml.find(close, from);
    if (to == std::string::npos) return {};
    return xml.substr(from + open.size(), to - from - open.size());
}

// The caller makes sure four bytes are left from `at` on. Going through uint8_t first keeps a char
// of 0x80 or more from sign-extending into the higher bytes; 00 05 00 00 gives 0x500, or 1280.
uint32_t LoadLE32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < kLengthBytes; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return v;
}

}  // namespace

RoadCheck CheckRoadRecording(const std::string& folder, uint32_t expectedFrames) {
    RoadCheck check;
    bool found = false;
    const std::string xml = ReadWhole(folder + "/rawfile.xml", found);
    if (!found) {
        check.why = "no rawfile.xml";
        return check;
    }
    const std::string image = Element(xml, "ImgFileName");
    // A missing element reads as 0: records are then taken from the start of the file, and a frame
    // count of 0 fails below unless 0 frames are expected.
    const uint64_t headerOffset = std::strtoull(Element(xml, "HeaderOffset").c_str(), nullptr, 10);
    const uint64_t described = std::strtoull(Element(xml, "FrameCount").c_str(), nullptr, 10);
    if (image.empty() || image.find('/') != std::string::npos || described != expectedFrames) {
        std::ostringstream why;
        why << "rawfile.xml describes " << described << " frames in \"" << image << "\", not " << expectedFrames
            << " in one image file";
        check.why = why.str();
        return check;
    }
    const std::string bytes = ReadWhole(folder + "/" + image, found);
    if (!found) {
        check.why = "no image file " + image;
        return check;
    }
    uint64_t at = headerOffset;
    for (uint32_t f = 0; f < expectedFrames; ++f) {
        std::ostringstream why;
        why << "frame " << f << ": ";
        if (at + kLengthBytes > bytes.size()) {
            why << "missing";
            check.why = why.str();
            return check;
        }
        const uint32_t length = LoadLE32At(bytes, at);
        at += kLengthBytes;
        // A longer record is accepted, its excess being compared with zeros below; a shorter one,
        // or one running past the file's end, is not.
        if (length < RoadCamera::kFrameBytes || at + length > bytes.size()) {
            why << "a record of " << length << " bytes cannot hold the camera's " << RoadCamera::kFrameBytes;
            check.why = why.str();
            return check;
        }
        const uint64_t address = RoadCamera::FrameAddress(f);
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t want =
                i < RoadCamera::kFrameBytes ? CSimCamera::PatternByte(CSimCamera::kImageMemory, address + i) : 0;
            if (static_cast<uint8_t>(bytes[at + i]) != want) {
                why << "byte " << i << " is " << unsigned{static_cast<uint8_t>(bytes[at + i])} << ", the camera's "
                    << unsigned{want};
                check.why = why.str();
                return check;
            }
        }
        at += length;
        // Counts whole matching frames, so a mismatch in frame 3 leaves 3 here, for frames 0 to 2.
        check.frames = f + 1;
    }
    if (at != bytes.size()) {
        check.why = "bytes after the last frame";
        return check;
    }
    check.ok = true;
    return check;
}

}  // namespace qvsim
