// The flat-field averagers: 2^shift frames summed per sample in 32 bits and
// shifted back. Each frame is read through its family's read-out into a
// buffer of the transfer's size; only the samples of the level are summed.
// The first recording, wait or read that fails ends the average with its
// result: the caller then keeps none of it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "calibration/sensitivity_correction.h"
#include "camera/frame_header.h"

namespace {

// 8-bit frames are summed at the scale of 10-bit ones.
constexpr int32_t kByteScale = 4;
constexpr uint32_t kByteDepth = 8;
// Bursts record 16 frames more than they average: the first frames of a
// burst are not yet settled.
constexpr uint32_t kBurstExtraFrames = 16;
constexpr uint32_t kBurstWaitMs = 8000;
constexpr uint32_t kSingleWaitMs = 1000;
constexpr uint32_t kBurstSettleMs = 800;  // after the recording starts, before its wait
// Frames averaged from a burst: 12-bit data from frame 8, the others from
// frame 4 (8-bit) or frame 8 (deeper samples, read 4 frames later).
constexpr uint32_t kFirstFrame = 4;
constexpr uint32_t kDeepFrameSkip = 4;
constexpr uint32_t kTwelveBitFirstFrame = 8;
constexpr uint32_t kTwelveBitAbove = 10;  // depths above this are 12-bit data read whole
// 2^15 frames of 16-bit samples still fit a signed 32-bit sum.
constexpr uint32_t kMaxShift = 15;

bool IsBytes(uint32_t depth) { return depth == kByteDepth; }

// How the samples of a frame are added: bytes at the 10-bit scale, 10-bit
// samples as signed words (the background subtraction can take them below
// zero), 12-bit samples as unsigned words.
enum class SampleKind : uint8_t { Bytes, Signed, Unsigned };
SampleKind KindOf(uint32_t depth) {
    if (IsBytes(depth)) return SampleKind::Bytes;
    return depth > kTwelveBitAbove ? SampleKind::Unsigned : SampleKind::Signed;
}

// Bytes of one frame in camera memory: the stride of the burst's addresses.
uint32_t FrameStride(const CalibrationCamera& cam, uint32_t samples) {
    const _CAMERA_SETTINGS& s = cam.Settings();
    const uint64_t depth = s.nPixDepth;
    uint64_t bytes = 0;
    if (cam.banks.slotBytes) {
        // The per-window layouts record the window alone.
        bytes = (uint64_t{samples} * depth + 7) / 8;
    } else {
        bytes = cam.WindowFrameBytes();
        if (cam.traits.trMini && cam.id.firmware >= kTrMiniFrameHeaderFirmware) bytes += kFrameHeaderBytes;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

// Where frame `frame` of a burst is read, and through which read-out.
struct FrameRead {
    CalibrationReadOut readOut;
    int64_t addressOrIndex;
};

// The QV cameras before hardware revision 2 have the first QV3 read-out.
CalibrationReadOut QvReadOut(const CalibrationCamera& cam) {
    constexpr uint32_t kQv3CFromRevision = 2;
    return cam.id.hwRevision < kQv3CFromRevision ? CalibrationReadOut::Qv3 : CalibrationReadOut::Qv3C;
}

// Each read-out says how its burst frames are read (the switches name every
// read-out, so a new one must say it too).
FrameRead BurstFrame(const CalibrationCamera& cam, bool bytes, uint32_t frame, uint32_t stride, uint32_t samples,
                     const std::vector<uint64_t>& addresses) {
    const CameraTraits& t = cam.traits;
    const bool jPort = t.port == PortFamily::J;
    const int64_t at = int64_t{frame} * stride;
    if (bytes) {
        // Byte frames: the grabber's by index; a J-port camera's through the
        // J read-out; the board's by index; the rest through the dispatch.
        switch (t.readOut) {
        case ReadOutVariant::D: return {CalibrationReadOut::D, frame};
        case ReadOutVariant::PciX:
            if (jPort) return {CalibrationReadOut::J, at};
            return {CalibrationReadOut::PciX, frame};
        case ReadOutVariant::Others:
        case ReadOutVariant::Qv3:
        case ReadOutVariant::Qv3C:
        case ReadOutVariant::J:
        case ReadOutVariant::KF:
        case ReadOutVariant::P:
        case ReadOutVariant::TRM: break;
        }
        if (jPort) return {CalibrationReadOut::J, at};
        return {CalibrationReadOut::Dispatch, int64_t{frame} * samples};
    }
    const uint32_t late = frame + kDeepFrameSkip;
    const int64_t lateAt = int64_t{late} * stride;
    if (jPort) return {CalibrationReadOut::J, lateAt};
    // Deep frames: the TR-M read-out's own; the others by the camera's group
    // (the new generation's P and Z frames through the J read-out, the old P
    // frames at their listed addresses), then the board's by index and the
    // rest as QV frames.
    switch (t.readOut) {
    case ReadOutVariant::TRM: return {CalibrationReadOut::TRM, lateAt};
    case ReadOutVariant::Others:
    case ReadOutVariant::Qv3:
    case ReadOutVariant::Qv3C:
    case ReadOutVariant::D:
    case ReadOutVariant::J:
    case ReadOutVariant::KF:
    case ReadOutVariant::P:
    case ReadOutVariant::PciX: break;
    }
    const bool pOrZ = t.group == ModelGroup::P || t.group == ModelGroup::Z;
    if (pOrZ && cam.NewGen()) return {CalibrationReadOut::J, lateAt};
    if (t.group == ModelGroup::P) return {CalibrationReadOut::P, static_cast<int64_t>(addresses[late])};
    if (t.readOut == ReadOutVariant::PciX) return {CalibrationReadOut::PciX, frame};
    return {QvReadOut(cam), at};
}

// The old-generation P cameras keep the addresses of their frames in a list.
bool NeedsAddressList(const CalibrationCamera& cam) { return cam.traits.group == ModelGroup::P && !cam.NewGen(); }

// A frame read into a buffer of the transfer's size and summed, sample by
// sample, into the accumulator.
class FrameSummer {
public:
    FrameSummer(CalibrationCamera& cam, CalibrationServices& services, uint32_t samples, uint32_t depth,
                int32_t pairIndex)
        : m_cam(cam), m_services(services), m_samples(samples), m_kind(KindOf(depth)), m_pairIndex(pairIndex) {}

    bool Allocate() {
        try {
            m_sums.assign(m_samples, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    QV_ERROR Add(const FrameRead& read, int32_t frameIndex) {
        const uint32_t bytes = m_services.ReadBufferBytes(read.readOut, m_cam.file);
        if (bytes == 0) return QV_ERR_FAILED;
        try {
            if (m_buffer.size() < bytes) m_buffer.resize(bytes);
        } catch (const std::bad_alloc&) {
            return QV_ERR_NO_RESOURCES;
        }
        const QV_ERROR result =
            m_services.ReadFrame(read.readOut, read.addressOrIndex, m_buffer.data(), bytes, m_pairIndex, frameIndex);
        if (result != QV_ERR_NONE) return result;
        // A transfer shorter than the level adds nothing past its end.
        const size_t sampleBytes = m_kind == SampleKind::Bytes ? 1 : 2;
        const size_t n = std::min<size_t>(m_samples, bytes / sampleBytes);
        switch (m_kind) {
        case SampleKind::Bytes:
            for (size_t i = 0; i < n; ++i) m_sums[i] += int32_t{m_buffer[i]} * kByteScale;
            break;
        case SampleKind::Signed:
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                std::memcpy(&v, &m_buffer[2 * i], sizeof v);
                m_sums[i] += v;
            }
            break;
        case SampleKind::Unsigned:
            for (size_t i = 0; i < n; ++i) {
                uint16_t v;
                std::memcpy(&v, &m_buffer[2 * i], sizeof v);
                m_sums[i] += v;
            }
            break;
        }
        return QV_ERR_NONE;
    }

    void Store(uint16_t* average, uint32_t shift) const {
        for (size_t i = 0; i < m_sums.size(); ++i) average[i] = static_cast<uint16_t>(m_sums[i] >> shift);
    }

private:
    CalibrationCamera& m_cam;
    CalibrationServices& m_services;
    uint32_t m_samples;
    SampleKind m_kind;
    int32_t m_pairIndex;
    std::vector<int32_t> m_sums;
    std::vector<uint8_t> m_buffer;
};

}  // namespace

QV_ERROR AcquireAndAverage1(CalibrationCamera& cam, CalibrationServices& services, void* /*frameBuffer*/,
                            uint16_t* average, uint32_t shift, uint32_t samples, uint32_t depth) {
    if (average == nullptr || shift > kMaxShift) return QV_ERR_BAD_PARAMETER;
    FrameSummer sum(cam, services, samples, depth, kSensitivityReadPair);
    if (!sum.Allocate()) return QV_ERR_NO_RESOURCES;
    const FrameRead read = IsBytes(depth) ? FrameRead{CalibrationReadOut::Dispatch, 0} : FrameRead{QvReadOut(cam), 0};
    for (uint32_t k = 0; k < (1u << shift); ++k) {
        QV_ERROR result = services.Record(0);
        if (result == QV_ERR_NONE) result = services.Wait(kSingleWaitMs);
        if (result == QV_ERR_NONE) result = sum.Add(read, 0);
        if (result != QV_ERR_NONE) return result;
        services.Progress();
    }
    sum.Store(average, shift);
    return QV_ERR_NONE;
}

QV_ERROR AcquireAndAverage2(CalibrationCamera& cam, CalibrationServices& services, void* /*frameBuffer*/,
                            uint16_t* average, uint32_t shift, uint32_t samples, uint32_t depth, int32_t pairIndex) {
    if (average == nullptr || shift > kMaxShift) return QV_ERR_BAD_PARAMETER;
    const uint32_t frames = 1u << shift;
    FrameSummer sum(cam, services, samples, depth, pairIndex);
    if (!sum.Allocate()) return QV_ERR_NO_RESOURCES;
    const uint32_t stride = FrameStride(cam, samples);

    if (depth > kTwelveBitAbove) {
        QV_ERROR result = services.Record(frames + kBurstExtraFrames);
        if (result == QV_ERR_NONE) result = services.Wait(kBurstWaitMs);
        if (result != QV_ERR_NONE) return result;
        for (uint32_t k = kTwelveBitFirstFrame; k < kTwelveBitFirstFrame + frames; ++k) {
            result = sum.Add({CalibrationReadOut::J, int64_t{k} * stride}, static_cast<int32_t>(k));
            if (result != QV_ERR_NONE) return result;
            services.Progress();
        }
        sum.Store(average, shift);
        return QV_ERR_NONE;
    }

    const bool grabber = cam.traits.readOut == ReadOutVariant::D;
    QV_ERROR result = QV_ERR_NONE;
    if (grabber) result = services.OpenGrab(frames + kBurstExtraFrames);
    if (result == QV_ERR_NONE) {
        result = services.Record(frames + kBurstExtraFrames);
        if (result == QV_ERR_NONE) {
            services.Pause(kBurstSettleMs);
            result = services.Wait(kBurstWaitMs);
        }
        if (grabber) services.CloseGrab();
    }
    if (result != QV_ERR_NONE) return result;

    // The list covers the frames read, the deeper samples' 4 later ones included.
    std::vector<uint64_t> addresses;
    if (NeedsAddressList(cam)) {
        addresses.assign(frames + kBurstExtraFrames + 1, 0);
        result = services.GetAddressList(static_cast<uint32_t>(addresses.size()), addresses.data());
        if (result != QV_ERR_NONE) return result;
    }
    const bool bytes = IsBytes(depth);
    for (uint32_t i = kFirstFrame; i < kFirstFrame + frames; ++i) {
        const FrameRead read = BurstFrame(cam, bytes, i, stride, samples, addresses);
        result = sum.Add(read, static_cast<int32_t>(bytes ? i : i + kDeepFrameSkip));
        if (result != QV_ERR_NONE) return result;
        services.Progress();
    }
    sum.Store(average, shift);
    return QV_ERR_NONE;
}
