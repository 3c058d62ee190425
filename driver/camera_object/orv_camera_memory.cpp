// Access to the frames a camera keeps in its memory: recorded frame N, the
// newest frames while recording, synchronous grabs, raw reads, the memory
// size, frame addresses, transfer statistics, the sections of a multi-section
// recording and the camera's video output. Every frame read goes through
// CameraReadData (or the read seam of a test); these methods choose its
// address, buffer, options and time-out.
//
// Legend: S the current settings record; t the camera's traits, or a frame's
// bytes in memory (its source size) where a number; Z the bytes of one image
// in the caller's buffer; A a frame's byte address in camera memory, u the
// bytes from one frame to the next there and L the sensor's row length; w the
// frame's slot (twice the index for a pair); s the select word of a read, or a
// region's size; i the frame's index as the read-out takes it; b the binned
// ROI, or the binning factor where a number; W, H the ROI's width and height;
// bs the binned ROI; dc, dr the dark columns and rows; k7, k5 the frames the
// live buffer holds; P a P5 frame's samples; h a J4 frame's rows with its dark
// rows; d the pixel depth; N the frames of the recording (or of the request)
// and F the index of its first; r a result, or the oldest slot of the ring; j,
// k positions in a list of frames; n a count of samples (Pack10), or the frame
// two behind the newest; R the time left of a grab's time-out; g the family's
// protocol group; v a value held against a range.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "camera/acquisition_rules.h"
#include "camera/camera_parameters.h"
#include "camera/frame_header.h"
#include "camera/models/interface_types.h"
#include "camera/p_group_blocks.h"
#include "camera/size_rules.h"
#include "camera/zoom.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "imaging/readout/readout_context.h"

using namespace acquisition;

namespace {

constexpr int32_t kReadTimeoutMs = 5000;
constexpr int32_t kLiveTimeoutMs = 1000;
// Flags of a read.
constexpr int32_t kRawRead = kReadOutUndecoded;
constexpr int32_t kSingleAttempt = kReadOutSecondRawMode;
// A raw read tries five times; a read of only zero words is taken the third time.
constexpr int kRawAttempts = 5;
constexpr int kZeroReadsTaken = 3;
// The alternating-exposure bit of the settings flag word.
constexpr uint32_t kAlternatingFlag = 1u << 3;
// The pipe flag of a camera that merges double exposures itself.
constexpr uint32_t kPipeCameraMerges = 1u << 31;
// The memory-information item of the port: the size in bytes.
constexpr uint32_t kInfoMemorySize = 1;
constexpr uint64_t kPlayerMemoryBytes = uint64_t{1} << 32;
// Sections of a multi-section (BROC) recording.
constexpr uint32_t kBrocSections = 256;
// Names of a frame-grabber camera's disk recording.
constexpr size_t kWriteToDiskNameChars = 32;
// The oldest cameras' memory banks, probed one by one.
constexpr uint64_t kQv3BankBytes = 0x28000000u, kQv6BankBytes = 0x3F914C1Bu, kBankBytes = 0x40000000u;
// A synchronous grab on the D5 records four frames ahead of its reads.
constexpr uint32_t kD5GrabFrames = 4;
// An index with every bit set asks the video output for the camera's own pair.
constexpr uint32_t kVideoIndexAll = 0xFFFFFFFFu;
// Firmware from which J-family cameras drive a video output.
constexpr uint32_t kJVideoAfterFirmware = 135;
constexpr uint8_t kVideoVariant7 = 7, kVideoVariant5 = 5;

// Bytes of the widest merged pixel (three 16-bit words), for the merge's own buffer.
constexpr uint64_t kMergedPixelBytes = 6;

// The caller's image format and pixel depth, saved when a read of recorded
// frames begins and put back on every way out; meanwhile the alternating
// exposure modes read at the depth of their pairs.
class SavedImageFormat {
public:
    explicit SavedImageFormat(COrvCamera& cam)
        : m_settings(cam.m_Settings.m_CamFile.Settings), format(m_settings.nImgFormat), depth(m_settings.nPixDepth) {
        if (m_settings.nExpMode > 1) cam.SetXEDRPixelDepth(depth);
    }
    ~SavedImageFormat() { Restore(); }
    SavedImageFormat(const SavedImageFormat&) = delete;
    SavedImageFormat& operator=(const SavedImageFormat&) = delete;
    void Restore() {
        m_settings.nImgFormat = format;
        m_settings.nPixDepth = depth;
    }

private:
    _CAMERA_SETTINGS& m_settings;

public:
    const uint32_t format, depth;
};

// Images a read of `frames` frames writes into the caller's buffer: a pair
// takes two slots even when one frame is asked for.
uint64_t ImagesWritten(uint32_t frames, const _CAMERA_SETTINGS& S) {
    return std::max<uint32_t>(frames, S.nExpMode > 1 ? 2 : 1);
}

}  // namespace

QV_ERROR COrvCamera::ReadFrame(int64_t address, void* buffer, int32_t pairIndex, int32_t mode1, int32_t mode2,
                               int32_t flags, int32_t timeoutMs, int32_t frameIndex) {
    if (m_ReadSeam.read != nullptr)
        return m_ReadSeam.read(m_ReadSeam.context, {&m_Settings.m_CamFile, address, buffer, pairIndex, mode1, mode2,
                                                    flags, timeoutMs, frameIndex});
    return CameraReadData(&m_Settings.m_CamFile, address, buffer, pairIndex, mode1, mode2, flags, timeoutMs,
                          frameIndex);
}

QV_ERROR COrvCamera::ReadRawImage(int64_t address, void* buffer, uint32_t length, int single, int pair) {
    std::memset(buffer, 0, length);
    const int32_t flags = (single != 0 ? kSingleAttempt : 0) | kRawRead;
    const auto read = [&] { return ReadFrame(address, buffer, pair, 0, 0, flags, kReadTimeoutMs, 0); };
    if (single != 0) return read();
    const auto* words = static_cast<const uint32_t*>(buffer);
    int zeroReads = 0;
    for (int attempt = 1;; ++attempt) {
        const QV_ERROR r = read();
        bool zeroRead = false;
        if (r == QV_ERR_NONE) {
            if (std::any_of(words, words + length / 4, [](uint32_t w) { return w != 0; })) return QV_ERR_NONE;
            if (++zeroReads == kZeroReadsTaken) return QV_ERR_NONE;
            zeroRead = true;
        }
        // A zero read in the last attempt grants one more.
        if (attempt == kRawAttempts && zeroRead) continue;
        if (attempt >= kRawAttempts) return r;
    }
}

