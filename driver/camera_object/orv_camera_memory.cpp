// Access to the frames a camera keeps in its memory: recorded frame N, the
// newest frames while recording, synchronous grabs, raw reads, the memory
// size, frame addresses, transfer statistics, the sections of a multi-section
// recording and the camera's video output. Every frame read goes through
// CameraReadData (or the read seam of a test); these methods choose its
// address, buffer, options and time-out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/models/interface_types.h"
#include "camera/size_rules.h"
#include "camera/zoom.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "imaging/readout/readout_context.h"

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
// The old P family counts addresses in 1280-byte units.
constexpr uint64_t kAddressUnit = 1280;
// The memory-information item of the port: the size in bytes.
constexpr uint32_t kInfoMemorySize = 1;
constexpr uint64_t kPlayerMemoryBytes = uint64_t{1} << 32;
// Sections of a multi-section (BROC) recording.
constexpr uint32_t kBrocSections = 256;
constexpr uint32_t kBrocFlagByte = 68;
constexpr uint8_t kBrocFlagBit = 1u << 3;
// Names of a frame-grabber camera's disk recording.
constexpr size_t kWriteToDiskNameChars = 32;
// The camera's record-mode parameter of the early J3 firmware.
constexpr uint32_t kRecordModeParameter = 5;
constexpr uint32_t kJ3RecordModeLastFirmware = 56;
// An index with every bit set asks the video output for the camera's own pair.
constexpr uint32_t kVideoIndexAll = 0xFFFFFFFFu;
// Firmware from which J-family cameras drive a video output.
constexpr uint32_t kJVideoAfterFirmware = 135;
constexpr uint8_t kVideoVariant7 = 7, kVideoVariant5 = 5;

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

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

QV_ERROR COrvCamera::ReadMemoryFrame(uint32_t startLo, uint32_t startHi, uint32_t index, uint8_t* buffer, int check) {
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const CameraTraits& t = m_Sensor.m_Traits;
    const uint32_t model = m_Id.m_nModelCode;
    if (check != 0) {
        const bool skip = (m_Acq.m_bRecording != 0 && InRange(model, 27, 47)) ||
                          (m_Acq.m_bRecording == 0 && View().TrmhFirmware()) ||
                          ((t.group == ModelGroup::KF || t.group == ModelGroup::BN) && S.nJpeg == 2);
        if (!skip) {
            const QV_ERROR available = Available();
            if (available != QV_ERR_NONE) return available;
        }
    }
    const uint32_t savedFormat = S.nImgFormat, savedDepth = S.nPixDepth;
    if (S.nExpMode > 1) SetXEDRPixelDepth(savedDepth);
    const uint32_t Z = ComputeImageSizeInBytes();
    const auto restore = [&](QV_ERROR r) {
        S.nImgFormat = savedFormat;
        S.nPixDepth = savedDepth;
        return r;
    };
    const uint64_t start = uint64_t{startHi} << 32 | startLo;
    const bool pair = S.nExpMode == 3;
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
        const int64_t A = rawPlayer ? static_cast<int64_t>(start + uint64_t{index} * ComputeFrameSourceSize(&S))
                                    : static_cast<int64_t>(index);
        r = ReadFrame(A, buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
    } else if ((t.group == ModelGroup::KF || t.group == ModelGroup::BN) && !rawPlayer) {
        r = ReadFrame(w, buffer, 0, 0, 0, 0, kReadTimeoutMs, 0);
    } else if (t.port == PortFamily::Grabber && !rawPlayer) {
        r = ReadFrame(w, buffer, oddSel, 0, 0, 0, kReadTimeoutMs, 0);
        if (r == QV_ERR_NONE && pair) r = ReadFrame(w + 1, buffer + Z, 1 - oddSel, 0, 0, 0, kReadTimeoutMs, 0);
    } else {
        const uint32_t L = m_Settings.m_CamFile.nMaxWidth;
        uint64_t u = uint64_t{sizes::Binning(S)} * S.nRoiHeight * L;
        if (rawPlayer) {
            if (model == 1)
                u = u / 4 * 5;
            else if (model == 8)
                u = uint64_t{m_Sensor.m_nDarkCols + L} * sizes::Binning(S) * S.nRoiHeight;
            else if (t.group == ModelGroup::KF || t.group == ModelGroup::BN)
                u = uint64_t{b.width} * b.height + 1024;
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
    if (r != QV_ERR_NONE) return restore(r);
    if (S.nExpMode > 1)
        GenerateXEDRImage(buffer, buffer + Z, static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiWidth)),
                          static_cast<uint32_t>(ZoomedValue(S.nImgZoom, S.nRoiHeight)), Z, buffer, savedDepth);
    return restore(QV_ERR_NONE);
}

