// The CurCfg section cut into the camera's current-calibration blocks.
#include "calibration/current_upload.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QvCalibrationFiles.h"
#include "calibration/cal_container.h"
#include "camera/models/current_cal_rules.h"
#include "camera/models/model_table.h"
#include "platform/byte_order.h"

namespace {

constexpr uint32_t kWordBytes = 2;
// Words a pixel takes: a background word, or an (offset, gain) pair.
constexpr uint32_t kBackgroundWords = 1;
constexpr uint32_t kPairWords = 2;
constexpr float kGainOne = 1024.0f;

// The first buffer of the section of an id when it holds the window as 16-bit
// words; the walk has already kept it within the file.
std::optional<std::vector<uint8_t>> ReadWindowWords(const CalFileIn& file, uint32_t id, uint32_t width,
                                                    uint32_t height) {
    const auto section = FindSection(file, CalFileKind::CurCfg, [id](const CalSection& s) { return s.dir.nId == id; });
    if (!section || section->Width() != width || section->Height() != height) return std::nullopt;
    const uint64_t bytes = uint64_t{width} * height * kWordBytes;
    if (section->dir.nBufBytes != bytes) return std::nullopt;
    const auto stored = StoredBuffers::Locate(file, *section);
    if (!stored || stored->Count() == 0 || stored->Length(0) != bytes) return std::nullopt;
    std::vector<uint8_t> words;
    words.resize(bytes);
    if (!file.ReadAt(stored->Offset(0), words.data(), words.size())) return std::nullopt;
    return words;
}

// A value truncated toward zero and kept as a 16-bit word (two's complement
// for negative values); values past 32 bits saturate there first.
uint16_t TruncatedWord(float value) {
    if (!(value > static_cast<float>(std::numeric_limits<int32_t>::min()))) value = std::numeric_limits<int32_t>::min();
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) value = std::numeric_limits<int32_t>::max();
    return static_cast<uint16_t>(static_cast<int32_t>(value));
}

}  // namespace

CurGainPair NegatedGainPair(uint16_t background, uint16_t gain, uint32_t bkgGain) {
    // Single precision, in the order the camera's own tools compute it.
    const float g = static_cast<float>(gain) / kGainOne * (static_cast<float>(bkgGain) / kGainOne) * kGainOne;
    const float offset = -static_cast<float>(background) / kGainOne * g;
    return {TruncatedWord(offset), TruncatedWord(g)};
}

std::optional<CurUpload> BuildCurUpload(const std::string& path, uint32_t section, uint32_t width, uint32_t height,
                                        const CurUploadForm& form) {
    CalFileIn file;
    if (file.Open(path) != CalFileIn::Opened::Yes) return std::nullopt;
    const auto header = file.Header();
    if (!header) return std::nullopt;

    const bool gains = section != DIR_CUR_BKG;
    const uint32_t pixelWords = gains ? kPairWords : kBackgroundWords;
    // The geometry is checked against the file before anything is allocated
    // from it: a section of another window, or one that is not whole within
    // the file, is refused.
    auto words = ReadWindowWords(file, section, width, height);
    if (!words) return std::nullopt;

    const uint64_t pixels = uint64_t{width} * height;
    const uint64_t dataBytes = pixels * kWordBytes * pixelWords;
    const uint64_t blocks = dataBytes / kCurUploadBlockBytes + 1;
    if (blocks > std::numeric_limits<uint32_t>::max()) return std::nullopt;

    CurUpload upload;
    upload.gains = gains;
    upload.blocks = static_cast<uint32_t>(blocks);
    // A unit is the pixels of the file's model a row of the camera's store
    // holds; a block carries as many as fit.
    const uint32_t unitPixels = CurrentCalRulesOf(ModelRowOf(HeaderModel(*header)).curCal).pixelsPerUnit;
    upload.units = kCurUploadBlockBytes / (kWordBytes * unitPixels * pixelWords);
    upload.data.assign(blocks * kCurUploadBlockBytes, 0);
    uint8_t* out = upload.data.data();

    if (!gains) {
        for (uint64_t i = 0; i < pixels; ++i) {
            const uint16_t background = LoadLE16(&(*words)[i * kWordBytes]);
            StoreLE16(out + i * kWordBytes, form.negated ? static_cast<uint16_t>(-background) : background);
        }
        return upload;
    }

    // The offsets come from the background of the same window; a gain
    // section without one goes out with offsets of 0.
    const auto backgrounds = ReadWindowWords(file, DIR_CUR_BKG, width, height);
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint16_t gain = LoadLE16(&(*words)[i * kWordBytes]);
        const uint16_t background = backgrounds ? LoadLE16(&(*backgrounds)[i * kWordBytes]) : 0;
        const CurGainPair pair =
            form.negated ? NegatedGainPair(background, gain, form.bkgGain) : CurGainPair{background, gain};
        StoreLE16(out + i * kPairWords * kWordBytes, pair.offset);
        StoreLE16(out + i * kPairWords * kWordBytes + kWordBytes, pair.gain);
    }
    return upload;
}
