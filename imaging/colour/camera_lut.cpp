// The camera's lookup table.
//
// Names: d the bits of the camera's table, depth a sample's bits, max the
// largest code of that depth, s a sample, i an entry, n the entries read.
//
// Legend: n a table's entries; v a table's output for a sample; d the bits of
// the camera's table.
#include "imaging/colour/camera_lut.h"

#include <cstddef>

#include "imagelib/tone_curve.h"
#include "imagelib/xrgb_pixels.h"

namespace {

constexpr uint32_t kMergedTableBits = 12;  // in-camera merge: 4096 entries whatever the sensor
constexpr uint32_t kMergeWidening = 2;     // a 1024-entry table widened to 4096: each entry four times
constexpr uint32_t kFirstPredefinedCurve = 2;
constexpr int kByteSampleBits = 8;
constexpr int kGreyMaxBpp = 16;
constexpr int kBgrBytesBpp = 24;
constexpr int kChannels = 3;
constexpr uint32_t kLargestTableBits = 16;

// The first n entries of a kSampleCodes-entry table came from the camera; every
// code past them looks up the last, so no sample reads past what was read.
void RepeatLastEntry(uint16_t* table, uint32_t n) {
    const uint16_t last = table[n - 1];
    for (uint32_t i = n; i < kSampleCodes; ++i) table[i] = last;
}

template <class T>
void ApplyOutput(T* samples, size_t count, const uint16_t* table, uint32_t max) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = table[samples[i]];
        samples[i] = static_cast<T>(v < max ? v : max);
    }
}

template <class T>
void ApplyRaw(T* samples, size_t count, const uint16_t* table, int up, int down, int shift, uint32_t max) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = (uint32_t{samples[i]} << up) >> down;
        const uint32_t v = static_cast<uint32_t>(table[index < kSampleCodes ? index : kSampleCodes - 1]) >> shift;
        samples[i] = static_cast<T>(v < max ? v : max);
    }
}

}  // namespace

uint32_t CameraLutBits(const CameraLutView& cam) {
    const uint32_t d = cam.inCameraMerge ? kMergedTableBits : cam.sensorBits;
    return d < 1 ? 1 : (d > kLargestTableBits ? kLargestTableBits : d);
}

uint32_t CameraTableToLoad(const CameraLutView& cam, uint16_t* table, uint32_t count, uint16_t* wide, uint16_t** send) {
    *send = table;
    if (!cam.inCameraMerge || count >= kCameraLutMaxEntries || count == 0) return count;
    for (uint32_t i = 0; i < kCameraLutMaxEntries; ++i) {
        const uint32_t from = i >> kMergeWidening;
        wide[i] = table[from < count ? from : count - 1];  // a table shorter than 1024 repeats its last entry
    }
    *send = wide;
    return kCameraLutMaxEntries;
}

uint32_t CameraCurveTable(const CameraLutView& cam, const _CAMERA_SETTINGS& settings, uint16_t* table) {
    if (settings.nLut < kFirstPredefinedCurve) return 0;
    uint32_t inBits = cam.inCameraMerge ? kMergedTableBits : cam.sensorBits;
    if (inBits > kMergedTableBits) inBits = kMergedTableBits;  // at most 4096 entries
    if (inBits < 1) inBits = 1;
    uint32_t outBits = inBits;
    if (!cam.rawPlayer) {
        outBits = settings.nPixDepth > kGreyMaxBpp ? settings.nPixDepth / kChannels : settings.nPixDepth;
        // The 32-bit formats' channels are bytes, whatever the depth says.
        if (pixform::IsXrgbFormat(settings.nImgFormat)) outBits = pixform::kXrgbChannelBits;
        if (outBits > inBits) outBits = inBits;  // the curves only shift down
    }
    GeneratePredefinedLut(static_cast<int>(settings.nLut), static_cast<int>(inBits), static_cast<int>(outBits), table);
    return uint32_t{1} << inBits;
}

void ApplyCameraLutToOutput(const CameraLutView&, const CameraLutPort& port, void* image, int width, int height,
                            int bitsPerPixel) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const bool colour = bitsPerPixel > kGreyMaxBpp;
    const int depth = colour ? bitsPerPixel / kChannels : bitsPerPixel;
    uint32_t max = depth >= 32 ? UINT32_MAX : (uint32_t{1} << depth) - 1;
    if (max > kCameraLutMaxEntries) max = kCameraLutMaxEntries - 1;
    uint16_t table[kSampleCodes];
    if (port.Transfer(0, table, max + 1) != 0) return;
    RepeatLastEntry(table, max + 1);
    const size_t count = colour ? kChannels * pixels : pixels;
    if (bitsPerPixel == kByteSampleBits || bitsPerPixel == kBgrBytesBpp)
        ApplyOutput(static_cast<uint8_t*>(image), count, table, max);
    else
        ApplyOutput(static_cast<uint16_t*>(image), count, table, max);
}

int32_t ApplyCameraLutToRaw(const CameraLutView& cam, const CameraLutPort& port, void* image, int width, int height,
                            int bitsPerPixel) {
    const uint32_t d = CameraLutBits(cam);
    uint16_t table[kSampleCodes];
    const uint32_t n = uint32_t{1} << d;
    const int32_t result = port.Transfer(0, table, n);
    if (result != 0) return result;
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return 0;
    RepeatLastEntry(table, n);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const bool colour = bitsPerPixel > kGreyMaxBpp;
    const int depth = colour ? bitsPerPixel / kChannels : bitsPerPixel;
    const uint32_t max = depth >= 32 ? UINT32_MAX : (uint32_t{1} << depth) - 1;
    // A sample is scaled to the table's bits: up by d - depth; a sample deeper
    // than the table comes down instead.
    const int up = static_cast<int>(d) > depth ? static_cast<int>(d) - depth : 0;
    const int down = depth > static_cast<int>(d) ? depth - static_cast<int>(d) : 0;
    // On the raw-file player the table holds sensor codes, brought to the depth.
    const int shift = cam.rawPlayer ? up : 0;
    const size_t count = colour ? kChannels * pixels : pixels;
    if (depth == kByteSampleBits)
        ApplyRaw(static_cast<uint8_t*>(image), count, table, up, down, shift, max);
    else
        ApplyRaw(static_cast<uint16_t*>(image), count, table, up, down, shift, max);
    return 0;
}