QV_ERROR COrvCamera::ReadMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data,
                                uint32_t length) {
    constexpr uint32_t kWordBytes = 4;
    if (type == QV_MEM_IMAGE && length > kWordBytes) {
        // The frame's geometry decides what the read writes: the caller's buffer must hold it.
        if (length < ComputeImageSizeInBytes()) return QV_ERR_BUFFER_TOO_SMALL;
        const int64_t address = static_cast<int64_t>(uint64_t{addressHigh} << 32 | addressLow);
        return ReadFrame(address, data, 0, 0, 0, kReadOutMemoryBlock, kReadTimeoutMs, 0);
    }
    if (m_pPort == nullptr || m_pPort->ReadMemory(type, addressLow, addressHigh, data, length) != 0)
        return QV_ERR_FAILED;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraMemorySize(int64_t& size) {
    const uint32_t model = m_Id.m_nModelCode;
    if (m_Id.m_nInterface == kInterfaceFlashPlayer || m_Id.m_nInterface == kInterfaceRawPlayer) {
        size = static_cast<int64_t>(kPlayerMemoryBytes);
        return QV_ERR_NONE;
    }
    if (model >= 6) {
        uint32_t lo = 0, hi = 0;
        const PortLock lock(m_pPort);
        if (lock.Held()) m_pPort->ReadInfo(kInfoMemorySize, &lo, &hi);
        size = static_cast<int64_t>(uint64_t{hi} << 32 | lo);
        return QV_ERR_NONE;
    }
    // The oldest cameras are probed bank by bank: a bank whose middle reads
    // back erased (all 0xFF) after a recording is not fitted. The probe records.
    const uint64_t bank = model == 1 ? 0x28000000u : model == 4 ? 0x3F914C1Bu : 0x40000000u;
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
    const uint32_t model = m_Id.m_nModelCode;
    const bool pGroupOld = m_Sensor.m_Traits.group == ModelGroup::P;
    if (!(pGroupOld || InRange(model, 27, 45))) return QV_ERR_NOT_SUPPORTED;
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
    const uint64_t unit = kAddressUnit * (S.bPlus != 0 ? 2 : 1);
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
    const uint32_t model = m_Id.m_nModelCode;
    if (m_pPort != nullptr && (g == ModelGroup::J || g == ModelGroup::P || InRange(model, 27, 45))) {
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
    if ((m_FwInfo.m_abBlock[kBrocFlagByte] & kBrocFlagBit) == 0 || m_pPort == nullptr) return QV_ERR_NOT_SUPPORTED;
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
    const uint32_t model = m_Id.m_nModelCode;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    int32_t r;
    if (cam.TrmhFirmware()) {
        r = mode != 0 ? m_pPort->PlayBackVideo(value2, value3, frames, mode, from, to)
                      : m_pPort->PlayBackVideo(0, 0, 0, 0, 0, 0);
    } else {
        const uint8_t variant = m_FwInfo.VariantByte();
        const bool video = (m_Sensor.m_Traits.group == ModelGroup::J && m_Id.m_nFirmware > kJVideoAfterFirmware) ||
                           (InRange(model, 27, 45) && (variant == kVideoVariant7 || variant == kVideoVariant5)) ||
                           m_Sensor.m_Traits.trMini;
        if (!video) return QV_ERR_NOT_SUPPORTED;
        r = mode == 0 ? m_pPort->PlayBackVideo(0, 0, 0, 0, 0, 0)
                      : m_pPort->PlayBackVideo(value2, value3, frames, mode > 1 ? 1 : 0, from, to);
    }
    return r != 0 ? QV_ERR_PORT : QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadToVideo(uint32_t startLo, uint32_t startHi, uint32_t index) {
    const uint32_t model = m_Id.m_nModelCode;
    const uint8_t variant = m_FwInfo.VariantByte();
    const bool video = (m_Sensor.m_Traits.group == ModelGroup::J && m_Id.m_bNewGen != 0) ||
                       (InRange(model, 27, 45) && (variant == kVideoVariant7 || variant == kVideoVariant5)) ||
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
