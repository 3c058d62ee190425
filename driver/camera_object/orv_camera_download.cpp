// The download of a recording from camera memory to the host disk, one frame
// per call, and the copy of a played recording into a new one. The files of a
// recording B: the first image file B.raw (or B.00.raw when segmented) with the
// 4096-byte header, later segments B.01.raw ... holding records from byte 0,
// the calibration file B.cal and rawfile.xml beside them.
//
// Legend: g the download's geometry; S the settings record; f the camera's
// file; b its binned ROI; n the bytes of a background frame and m the samples
// of a gain frame in the calibration file; k the active calibration slot; d the
// download's state; r records queued so far; R4K(x) x raised to a multiple of
// 4096.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Pixform.h"
#include "calibration/recording_calibration.h"
#include "camera/recording/raw_description.h"
#include "camera/recording/raw_file_header.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/link_settings.h"
#include "driver/xport.h"
#include "imaging/readout/readout_context.h"
#include "imaging/readout/readout_dispatch.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

constexpr char kImageFileFormat[] = "%s.raw";
constexpr char kSegmentFileFormat[] = "%s.%02u.raw";
constexpr char kCalibrationFileFormat[] = "%s.cal";
constexpr char kLongestSuffix[] = ".00.raw";  // what a base name must leave room for
constexpr uint32_t kHeaderBytes = kRawHeaderBytes;
constexpr uint32_t kCalAlign = 4096;
constexpr uint64_t R4K(uint64_t x) { return (x + kCalAlign - 1) / kCalAlign * kCalAlign; }

// The pipe flag of a camera that processes frames itself.
constexpr uint32_t kPipeCameraMerges = 1u << 31;
// The lookup table of the 12-bit processing pipeline.
constexpr uint32_t kPipe12LutEntries = 4096;

std::string Formatted(const char* format, const std::string& base, uint32_t number = 0) {
    std::vector<char> text(base.size() + 32);
    const int written = std::snprintf(text.data(), text.size(), format, base.c_str(), number);
    if (written < 0 || static_cast<size_t>(written) >= text.size()) return {};
    return text.data();
}

// The base name must name a file in a folder and leave room for its suffixes
// in the names and paths the recording's readers build.
bool UsableBaseName(const char* base) {
    if (base == nullptr) return false;
    const size_t length = std::strlen(base);
    const char* slash = std::strrchr(base, '/');
    const char* backslash = std::strrchr(base, '\\');
    const char* separator = slash == nullptr || (backslash != nullptr && backslash > slash) ? backslash : slash;
    if (separator == nullptr || separator[1] == '\0') return false;
    const size_t nameLength = std::strlen(separator + 1);
    return nameLength + sizeof kLongestSuffix <= kRawFileNameBytes && length + sizeof kLongestSuffix <= kRawPathBytes;
}

std::string FolderOf(const std::string& base) {
    const size_t separator = base.find_last_of("/\\");
    return base.substr(0, separator + 1);
}

}  // namespace