QV_ERROR COrvCamera::ReadMemoryFrame(uint32_t startLo, uint32_t startHi, uint32_t index, void* image, int check) {
    auto* buffer = static_cast<uint8_t*>(image);
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const CameraTraits& t = m_Sensor.m_Traits;
    if (check != 0) {
        const bool zOrPciX = t.group == ModelGroup::Z || t.group == ModelGroup::PciX;
        const bool skip = (m_Acq.m_bRecording != 0 && zOrPciX) || (m_Acq.m_bRecording == 0 && View().TrmhFirmware()) ||
                          ((t.group == ModelGroup::KF || t.group == ModelGroup::BN) && S.nJpeg == 2);
        if (!skip) {
            const QV_ERROR available = Available();
            if (available != QV_ERR_NONE) return available;
        }
    }
    if (const QV_ERROR refused = RefuseUnreadableSettings(); refused != QV_ERR_NONE) return refused;
    // The caller's buffer holds one image of the caller's format and depth.
    const uint32_t callerBytes = ComputeImageSizeInBytes();
    const SavedImageFormat saved(*this);
    const uint32_t Z = ComputeImageSizeInBytes();
    const uint64_t start = uint64_t{startHi} << 32 | startLo;
    const bool pair = S.nExpMode == 3;
    // The exposure modes that merge read their frames at the merge's depth, a
    // pair as two images: into a buffer of their own, so that only the merged
    // image, at the caller's format and depth, reaches the caller's buffer.
    // The buffer starts zeroed: what a read leaves unwritten (a frame shorter
    // than its slot, a merge that keeps the first image as read) is the same
    // zeros on every run, never what the heap held before.
    const bool merges = S.nExpMode > 1;
    const auto mergedWidth = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiWidth));
    const auto mergedHeight = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiHeight));
    std::unique_ptr<uint8_t[]> merging;
    uint8_t* const caller = buffer;
    if (merges) {
        const uint64_t pixels = uint64_t{mergedWidth} * mergedHeight;
        const uint64_t bytes =
            std::max({uint64_t{Z} * (pair ? 2 : 1), uint64_t{callerBytes}, pixels * kMergedPixelBytes});
        // No image of any camera is larger than a 32-bit count of bytes.
        if (bytes <= UINT32_MAX) merging.reset(new (std::nothrow) uint8_t[bytes]());
        if (!merging) return QV_ERR_NO_RESOURCES;
        buffer = merging.get();
    }
    const bool odd = (S.nFlags1 & kAlternatingFlag) != 0 && !pair && (index & 1) != 0;
    const int32_t oddSel = odd ? 1 : 0;
    const bool rawPlayer = m_Id.m_nInterface == kInterfaceRawPlayer;
    const bool newGen = m_Id.m_bNewGen != 0;
    const roi::Size b = sizes::Binned(S);
    const uint32_t w = pair ? 2 * index : index;
    QV_ERROR r = QV_ERR_NONE;

    if (t.group == ModelGroup::P && !newGen) {
        // The frame index goes with the recording's own address.
        const auto i = static_cast<int32_t>(index);
        r = ReadFrame(static_cast<int64_t>(start), buffer, 0, 0, 0, 0, kReadTimeoutMs, i);
        if (r == QV_ERR_NONE && pair)
            r = ReadFrame(static_cast<int64_t>(start + (10 * uint64_t{b.width} * b.height + 7) / 8), buffer + Z, 0, 0,
                          0, 0, kReadTimeoutMs, i);
    } else if (t.group == ModelGroup::J || t.group == ModelGroup::P || (t.group == ModelGroup::Z && newGen)) {
        uint64_t stride = ComputeFrameSourceSize(&S);
        if (pair) stride *= 2;
        const uint64_t A = start + uint64_t{index} * stride;
        const int32_t s = m_Id.m_nInterface == kInterfaceFlashPlayer ? static_cast<int32_t>(index) : 1 - oddSel;
        if (m_Settings.m_CamFile.bFwXdrMerge != 0 && pair && (S.nPipeFlags & kPipeCameraMerges) != 0 && !rawPlayer) {
            if (m_pPort != nullptr) {
                const PortLock lock(m_pPort);
                if (lock.Held()) m_pPort->PreReadImage(static_cast<uint32_t>(A), static_cast<uint32_t>(A >> 32), 0);
            }
            r = ReadFrame(static_cast<int64_t>(A + stride / 2), buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
        } else {
            r = ReadFrame(static_cast<int64_t>(A), buffer, s, 0, 0, 0, kReadTimeoutMs, 0);
            if (r == QV_ERR_NONE && pair)
                r = ReadFrame(static_cast<int64_t>(A + stride / 2), buffer + Z, s, 0, 0, 0, kReadTimeoutMs, 0);
        }
    } else if (t.group == ModelGroup::PciX) {
        // The board reads one frame at a time, by its number, and the player
        // one record; a pair is two frames, slots w and w + 1, as the other
        // families keep theirs, so that the merge has its second image read
        // too. A pair whose second frame is missing fails that read.
        const uint64_t u = rawPlayer ? ComputeFrameSourceSize(&S) : 1;
        const uint64_t A = (rawPlayer ? start : 0) + uint64_t{w} * u;
        r = ReadFrame(static_cast<int64_t>(A), buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && pair)
            r = ReadFrame(static_cast<int64_t>(A + u), buffer + Z, 1 - oddSel, 0, 0, 0, kReadTimeoutMs, 0);
    } else if ((t.group == ModelGroup::KF || t.group == ModelGroup::BN) && !rawPlayer) {
        // Frame numbers: a pair's second frame is the slot after its first.
        r = ReadFrame(w, buffer, 0, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && pair) r = ReadFrame(w + 1, buffer + Z, 0, 0, 0, 0, kReadTimeoutMs, 0);
    } else if (t.port == PortFamily::Grabber && !rawPlayer) {
        r = ReadFrame(w, buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && pair) r = ReadFrame(w + 1, buffer + Z, 1 - oddSel, 0, 0, 0, kReadTimeoutMs, 0);
    } else {
        const uint32_t L = m_Settings.m_CamFile.nMaxWidth;
        uint64_t u = uint64_t{sizes::Binning(S)} * S.nRoiHeight * L;
        if (rawPlayer) {
            if (t.line == SensorLine::Qv3)  // 10-bit samples, 5 bytes per 4
                u = u / 4 * 5;
            else if (t.line == SensorLine::D5)
                u = uint64_t{m_Sensor.m_nDarkCols + L} * sizes::Binning(S) * S.nRoiHeight;
            else if (t.group == ModelGroup::KF || t.group == ModelGroup::BN)
                u = uint64_t{b.width} * b.height + 1024;
            else if (t.trMini)  // the download's records, as the player steps by them
                u = ComputeFrameSourceSize(&S);
            if (S.bPlus != 0) u /= 2;
            const uint64_t align = m_Id.m_nMemConfig != 0 ? 4096 : 512;
            u = (u + align - 1) / align * align;
            if (S.bPlus != 0) u *= 2;
        }
        const uint64_t A = start + uint64_t{w} * u;
        r = ReadFrame(static_cast<int64_t>(A), buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && pair)
            r = ReadFrame(static_cast<int64_t>(A + u), buffer + Z, 1 - oddSel, 0, 0, 0, kReadTimeoutMs, 0);
    }
    if (r != QV_ERR_NONE) return r;
    if (merges) {
        GenerateXEDRImage(buffer, buffer + Z, mergedWidth, mergedHeight, Z, buffer, saved.depth);
        std::memcpy(caller, buffer, callerBytes);
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data,
                                uint32_t length) {
    constexpr uint32_t kWordBytes = 4;
    if (type == QV_MEM_IMAGE && length > kWordBytes) {
        // The frame's geometry decides what the read writes: the caller's buffer must hold it.
        if (length < ComputeImageSizeInBytes()) return QV_ERR_BUFFER_TOO_SMALL;
        if (const QV_ERROR refused = RefuseUnreadableSettings(); refused != QV_ERR_NONE) return refused;
        const int64_t address = static_cast<int64_t>(uint64_t{addressHigh} << 32 | addressLow);
        return ReadFrame(address, data, 0, 0, 0, kReadOutMemoryBlock, kReadTimeoutMs, 0);
    }
    if (m_pPort == nullptr || m_pPort->ReadMemory(type, addressLow, addressHigh, data, length) != 0)
        return QV_ERR_FAILED;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraMemorySize(int64_t& size) {
    const CameraTraits& t = m_Sensor.m_Traits;
    if (m_Id.m_nInterface == kInterfaceFlashPlayer || m_Id.m_nInterface == kInterfaceRawPlayer) {
        size = static_cast<int64_t>(kPlayerMemoryBytes);
        return QV_ERR_NONE;
    }
    if (!t.firstQv && t.group != ModelGroup::Other) {
        uint32_t lo = 0, hi = 0;
        const PortLock lock(m_pPort);
        if (lock.Held()) m_pPort->ReadInfo(kInfoMemorySize, &lo, &hi);
        size = static_cast<int64_t>(uint64_t{hi} << 32 | lo);
        return QV_ERR_NONE;
    }
    // The oldest cameras are probed bank by bank: a bank whose middle reads
    // back erased (all 0xFF) after a recording is not fitted. The probe records.
    const uint64_t bank = t.line == SensorLine::Qv3   ? kQv3BankBytes
                          : t.line == SensorLine::Qv6 ? kQv6BankBytes
                                                      : kBankBytes;
    size = static_cast<int64_t>(bank);
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    if (m_Id.m_bColor == 1) {
        S.nPixDepth = 8;
        S.nImgFormat = 0;
    }
    const auto leave = [&](QV_ERROR r) {
        if (m_Id.m_bColor == 1) {
            S.nPixDepth = 24;
            S.nImgFormat = 2;
        }
        return r;
    };
    std::vector<uint8_t> scratch;
    try {
        scratch.assign(2 * size_t{m_Settings.m_CamFile.nMaxPixels}, 0);
    } catch (const std::bad_alloc&) {
        return leave(QV_ERR_FAILED);
    }
    constexpr size_t kProbeFrom = 16, kProbeBytes = 1024;
    if (scratch.size() < kProbeFrom + kProbeBytes) scratch.resize(kProbeFrom + kProbeBytes);
    const auto erased = [&](size_t from) {
        return std::all_of(scratch.begin() + static_cast<std::ptrdiff_t>(from),
                           scratch.begin() + static_cast<std::ptrdiff_t>(from + kProbeBytes),
                           [](uint8_t v) { return v == 0xFF; });
    };
    uint32_t count = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint64_t base = k * bank;
        QV_ERROR r = ReadFrame(static_cast<int64_t>(base + bank / 2), scratch.data(), -1, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && !erased(kProbeFrom)) {
            ++count;
            continue;
        }
        CameraRecord(&m_Settings.m_CamFile, static_cast<int64_t>(base), 0, 0, 0);
        CameraWait(500);
        CameraRecord(&m_Settings.m_CamFile, static_cast<int64_t>(base + bank / 2), 0, 0, 0);
        CameraWait(500);
        r = ReadFrame(static_cast<int64_t>(base), scratch.data(), -1, 0, 0, 0, kReadTimeoutMs, 0);
        if (r != QV_ERR_NONE) return leave(r);
        if (erased(0)) break;
        ++count;
    }
    const uint16_t limit = m_Settings.m_CamFile.wMaxMemBanks;
    if (limit != 0) count = std::min<uint32_t>(count, limit);
    size = static_cast<int64_t>(count * bank);
    return leave(QV_ERR_NONE);
}

QV_ERROR COrvCamera::GetAddressList(uint32_t first, uint32_t count, uint64_t* out, int plain) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (group != ModelGroup::P && group != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const auto refresh = [&] {
        m_pPort->GetPortParameter(QVP_REC_MODE, &S.nRecMode);
        m_pPort->GetPortParameter(QVP_FRAMES, &S.nFrames);
        m_pPort->GetPortParameter(QVP_1ST_FRM_IDX, &S.nFirstFrameIdx);
    };
    if (m_Id.m_bNewGen != 0) {
        const uint64_t start = uint64_t{S.nStartAddrHi} << 32 | S.nStartAddrLo;
        {
            const PortLock lock(m_pPort);
            if (lock.Held()) refresh();
        }
        const uint64_t t = ComputeFrameSourceSize(&S);
        const uint32_t N = S.nFrames, F = S.nFirstFrameIdx;
        if (S.nRecMode != 0 && plain == 0 && F <= N && count >= N) {
            uint32_t k = 0;
            for (uint32_t j = F; j < N; ++j) out[k++] = start + j * t;
            for (uint32_t j = 0; j < F; ++j) out[k++] = start + j * t;
        } else {
            for (uint32_t j = 0; j < count; ++j) out[j] = start + j * t;
        }
        return QV_ERR_NONE;
    }
    std::vector<uint32_t> list(count);
    {
        const PortLock lock(m_pPort);
        if (!lock.Held() || m_pPort->GetAddressList(first, count, list.data()) != 0) return QV_ERR_PORT;
        refresh();
    }
    const uint64_t unit = uint64_t{kPGroupBlockBytes} * (S.bPlus != 0 ? 2 : 1);  // addresses count blocks
    const uint32_t N = S.nFrames, F = S.nFirstFrameIdx;
    if (S.nRecMode != 0 && plain == 0 && F <= N && count >= uint64_t{N} + 1) {
        // The camera's ring of N + 1 slots, oldest first.
        const uint32_t r = (F + 2) % (N + 1);
        S.nFirstFrameIdx = r;
        uint32_t k = 0;
        for (uint32_t j = r; j <= N; ++j) out[k++] = list[j] * unit;
        for (uint32_t j = 0; j < r; ++j) out[k++] = list[j] * unit;
    } else {
        for (uint32_t j = 0; j < count; ++j) out[j] = list[j] * unit;
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadStatistics(_QV_STATISTICS* out) {
    *out = {};
    out->nTotalMs = m_Stats.nTotalMs;
    out->nReadMs = m_Stats.nReadMs;
    out->nOtherMs = m_Stats.nOtherMs;
    out->nBytesLo = static_cast<uint32_t>(m_Stats.nBytes);
    out->nBytesHi = static_cast<uint32_t>(m_Stats.nBytes >> 32);
    const ModelGroup g = m_Sensor.m_Traits.group;
    if (m_pPort != nullptr && (g == ModelGroup::J || g == ModelGroup::P || g == ModelGroup::Z)) {
        const auto read = [&](uint32_t id, uint32_t& word) {
            if (m_pPort->GetPortParameter(id, &word) != 0) word = 0;
        };
        read(QVP_STAT_SEGS_LO, out->nSegmentsLo);
        read(QVP_STAT_SEGS_HI, out->nSegmentsHi);
        read(QVP_STAT_RESENT_LO, out->nResentLo);
        read(QVP_STAT_RESENT_HI, out->nResentHi);
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::GetBrocParameters(_QV_BROC_SECTION* sections, uint32_t count) {
    if (!m_FwInfo.Has(kFwBurstRecording) || m_pPort == nullptr) return QV_ERR_NOT_SUPPORTED;
    std::vector<uint32_t> lo(kBrocSections), hi(kBrocSections), time(kBrocSections), firstFrame(kBrocSections);
    m_pPort->GetPortBrocParameter(QVP_STARTADDRLO, lo.data());
    m_pPort->GetPortBrocParameter(QVP_STARTADDRHI, hi.data());
    m_pPort->GetPortBrocParameter(QVP_BROC_SECT_TIME, time.data());
    m_pPort->GetPortBrocParameter(QVP_1ST_FRM_IDX, firstFrame.data());
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const uint32_t length = S.nBrocLen;
    for (uint32_t k = 0; k < std::min(count, kBrocSections); ++k) {
        const uint32_t first = (S.nExpMode == 3 ? firstFrame[k] / 2 : firstFrame[k]) + 1;
        // Without a section length the first frames stay as the camera counts them.
        sections[k] = {lo[k], hi[k], length != 0 ? first % length : first, time[k]};
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::VideoPlayback(uint32_t mode, uint32_t value2, uint32_t value3, uint32_t frames, uint32_t from,
                                   uint32_t to) {
    const CameraView cam = View();
    if (m_pPort == nullptr) return QV_ERR_PORT;
    int32_t r;
    if (cam.TrmhFirmware()) {
        r = mode != 0 ? m_pPort->PlayBackVideo(value2, value3, frames, mode, from, to)
                      : m_pPort->PlayBackVideo(0, 0, 0, 0, 0, 0);
    } else {
        const uint8_t variant = m_FwInfo.VariantByte();
        const bool video =
            (m_Sensor.m_Traits.group == ModelGroup::J && m_Id.m_nFirmware > kJVideoAfterFirmware) ||
            (cam.traits.group == ModelGroup::Z && (variant == kVideoVariant7 || variant == kVideoVariant5)) ||
            m_Sensor.m_Traits.trMini;
        if (!video) return QV_ERR_NOT_SUPPORTED;
        r = mode == 0 ? m_pPort->PlayBackVideo(0, 0, 0, 0, 0, 0)
                      : m_pPort->PlayBackVideo(value2, value3, frames, mode > 1 ? 1 : 0, from, to);
    }
    return r != 0 ? QV_ERR_PORT : QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadToVideo(uint32_t startLo, uint32_t startHi, uint32_t index) {
    const uint8_t variant = m_FwInfo.VariantByte();
    const bool video =
        (m_Sensor.m_Traits.group == ModelGroup::J && m_Id.m_bNewGen != 0) ||
        (m_Sensor.m_Traits.group == ModelGroup::Z && (variant == kVideoVariant7 || variant == kVideoVariant5)) ||
        m_Sensor.m_Traits.trMini;
    if (!video) return QV_ERR_NOT_SUPPORTED;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    int32_t r;
    if (m_Settings.m_CamFile.bFwXdrMerge != 0 && S.nExpMode == 3 && (S.nPipeFlags & kPipeCameraMerges) != 0) {
        if (index == kVideoIndexAll) {
            r = m_pPort->PreReadImage(0, 0, 0);
            if (r == 0) r = m_pPort->ReadToVideo(startLo, startHi, index);
        } else {
            const uint64_t t = ComputeFrameSourceSize(&S);
            const uint64_t A = (uint64_t{startHi} << 32 | startLo) + uint64_t{index} * 2 * t;
            r = m_pPort->PreReadImage(static_cast<uint32_t>(A), static_cast<uint32_t>(A >> 32), 0);
            if (r == 0) r = m_pPort->ReadToVideo(static_cast<uint32_t>(A + t), static_cast<uint32_t>((A + t) >> 32), 0);
        }
    } else {
        r = m_pPort->ReadToVideo(startLo, startHi, index);
    }
    return r != 0 ? QV_ERR_PORT : QV_ERR_NONE;
}

QV_ERROR COrvCamera::ConfigureWriteToDisk(uint32_t mode, const char* name, const char* text, uint32_t value) {
    if (m_Sensor.m_Traits.port != PortFamily::Grabber) return QV_ERR_NOT_SUPPORTED;
    const size_t length = name != nullptr ? strnlen(name, kWriteToDiskNameChars + 1) : 0;
    if (length == 0 || length > kWriteToDiskNameChars) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_NO_RESOURCES;
    // The plug-in takes writable texts: it gets copies.
    std::vector<char> nameCopy(name, name + length + 1);
    std::vector<char> textCopy;
    if (text != nullptr) textCopy.assign(text, text + std::strlen(text) + 1);
    if (m_pPort->ConfigureWriteToDisk(mode, nameCopy.data(), text != nullptr ? textCopy.data() : nullptr, value) != 0)
        return QV_ERR_NO_RESOURCES;
    return QV_ERR_NONE;
}

namespace {

constexpr uint64_t Pack10(uint64_t n) { return (10 * n + 7) / 8; }
// The old P family's address list: from entry 16256 with later firmware and hardware.
constexpr uint32_t kAddressListLateFirst = 16256;
constexpr uint32_t kAddressListLateFirmware = 74, kAddressListLateHardware = 88;
constexpr uint32_t kAddressListEntries = 8;

}  // namespace

// The byte address of the live buffer's second image: the live buffer holds
// three or five frames, seven with the seven-slot firmware.
uint64_t COrvCamera::LiveSecondImageAddress() {
    const CameraView cam = View();
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const bool native = cam.RealSize();
    const bool seven = m_Settings.m_CamFile.bFwFeature3 != 0;
    const uint64_t k7 = seven ? 7 : 3, k5 = seven ? 7 : 5;
    const uint32_t b = sizes::Binning(S), W = S.nRoiWidth, H = S.nRoiHeight;
    const uint64_t dc = m_Sensor.m_nDarkCols, dr = m_Sensor.m_nDarkRows;
    const roi::Size bs = sizes::Binned(S);
    const uint64_t plain = uint64_t{W} * H * b * b;
    const RoiFamily family = m_Sensor.m_Traits.roiFamily;
    const LiveSecond rule = m_Sensor.m_Traits.liveSecond;
    if (rule == LiveSecond::AddressListEntry3 || rule == LiveSecond::AddressListEntry7) {
        const bool late = m_Id.m_nFirmware > kAddressListLateFirmware && m_Id.m_nHwVersion > kAddressListLateHardware;
        std::array<uint64_t, kAddressListEntries> list{};
        if (GetAddressList(late ? kAddressListLateFirst : 0, kAddressListEntries, list.data(), 1) != QV_ERR_NONE)
            return 0;
        return list[rule == LiveSecond::AddressListEntry7 ? 7 : 3];
    }
    const auto real = [&](roi::Size converted) { return native ? bs : converted; };
    const auto area = [](roi::Size s, uint64_t addW, uint64_t addH) { return (s.width + addW) * (s.height + addH); };
    switch (rule) {
    case LiveSecond::AddressListEntry3:
    case LiveSecond::AddressListEntry7: break;
    case LiveSecond::J3Window: return Pack10(native ? plain : area(sizes::J3Index(S.nHdRoi, bs), 0, 0)) * k7;
    case LiveSecond::J3Early: return Pack10(S.nHdRoi == 2 && !native ? area(sizes::J3Index(2, bs), 0, 0) : plain) * k7;
    case LiveSecond::P5: {
        uint64_t P = plain;
        if (!native && S.nHdRoi > 1)
            P = area(sizes::P5Index(S.nHdRoi, bs), dc, 0);
        else if (m_Settings.m_CamFile.nSensorVariant != 0)
            P = uint64_t{b} * b * H * (dc + W);
        return Pack10(P) * k7;
    }
    case LiveSecond::Z5:
        return Pack10(area(S.nHdRoi > 1 ? sizes::Z5Index(S.nHdRoi, bs) : real(sizes::Z5Real(bs)), dc, 0)) * k7;
    case LiveSecond::J10: {
        const roi::Size s = S.nHdRoi > 1               ? sizes::J10Index(S.nHdRoi, bs)
                            : family == RoiFamily::J10 ? real(sizes::J10Real(bs))
                                                       : bs;
        return 5 * area(s, dc, dr) / 4 * k5;
    }
    case LiveSecond::Z7:
        return Pack10(area(real(family == RoiFamily::Z7 ? sizes::Z7Real(bs) : sizes::TR7Real(bs)), dc, 0)) * k7;
    case LiveSecond::TrMini: {
        // The TRMH body has no resizer: its frame is the binned region.
        roi::Size s = bs;
        if (family == RoiFamily::TR7M)
            s = real(sizes::TR7MReal(cam, bs));
        else if (family == RoiFamily::TR9M)
            s = real(sizes::Z9Real(bs));
        uint64_t bytes = Pack10(area(s, dc, 0));
        if (m_Id.m_nFirmware >= kTrMiniFrameHeaderFirmware) bytes += kFrameHeaderBytes;
        return bytes * 7;
    }
    case LiveSecond::Z9: return Pack10(area(family == RoiFamily::Z9 ? real(sizes::Z9Real(bs)) : bs, dc, 0)) * 7;
    case LiveSecond::J4: {
        const uint64_t h = uint64_t{bs.height} + dr;
        if (m_Id.m_bNewGen != 0) return Pack10((bs.width + dc) * h) * k5;
        if (m_Settings.m_CamFile.nSensorVariant <= 1) return (bs.width + dc) * h * k5;
        return (dc + m_Settings.m_CamFile.nMaxWidth) * h * k5;
    }
    case LiveSecond::NewGenP4: return Pack10(area(bs, dc, dr)) * k5;
    case LiveSecond::Resized10: {
        roi::Size s = bs;
        if (family == RoiFamily::J7)
            s = real(sizes::J7Rule(S, bs));
        else if (family == RoiFamily::J8)
            s = real(sizes::J8Rule(S, bs));
        else
            s = real(sizes::J3SReal(bs));
        return 5 * area(s, dc, dr) / 4 * k5;
    }
    case LiveSecond::ByDepth: break;
    }
    const uint64_t d = S.nPixDepth;
    const uint64_t bytes = (d * plain + 7) / 8 * 3;
    return d >= 24 ? bytes / 3 : bytes;
}

uint32_t COrvCamera::LatestFrameIndex() {
    uint32_t index = 0;
    const PortLock lock(m_pPort);
    if (!lock.Held() || m_pPort->GetLatestFrameIndex(&index) != 0) index = 0;
    return index;
}

QV_ERROR COrvCamera::MemoryPreview(QV_FRAME* frame, uint32_t* index) {
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const CameraTraits& t = m_Sensor.m_Traits;
    if (!CanTrigger(t, m_Id.m_nFirmware)) return QV_ERR_NOT_SUPPORTED;
    if (m_Acq.m_bTriggerActive != 0) return QV_ERR_NONE;
    if (frame != nullptr && (frame->pBuffer == nullptr || frame->nFrames == 0)) return QV_ERR_BAD_PARAMETER;
    if (const QV_ERROR refused = RefuseUnreadableSettings(); refused != QV_ERR_NONE) return refused;
    SavedImageFormat saved(*this);
    const uint64_t Z = ComputeImageSizeInBytes();
    // Every image a path writes must fit: nFrames, and both of a pair.
    if (frame != nullptr && frame->nBufferSize < ImagesWritten(frame->nFrames, S) * Z) return QV_ERR_BUFFER_TOO_SMALL;
    auto* out = frame != nullptr ? static_cast<uint8_t*>(frame->pBuffer) : nullptr;
    const uint64_t start = uint64_t{S.nStartAddrHi} << 32 | S.nStartAddrLo;
    const bool zGroup = t.group == ModelGroup::Z;
    const bool trMini = t.trMini;
    uint32_t idx = 0;
    QV_ERROR r = QV_ERR_NONE;
    const auto pendingMotionTrigger = [&] {
        if (m_Acq.m_bMTStartPending == 0) return;
        const PortLock lock(m_pPort);
        if (!lock.Held()) return;
        SetMTConfigurationAndStart(&S);
        m_Acq.m_bMTStartPending = 0;
    };

    if (t.group == ModelGroup::J || t.group == ModelGroup::P || t.group == ModelGroup::Z) {
        saved.Restore();
        if (frame == nullptr) {
            idx = LatestFrameIndex();
            if (index != nullptr) *index = idx;
            return QV_ERR_NONE;
        }
        const uint8_t variant = m_FwInfo.VariantByte();
        const bool video = (t.group == ModelGroup::J && m_Id.m_bNewGen != 0) ||
                           (zGroup && (variant == kVideoVariant7 || variant == kVideoVariant5)) || trMini;
        const bool diskMode = S.nProp == 2 || S.nProp == 3 || S.nProp == 5;
        const bool diskSaving = zGroup && m_Acq.m_nCamState == QV_STATE_DISK_SAVING;
        if (video && S.nHdmiMode == 3) {
            {
                const PortLock lock(m_pPort);
                const int32_t got = !lock.Held() ? 1
                                    : diskMode   ? m_pPort->GetTotRecFrames(&idx)
                                                 : m_pPort->GetLatestFrameIndex(&idx);
                if (got != 0) idx = 0;
            }
            if (S.nExpMode == 3) idx = (idx / 2) & ~1u;
            const uint32_t shown = idx != 0 ? idx - 1 : 0;
            if (diskMode) {
                if (diskSaving) {
                    r = QV_ERR_DISK_SAVING;
                } else if (!trMini) {
                    const uint32_t ddr = ComputeStreamingDDRFrames(&S);
                    if (ddr != 0) idx %= ddr;
                    r = ReadToVideo(ComputeLiveBufSize(), 0, idx != 0 ? idx - 1 : 0);
                }
            } else if (!trMini) {
                r = ReadToVideo(S.nStartAddrLo, S.nStartAddrHi, shown);
            }
        } else if (S.nExpMode == 3 && !(t.group == ModelGroup::P && m_Id.m_bNewGen == 0)) {
            idx = (LatestFrameIndex() / 2) & ~1u;
            uint64_t address = start;
            if (S.nRecMode == 2 && m_FwInfo.Has(kFwBurstRecording)) {
                uint32_t section = 0;
                if (m_pPort->GetPortParameter(QVP_BROC_CURR_SECT, &section) != 0) section = 0;
                address = start + uint64_t{section} * S.nBrocLen * ComputeFrameSize(&S, 0);
            }
            if (S.nProp == 5 || S.nProp == 2) address = ComputeLiveBufSize();
            r = ReadMemoryFrame(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), idx, out, 0);
        } else {
            if (m_Acq.m_bLive != 0 && DacCheckOf(t) == DacCheck::D10) CameraCheckDACs10();
            idx = LatestFrameIndex();
            if (S.nExpMode == 1) {
                // An even index is lowered to the odd frame below it; index 0 has none and stays.
                if (trMini)
                    idx = (idx & 1) == 0 && idx != 0 ? idx - 1 : idx;
                else
                    idx &= ~1u;
            }
            if (diskSaving) {
                r = QV_ERR_DISK_SAVING;
            } else if (S.nExpMode == 1) {
                const uint64_t step = ComputeFrameSourceSize(&S);
                uint64_t address = m_Acq.m_bLive != 0 ? idx : start + uint64_t{idx} * step;
                for (uint32_t k = 0; k < frame->nFrames; ++k, address += step) {
                    r = ReadFrame(static_cast<int64_t>(address), out + k * Z, 0, 0, 0, 0, kReadTimeoutMs, 0);
                    if (r != QV_ERR_NONE) break;
                }
            } else {
                r = ReadFrame(0, out, 0, 1, 1, 0, kLiveTimeoutMs, 0);
            }
        }
        pendingMotionTrigger();
        frame->nResult = r;
        if (zGroup && (S.nProp == 5 || S.nProp == 2) && m_Acq.m_bLive == 0) {
            uint32_t state = 0;
            const PortLock lock(m_pPort);
            if (lock.Held() && m_pPort->GetPortParameter(QVP_DISK_STATE, &state) == 0 && state == 1)
                r = QV_ERR_DISK_WRITE;
        }
    } else if (t.group == ModelGroup::PciX) {
        idx = LatestFrameIndex();
        if (frame != nullptr) {
            if (S.nExpMode == 1) {
                idx = (idx & 0xFFFF) & ~1u;
                for (uint32_t k = 0; k < frame->nFrames; ++k) {
                    r = ReadFrame(idx + k, out + k * Z, 0, 0, 0, 0, kReadTimeoutMs, 0);
                    if (r != QV_ERR_NONE) break;
                }
            } else {
                r = ReadFrame(0, out, 0, 1, 1, 0, kReadTimeoutMs, 0);
            }
            pendingMotionTrigger();
            frame->nResult = r;
        }
    } else {
        // The oldest cameras keep two frames behind the newest.
        idx = LatestFrameIndex();
        const uint32_t N = S.nFrames;
        const bool alternating = (S.nFlags1 & kAlternatingFlag) != 0;
        const uint32_t limit = alternating ? N / 2 : N;
        const uint32_t n = idx < 3 ? idx : idx < limit ? idx - 2 : (limit >= 3 ? limit - 3 : 0);
        idx = alternating ? 2 * n : n;
        if (frame != nullptr) {
            const bool grabber = t.port == PortFamily::Grabber;
            const uint64_t u = uint64_t{m_Settings.m_CamFile.nMaxWidth} * S.nRoiHeight * sizes::Binning(S);
            const int32_t o1 = grabber || t.group == ModelGroup::KF || t.group == ModelGroup::BN ? 1 : 0;
            uint64_t address = grabber ? idx : start + uint64_t{idx} * u;
            for (uint32_t k = 0; k < frame->nFrames; ++k, address += grabber ? 1 : u) {
                r = ReadFrame(static_cast<int64_t>(address), out + k * Z, alternating ? static_cast<int32_t>(k) : 0, o1,
                              1, 0, kReadTimeoutMs, 0);
                if (r != QV_ERR_NONE) break;
            }
            if (r == QV_ERR_NONE && S.nExpMode > 1 && frame->nFrames >= 2)
                GenerateXEDRImage(out, out + Z, S.nRoiWidth, S.nRoiHeight, static_cast<uint32_t>(Z), out, saved.depth);
            frame->nResult = r;
        }
    }
    saved.Restore();
    if (index != nullptr) *index = idx;
    if (frame != nullptr) {
        frame->nFormat = S.nImgFormat;
        frame->nWidth = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiWidth));
        frame->nHeight = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiHeight));
        frame->nPixelDepth = S.nPixDepth;
    }
    return r;
}

QV_ERROR COrvCamera::SynchGrab(QV_FRAME* frame, uint32_t timeoutMs) {
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const CameraTraits& t = m_Sensor.m_Traits;
    if (m_Acq.m_bRecording != 0 || m_Acq.m_bTriggerActive != 0) return QV_ERR_NOT_SUPPORTED;
    if (frame == nullptr || frame->pBuffer == nullptr || frame->nFrames == 0) return QV_ERR_BAD_PARAMETER;
    if (const QV_ERROR refused = RefuseUnreadableSettings(); refused != QV_ERR_NONE) return refused;
    // The wait is counted in turns of 100 ms.
    constexpr uint32_t kTurnMs = 100;
    const uint32_t turns = timeoutMs / kTurnMs;
    if (turns == 0) return QV_ERR_BUSY;
    uint32_t busy = 0;
    for (; busy < turns; ++busy) {
        const QV_ERROR available = Available();
        if (available == QV_ERR_PORT) return QV_ERR_PORT;
        if (available == QV_ERR_NONE) break;
    }
    if (busy == turns) return QV_ERR_BUSY;
    const auto R = static_cast<int32_t>(timeoutMs - kTurnMs * busy);

    SavedImageFormat saved(*this);
    const uint64_t Z = ComputeImageSizeInBytes();
    if (frame->nBufferSize < ImagesWritten(frame->nFrames, S) * Z) return QV_ERR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(frame->pBuffer);
    const bool alternating = (S.nFlags1 & kAlternatingFlag) != 0;
    const bool merged =
        m_Settings.m_CamFile.bFwXdrMerge != 0 && S.nExpMode == 3 && (S.nPipeFlags & kPipeCameraMerges) != 0;
    QV_ERROR r = QV_ERR_NONE;
    uint32_t read = 0;  // images read into the buffer
    if (t.group == ModelGroup::PciX) {
        r = ReadFrame(0, out, 0, 1, 0, 0, R, 0);
        read = r == QV_ERR_NONE ? 1 : 0;
        if (r == QV_ERR_NONE && frame->nFrames >= 2) {
            constexpr int64_t kSecondLiveFrame = 9;
            r = ReadFrame(kSecondLiveFrame, out + Z, 0, 0, 0, 0, R, 0);
            if (r == QV_ERR_NONE) read = 2;
        }
    } else if (t.port == PortFamily::Grabber) {
        if (m_pPort == nullptr || m_pPort->OpenGrab(frame->nFrames, 1, 0) != 0) return QV_ERR_PORT;
        CameraRecord(&m_Settings.m_CamFile, 0, t.line == SensorLine::D5 ? kD5GrabFrames : 0, 0, 0);
        OS_ThreadSleep(10);
        for (uint32_t k = 0; k < frame->nFrames; ++k, ++read) {
            r = ReadFrame(k, out + k * Z, alternating ? static_cast<int32_t>(k) : 0, 1, 0, 0, R, 0);
            if (r != QV_ERR_NONE) break;
        }
        m_pPort->CloseGrab(1);
    } else if (t.group == ModelGroup::J || t.group == ModelGroup::P || t.group == ModelGroup::Z) {
        const bool earlyJ3 = t.recordMode0Grab && S.nRecMode == 1;
        if (earlyJ3 && m_pPort != nullptr) m_pPort->SetPortParameter(CameraParameter<QVP_REC_MODE>(), 0);
        m_Settings.m_CamFile.nDiskWriteTotal = 0;
        switch (DacCheckOf(t)) {
        case DacCheck::J3: CameraCheckDACsJ3(); break;
        case DacCheck::J4: CameraCheckDACsJ4(); break;
        case DacCheck::J5: CameraCheckDACsJ5(); break;
        case DacCheck::P4: CameraCheckDACsP4(); break;
        case DacCheck::P5: CameraCheckDACsP5(); break;
        case DacCheck::D10: CameraCheckDACs10(); break;
        case DacCheck::None:
        case DacCheck::Qv3:
        case DacCheck::Qv4:
        case DacCheck::Qv57: break;
        }
        r = ReadFrame(0, out, 0, 1, 0, 0, R, 0);
        if (r == QV_ERR_NONE && t.group == ModelGroup::J && m_Acq.m_bFirstGrab != 0) {
            r = ReadFrame(0, out, 0, 1, 0, 0, R, 0);
            m_Acq.m_bFirstGrab = 0;
        }
        read = r == QV_ERR_NONE ? 1 : 0;
        if (r == QV_ERR_NONE && frame->nFrames >= 2) {
            const uint64_t second = LiveSecondImageAddress();
            if (merged && m_pPort != nullptr) m_pPort->PreReadImage(0, 0, 0);
            r = ReadFrame(static_cast<int64_t>(second), out + Z, 1, 0, 0, 0, R, 0);
            if (r == QV_ERR_NONE) read = 2;
        }
        if (earlyJ3 && m_pPort != nullptr) m_pPort->SetPortParameter(CameraParameter<QVP_REC_MODE>(), 1);
    } else {
        // The oldest and the text-protocol cameras record the grab into their memory.
        const bool oldest = t.firstQv;
        const uint8_t flagByte = static_cast<uint8_t>(S.nFlags1);
        constexpr uint8_t kRecordModeBits = (1u << 5) | (1u << 6);
        constexpr uint16_t kFlagRegister = 0x01;
        const auto writeFlagRegister = [&](uint8_t value) {
            const uint8_t word[2] = {value, static_cast<uint8_t>(kFlagRegister)};
            Write(word, sizeof word);
        };
        if (oldest && S.nRecMode == 1) writeFlagRegister(static_cast<uint8_t>(flagByte & ~kRecordModeBits));
        const uint64_t u = uint64_t{m_Settings.m_CamFile.nMaxWidth} * S.nRoiHeight * sizes::Binning(S);
        const uint32_t N = frame->nFrames;
        // The QV3 records two frames per frame grabbed and the grab starts after
        // the first N; the QV4 and QV6 record four and start after 3 N.
        const bool quad = t.line == SensorLine::Qv4 || t.line == SensorLine::Qv6;
        const uint32_t frames = t.line == SensorLine::Qv3 ? 2 * N : quad ? 4 * N : 0;
        const uint64_t base = t.line == SensorLine::Qv3 ? u * N : quad ? 3 * N * u : 0;
        r = CameraRecord(&m_Settings.m_CamFile, 0, frames, 0, 0);
        if (r == QV_ERR_NONE) r = CameraWait(static_cast<uint32_t>(R));
        if (r == QV_ERR_NONE) {
            for (uint32_t k = 0; k < N; ++k, ++read) {
                r = ReadFrame(static_cast<int64_t>(base + k * u), out + k * Z,
                              alternating ? static_cast<int32_t>(k) : 0, 1, 0, 0, kReadTimeoutMs, 0);
                if (r != QV_ERR_NONE) break;
            }
        }
        if ((t.group == ModelGroup::KF || t.group == ModelGroup::BN) && m_Acq.m_bFirstGrab != 0) {
            constexpr uint32_t kFirstGrabSettleMs = 500;
            OS_ThreadSleep(kFirstGrabSettleMs);
            r = CameraRecord(&m_Settings.m_CamFile, 0, 0, 0, 0);
            if (r == QV_ERR_NONE) r = CameraWait(static_cast<uint32_t>(R));
            if (r == QV_ERR_NONE) r = ReadFrame(0, out, 0, 1, 0, 0, kReadTimeoutMs, 0);
            m_Acq.m_bFirstGrab = 0;
        }
        if (oldest && S.nRecMode == 1) writeFlagRegister(flagByte);
    }
    frame->nResult = r;
    frame->nWidth = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiWidth));
    frame->nHeight = static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiHeight));
    // A pair is merged only when both of its images were read.
    if (S.nExpMode > 1 && read >= 2) {
        uint8_t* first = merged ? out + Z : out;
        uint8_t* second = merged ? out : out + Z;
        GenerateXEDRImage(first, second, frame->nWidth, frame->nHeight, static_cast<uint32_t>(Z), out, saved.depth);
    }
    saved.Restore();
    frame->nFormat = S.nImgFormat;
    frame->nPixelDepth = S.nPixDepth;
    return r;
}