int COrvCamera::CreateFileAndAllocateDisk(const char* path, int64_t) {
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

QV_ERROR COrvCamera::CloseRawFile() { return m_RawWriter.CloseFile(); }

QV_ERROR COrvCamera::Available() {
    if (m_ReadSeam.available != nullptr) return m_ReadSeam.available(m_ReadSeam.context);
    return CameraAvailable(nullptr);
}

// The camera file as the header keeps it: the effective timing, whether the
// calibration fits the frame, and no camera-side Gaussian filter on the TR-M.
void COrvCamera::BuildDownloadHeader(const DownloadGeometry& g, uint32_t frame, std::span<uint8_t, 4096> header) {
    _CAMERA_FILE& own = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& S = own.Settings;
    uint32_t sensorBits = 0;
    if (GetInfo(QVI_SENSOR_BITS, &sensorBits, nullptr) != QV_ERR_NONE) sensorBits = m_Sensor.m_Traits.sensorBits;
    if (S.nLut == 0)
        own.nFlushWord = 0;
    else if (own.bFwPipe12 != 0 && (S.nPipeFlags & kPipeCameraMerges) != 0)
        own.nFlushWord = kPipe12LutEntries;
    else
        own.nFlushWord = 1u << std::min<uint32_t>(sensorBits, 31);
    int64_t first = frame;
    if (S.nRecMode == 1) {
        first -= own.nTriggerPos;
        if (first < 0) first += S.nFrames;
    }
    own.nRawMinIndex = static_cast<uint32_t>(first);

    _CAMERA_FILE copy = own;
    uint32_t periodSteps = 0, exposureSteps = 0;
    CameraGetRealPeriodAndExposure(periodSteps, exposureSteps);
    copy.Settings.nPeriodSteps = periodSteps;
    copy.Settings.nExposureSteps = exposureSteps;
    copy.Settings.bNoiseAuto =
        S.bNoiseAuto != 0 && m_Cal.m_nCalRoiWidth == g.width && m_Cal.m_nCalRoiHeight == g.height ? 1 : 0;
    if (m_Sensor.m_Traits.trMini) copy.Settings.nGaussFlt = 0;

    _QV_ENUMITEMEX item{};
    m_Id.Encode(item);
    const auto* itemBytes = reinterpret_cast<const uint8_t*>(&item);
    BuildRawFileHeader({.enumItem = std::span<const uint8_t>(itemBytes, sizeof(_QV_ENUMITEM)),
                        .cameraFile = copy,
                        .sensorRegs = std::span<const uint8_t, kSensorRegBytes>(m_Sensor.m_abSensorRegs),
                        .fwInfo = std::span<const uint8_t, kFwInfoBytes>(m_FwInfo.m_abBlock)},
                       header);
}

// B.cal: the calibration the frames were taken with, sections back to back. A
// section is its buffer's bytes, then zeros to its padded size; a buffer that
// is missing gives a section of zeros. The background section is as large as
// the raw-file player reads it back (calibration/recording_calibration.h). No
// section reads past the calibration slot its buffer lies in. A file that
// cannot be written is left out: the frames do not need it.
void COrvCamera::WriteCalibrationFile(const std::string& path) {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const CameraView view = View();
    const bool j6 = m_Sensor.m_Traits.line == SensorLine::J6;
    const roi::Size b = sizes::Binned(f.Settings);
    // A camera without calibration frames keeps its section of zeros, which
    // the player does not read, as large as a raw frame.
    const CalibrationView cam{view, m_Sensor.m_nCamProcLevel};
    const uint64_t n = j6                                        ? J6RealCalBuffSize(b.width, b.height)
                       : ::CalibrationBufferSize(cam, true) == 0 ? BKGRawBufferSize()
                                                                 : RecordingBackgroundBytes(cam, f.Settings.bPlus != 0);
    const uint64_t m = j6 ? n / 2 : f.nMaxPixels;
    // A frame of m 16-bit samples as its section holds it.
    const uint64_t frame = j6 ? 2 * R4K(m) : RecordingSampleFrameBytes(view);

    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    bool ok = true;
    std::vector<uint8_t> zeros(kCalAlign);
    const auto section = [&](const void* data, size_t held, uint64_t bytes, uint64_t padded) {
        const size_t from = data != nullptr ? static_cast<size_t>(std::min<uint64_t>(held, bytes)) : 0;
        if (from != 0) ok = ok && std::fwrite(data, 1, from, out) == from;
        for (uint64_t left = padded - from; ok && left != 0;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            ok = std::fwrite(zeros.data(), 1, chunk, out) == chunk;
            left -= chunk;
        }
    };
    const auto slotSection = [&](const auto& slot, uint64_t bytes, uint64_t padded) {
        section(slot.Data(), slot.Bytes(), bytes, padded);
    };
    // The active frames point into the store, which knows how far each reaches.
    const auto activeSection = [&](const void* data, uint64_t bytes, uint64_t padded) {
        section(data, m_Cal.BytesFrom(data), bytes, padded);
    };

    activeSection(m_LastFrame.m_pActiveBkgBuf, n, R4K(n));
    const uint32_t k = m_LastFrame.m_nActiveCalIndex;
    if (m_LastFrame.m_pActiveGainBuf != nullptr) {
        activeSection(m_LastFrame.m_pActiveGainBuf, 2 * m, frame);
    } else if (f.bCalibLoaded != 0) {
        if (j6) {
            for (uint32_t i = 0; i < 3; ++i)
                if (k + i < m_Cal.m_apBkgBuf.size()) slotSection(m_Cal.m_apBkgBuf[k + i], n, R4K(n));
        } else if (!m_Cal.m_apRefBuf[0].Empty()) {
            for (uint32_t i = 0; i < 2; ++i)
                if (2 * k + i < m_Cal.m_apRefBuf.size()) slotSection(m_Cal.m_apRefBuf[2 * k + i], 2 * m, frame);
            for (uint32_t i = 0; i < 3; ++i)
                if (3 * k + i < m_Cal.m_apMultiPscBuf.size())
                    slotSection(m_Cal.m_apMultiPscBuf[3 * k + i], 4 * m, 2 * frame);
        }
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok) std::remove(path.c_str());
}

// The transfer a raw read of the camera's read-out fills: its read-out's own
// undecoded size.
uint32_t COrvCamera::RawTransferBytes(int64_t address) {
    return UndecodedTransferBytes(View(), m_Settings.m_CamFile, address);
}

QV_ERROR COrvCamera::BeginDownload(const char* base, const DownloadGeometry& g, uint32_t frame, uint32_t total) {
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    DOWNLOAD_STATE d;
    d.base = base;
    d.total = total;
    d.segmentBytes = m_Download.segmentBytes;
    d.storedFrameSize = S.nExpMode == 3 ? 2 * uint64_t{g.frameSize} : g.frameSize;
    // The description gives a record's size; a length-prefixed recording, its first frame's.
    d.frameSize = static_cast<uint32_t>(d.storedFrameSize);
    d.pixelDepth = g.pixelDepth;
    d.pipelined = g.pipelined;
    d.layout = ComputeDownloadLayout(d.storedFrameSize, total, g.pipelined, d.segmentBytes);
    d.preTrigger = S.nRecMode == 0 ? 0 : S.nPreTrig;

    // Every read has room for what the read-out writes; a length-prefixed
    // record has room for its length word too.
    size_t slotBytes = std::max<size_t>(g.readBytes, RawTransferBytes(g.address));
    if (g.family == DownloadFamily::LengthPrefixed) {
        slotBytes += sizeof(uint32_t);
        // A frame larger than what a read delivers is none this camera recorded.
        // The record itself is rounded up to whole pages, which can pass a
        // small transfer: the slot grows to hold it.
        const uint64_t frameData = uint64_t{g.frameSize} / (S.bPlus != 0 ? 2 : 1) + sizeof(uint32_t);
        if (frameData > slotBytes) return QV_ERR_BAD_PARAMETER;
        slotBytes = std::max<size_t>(slotBytes, LengthPrefixedRecordBytes(g.frameSize, S.bPlus));
    }

    m_Stats.nStartTick = OS_GetTickCount();
    m_Stats.nTotalMs = m_Stats.nReadMs = m_Stats.nOtherMs = 0;
    m_Stats.nBytes = 0;

    const QV_ERROR started = m_RawWriter.Start(slotBytes, !g.synchronous);
    if (started != QV_ERR_NONE) return started;
    std::array<uint8_t, kHeaderBytes> header{};
    BuildDownloadHeader(g, frame, header);
    const std::string image = Formatted(d.layout.segmented ? kSegmentFileFormat : kImageFileFormat, d.base, 0);
    const int fd = image.empty() ? -1 : CreateFileAndAllocateDisk(image.c_str(), 0);
    if (fd < 0) {
        m_RawWriter.Release();
        return QV_ERR_PORT;
    }
    m_RawWriter.SetFile(fd);
    if (m_RawWriter.WriteDirect(header.data(), header.size()) != QV_ERR_NONE) {
        m_RawWriter.Release();
        return QV_ERR_PORT;
    }
    const bool calibration = (m_Sensor.m_Traits.group != ModelGroup::KF && m_Sensor.m_Traits.group != ModelGroup::BN &&
                              m_Sensor.m_Traits.group != ModelGroup::PciX && m_Id.m_bNewGen == 0) ||
                             (m_Id.m_nCapabilities & kCapsOwnCalibration) != 0;
    if (calibration) WriteCalibrationFile(Formatted(kCalibrationFileFormat, d.base));
    if (!WriteRawXMLFile(d.base.c_str(), kHeaderBytes, d.frameSize, total, d.layout.framesPerSegment, d.pixelDepth,
                         d.preTrigger)) {
        m_RawWriter.Release();
        return QV_ERR_PORT;
    }
    d.active = true;
    m_Download = std::move(d);
    return QV_ERR_NONE;
}

// Before record r: a full segment is closed and the next one created.
QV_ERROR COrvCamera::NextRecordFile() {
    const DOWNLOAD_STATE& d = m_Download;
    const uint64_t r = d.recordsQueued;
    const uint32_t perSegment = d.layout.framesPerSegment;
    if (!d.layout.segmented || r == 0 || r % perSegment != 0) return QV_ERR_NONE;
    const QV_ERROR drained = m_RawWriter.Drain();
    if (drained != QV_ERR_NONE) return drained;
    const QV_ERROR closed = CloseRawFile();
    if (closed != QV_ERR_NONE) return closed;
    const auto segment = static_cast<uint32_t>(r / perSegment);
    const std::string path = Formatted(kSegmentFileFormat, d.base, segment);
    const uint64_t frames = std::min<uint64_t>(d.total - r, perSegment);
    const int fd =
        path.empty() ? -1 : CreateFileAndAllocateDisk(path.c_str(), static_cast<int64_t>(frames * d.storedFrameSize));
    if (fd < 0) return QV_ERR_PORT;
    m_RawWriter.SetFile(fd);
    m_Download.segment = segment;
    return QV_ERR_NONE;
}

// One read of the frame at g's address into the next ring buffer, queued as
// the next record when store is set (a pipelined camera's first read is not).
QV_ERROR COrvCamera::DownloadRecord(const DownloadGeometry& g, uint32_t frame, bool store) {
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const bool pair = S.nExpMode == 3;
    if (store) {
        const QV_ERROR next = NextRecordFile();
        if (next != QV_ERR_NONE) return next;
    }
    uint8_t* slot = nullptr;
    QV_ERROR r = m_RawWriter.NextFreeSlot(slot);
    if (r != QV_ERR_NONE) return r;
    const auto slotBytes = static_cast<uint32_t>(m_RawWriter.SlotBytes());
    const int32_t frameArg = static_cast<int32_t>(pair && !g.byFrameNumber ? 2 * frame : frame);
    uint32_t length = g.frameSize;
    switch (g.family) {
    case DownloadFamily::LengthPrefixed: {
        length = LengthPrefixedRecordBytes(g.frameSize, S.bPlus);
        // What the read does not fill of the record is zeros, never an earlier frame's bytes.
        std::memset(slot, 0, length);
        r = ReadRawImage(g.address, slot + sizeof(uint32_t), slotBytes - sizeof(uint32_t), 0, 0);
        StoreLE32(slot, length - sizeof(uint32_t));
        break;
    }
    case DownloadFamily::PciX: r = ReadRawImage(g.address, slot, g.frameSize, 0, 0); break;
    case DownloadFamily::Text: r = ReadRawImage(g.address, slot, g.frameSize, 0, static_cast<int32_t>(frame)); break;
    case DownloadFamily::TrMini:
    case DownloadFamily::Oldest:
    case DownloadFamily::JGroup:
        r = g.pipelined ? ReadRawImage(g.address, slot, g.frameSize, 1, 0)
                        : ReadRawImage(g.address, slot, g.frameSize, 0, frameArg);
        break;
    }
    // A failed read's buffer is no frame: it is not stored.
    if (r != QV_ERR_NONE || !store) return r;
    r = m_RawWriter.Queue(length, !pair);
    if (r != QV_ERR_NONE || !pair) {
        if (r == QV_ERR_NONE) ++m_Download.recordsQueued;
        return r;
    }
    // The pair's second frame completes the record.
    r = m_RawWriter.NextFreeSlot(slot);
    if (r != QV_ERR_NONE) return r;
    const uint32_t savedMode = S.nExpMode;
    if (m_Settings.m_CamFile.bFwXdrMerge != 0) S.nExpMode = 1;
    r = ReadRawImage(g.address + static_cast<int64_t>(g.secondStep), slot, g.frameSize, 0,
                     g.byFrameNumber ? 0 : frameArg);
    S.nExpMode = savedMode;
    if (r != QV_ERR_NONE) return r;
    r = m_RawWriter.Queue(g.frameSize, true);
    if (r == QV_ERR_NONE) ++m_Download.recordsQueued;
    return r;
}

QV_ERROR COrvCamera::FinishDownload(QV_ERROR result) {
    if (!m_Download.active) return result;
    QV_ERROR r = result;
    const QV_ERROR drained = m_RawWriter.Drain();
    if (r == QV_ERR_NONE) r = drained;
    // The writer ends before the file closes; it is never cut off mid-write.
    m_RawWriter.Stop();
    const QV_ERROR closed = CloseRawFile();
    if (r == QV_ERR_NONE) r = closed;
    const uint64_t stored = m_RawWriter.RecordsWritten();
    m_RawWriter.Release();
    m_Stats.nTotalMs = OS_GetTickCount() - m_Stats.nStartTick;
    m_Stats.nOtherMs = m_Stats.nTotalMs >= m_Stats.nReadMs ? m_Stats.nTotalMs - m_Stats.nReadMs : 0;

    // The folder says what it holds: fewer frames than announced are described
    // as they are (a lone first segment becomes the one image file), none at all
    // leave no description.
    DOWNLOAD_STATE& d = m_Download;
    if (stored < d.total) {
        const std::string xml = FolderOf(d.base) + kRawFileXmlName;
        std::error_code ignored;
        if (stored == 0) {
            std::filesystem::remove(xml, ignored);
        } else {
            const auto frames = static_cast<uint32_t>(stored);
            if (d.layout.segmented && frames <= d.layout.framesPerSegment)
                std::filesystem::rename(Formatted(kSegmentFileFormat, d.base, 0), Formatted(kImageFileFormat, d.base),
                                        ignored);
            if (!WriteRawXMLFile(d.base.c_str(), kHeaderBytes, d.frameSize, frames, d.layout.framesPerSegment,
                                 d.pixelDepth, d.preTrigger)) {
                std::filesystem::remove(xml, ignored);
                if (r == QV_ERR_NONE) r = QV_ERR_PORT;
            }
        }
    }
    d.active = false;
    return r;
}

void COrvCamera::EndDownload() { FinishDownload(QV_ERR_NONE); }

// seq 0 with a usable base name starts a download; any other call continues
// the running one, with the next seq and the same total.
bool COrvCamera::DownloadCallInOrder(const char* base, uint32_t total, uint32_t seq) const {
    if (total == 0 || seq >= total) return false;
    if (seq == 0) return UsableBaseName(base);
    return m_Download.active && seq == m_Download.nextSeq && total == m_Download.total;
}

QV_ERROR COrvCamera::FlushMemory(const char* base, uint32_t startLo, uint32_t startHi, uint32_t frame, uint32_t total,
                                 uint32_t seq) {
    // Calls out of order change nothing.
    if (!DownloadCallInOrder(base, total, seq)) return QV_ERR_BAD_PARAMETER;
    const QV_ERROR available = Available();
    if (available != QV_ERR_NONE) return available;

    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const uint64_t start = uint64_t{startHi} << 32 | startLo;
    const DownloadGeometry g = ComputeDownloadGeometry(View(), start, frame);
    // Pairs have no stride on these families, and no room in a length-prefixed record.
    if (S.nExpMode == 3 && !g.pairsSupported)
        return seq == 0 ? QV_ERROR{QV_ERR_NOT_SUPPORTED} : FinishDownload(QV_ERR_NOT_SUPPORTED);
    if (seq != 0 && g.family == DownloadFamily::LengthPrefixed &&
        LengthPrefixedRecordBytes(g.frameSize, S.bPlus) > m_RawWriter.SlotBytes())
        return QV_ERR_BAD_PARAMETER;
    if (seq == 0) {
        EndDownload();
        const QV_ERROR begun = BeginDownload(base, g, frame, total);
        if (begun != QV_ERR_NONE) return begun;
    }
    m_Download.nextSeq = seq + 1;
    const bool last = seq == total - 1;

    const uint32_t savedFormat = S.nImgFormat, savedDepth = S.nPixDepth;
    EnableRawMode(1, seq == 0 ? 1 : 0, 1);
    if (S.nExpMode <= 1) {
        if (m_Sensor.m_Traits.line == SensorLine::Qv3) {  // 10-bit samples
            S.nImgFormat = IMG_FMT_MONO16;
        } else if (m_Sensor.m_Traits.trMini) {
        } else if (m_Sensor.m_Traits.group == ModelGroup::J || m_Sensor.m_Traits.group == ModelGroup::P ||
                   m_Sensor.m_Traits.group == ModelGroup::Z || m_Sensor.m_Traits.group == ModelGroup::PciX) {
            if (S.nImgFormat == IMG_FMT_BGR48)
                S.nImgFormat = IMG_FMT_MONO16;
            else if (S.nImgFormat != IMG_FMT_MONO8 && S.nImgFormat != IMG_FMT_MONO16)
                S.nImgFormat = IMG_FMT_MONO8;
        } else {
            S.nImgFormat = IMG_FMT_MONO8;
        }
    }
    QV_ERROR r;
    if (g.pipelined) {
        // The camera answers a single read with the frame of the read before:
        // this call's read stores the previous frame, and the last frame is
        // read once more to store it.
        r = DownloadRecord(g, frame, seq != 0);
        if (r == QV_ERR_NONE && seq == 0 && m_Sensor.m_Traits.trMini) r = DownloadRecord(g, frame, false);
        if (r == QV_ERR_NONE && last) r = DownloadRecord(g, frame, true);
    } else {
        r = DownloadRecord(g, frame, true);
    }
    EnableRawMode(0, last ? 1 : 0, 0);
    S.nImgFormat = savedFormat;
    S.nPixDepth = savedDepth;
    if (r != QV_ERR_NONE || last) return FinishDownload(r);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::SaveMemoryRawFrame(const char* base, uint32_t start, uint32_t seq, uint32_t total) {
    if (m_Id.m_nInterface != kInterfaceRawPlayer) return QV_ERR_NOT_SUPPORTED;
    if (!DownloadCallInOrder(base, total, seq)) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_FAILED;
    if (seq == 0) {
        EndDownload();
        std::string folder = CopyLinkFolder();
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        const std::string source = folder + std::string(m_Id.m_szName, strnlen(m_Id.m_szName, sizeof m_Id.m_szName));
        const std::string xml = source + "/" + kRawFileXmlName;
        uint32_t headerOffset = 0, frameSize = 0, frameCount = 0, perSegment = 0, depth = 0, preTrigger = 0;
        if (ReadRawXMLFile(xml.c_str(), headerOffset, frameSize, frameCount, perSegment, depth, preTrigger, 0) == 0)
            return QV_ERR_FAILED;
        char image[kRawPathBytes], second[kRawPathBytes], calibration[kRawPathBytes];
        if (ReadRawXMLFile(xml.c_str(), image, second, calibration, static_cast<int>(sizeof image)) == 0 ||
            !IsPlainFileName(image))
            return QV_ERR_FAILED;
        // The frames go through the first work buffer.
        if (frameSize == 0 || frameSize > m_Cal.m_apWorkBuf[0].Bytes()) return QV_ERR_BAD_STORED_DATA;
        std::array<uint8_t, kHeaderBytes> header{};
        {
            FILE* in = std::fopen((source + "/" + image).c_str(), "rb");
            if (in == nullptr) return QV_ERR_FAILED;
            const size_t got = std::fread(header.data(), 1, header.size(), in);
            std::fclose(in);
            if (got != header.size()) return QV_ERR_FAILED;
        }
        DOWNLOAD_STATE d;
        d.base = base;
        d.total = total;
        d.segmentBytes = m_Download.segmentBytes;
        d.frameSize = frameSize;
        d.storedFrameSize = frameSize;
        d.pixelDepth = depth;
        d.preTrigger = preTrigger;
        d.layout = ComputeDownloadLayout(frameSize, total, false, d.segmentBytes);
        // The copy keeps the records in the form its header tells the player:
        // length-prefixed for the P family before the new generation.
        d.lengthPrefixed = ComputeDownloadGeometry(View(), 0, 0).family == DownloadFamily::LengthPrefixed;
        const uint32_t recordBytes =
            d.lengthPrefixed ? LengthPrefixedRecordBytes(frameSize, m_Settings.m_CamFile.Settings.bPlus) : frameSize;
        m_Settings.m_CamFile.Settings.nFrameSize = frameSize;
        const QV_ERROR started = m_RawWriter.Start(recordBytes, false);
        if (started != QV_ERR_NONE) return started;
        const std::string path = Formatted(d.layout.segmented ? kSegmentFileFormat : kImageFileFormat, d.base, 0);
        const int fd = path.empty() ? -1 : CreateFileAndAllocateDisk(path.c_str(), 0);
        if (fd < 0) {
            m_RawWriter.Release();
            return QV_ERR_PORT;
        }
        m_RawWriter.SetFile(fd);
        if (m_RawWriter.WriteDirect(header.data(), header.size()) != QV_ERR_NONE ||
            !WriteRawXMLFile(d.base.c_str(), kHeaderBytes, frameSize, total, d.layout.framesPerSegment, depth,
                             preTrigger)) {
            m_RawWriter.Release();
            return QV_ERR_PORT;
        }
        d.active = true;
        m_Download = std::move(d);
    }
    m_Download.nextSeq = seq + 1;
    QV_ERROR r = NextRecordFile();
    if (r == QV_ERR_NONE) {
        uint8_t* slot = nullptr;
        r = m_RawWriter.NextFreeSlot(slot);
        const uint64_t frame = uint64_t{start} + seq;
        const uint64_t address = frame * m_Download.frameSize;
        // A length-prefixed record: its length word, then as much of the frame
        // as it holds, then zeros.
        const auto recordBytes = static_cast<uint32_t>(m_RawWriter.SlotBytes());
        const uint32_t prefix = m_Download.lengthPrefixed ? sizeof(uint32_t) : 0;
        const uint32_t length = std::min(m_Download.frameSize, recordBytes - prefix);
        uint32_t bytesRead = 0;
        if (r == QV_ERR_NONE) {
            std::memset(slot, 0, recordBytes);
            if (prefix != 0) StoreLE32(slot, recordBytes - prefix);
            if (m_pPort->ReadImage(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32),
                                   static_cast<uint32_t>(frame), slot + prefix, length, 0, 0, &bytesRead) != 0)
                r = QV_ERR_FAILED;
        }
        if (r == QV_ERR_NONE) r = m_RawWriter.Queue(prefix != 0 ? recordBytes : m_Download.frameSize, true);
        if (r == QV_ERR_NONE) ++m_Download.recordsQueued;
    }
    if (r != QV_ERR_NONE || seq == total - 1) return FinishDownload(r);
    return QV_ERR_NONE;
}
