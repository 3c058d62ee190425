// Calibration buffers an application computed itself, handed over one at a
// time: each goes into its slot of the camera's banks, where the read-outs use
// it from the next frame on, and on request the whole bank of its kind is saved
// into the camera's calibration file, which the next open reads. Before a save,
// cameras that read their multi-point buffers in full groups get the uploaded
// sets copied into the rest of each group (calibration/calibration_replication.h).
//
// Lock: none. The public call holds the camera against a close, not the port
// lock, so a read-out running on another thread may see a buffer half copied;
// the slots themselves are only allocated here when none exist yet.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "Pixform.h"
#include "QvCalibrationFiles.h"
#include "calibration/align_buffers.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_replication.h"
#include "camera/models/model_table.h"
#include "camera/models/sensor_types.h"
#include "driver/camera_object/orv_camera.h"
#include "platform/trace.h"

namespace {

constexpr int32_t kHalfTurn = 180;
// The first words of a reference frame are not pixels: a rotated upload keeps
// them as the application wrote them.
constexpr size_t kReferenceHeaderWords = 4;
// Bits per sample of the reference frames the image library turns.
constexpr int32_t kReferenceBits = 16;
// Sample depth the parameter and polynomial sections are written with.
constexpr uint32_t kParameterBits = 16;
constexpr uint32_t kPolynomialBits = 32;
constexpr uint32_t kPolynomialsPerGroup = SlotsPerSet(ApplicationBuffer::Polynomial);

size_t SampleBytes(ApplicationBuffer kind) {
    switch (kind) {
    case ApplicationBuffer::Background:
    case ApplicationBuffer::References: return sizeof(uint16_t);
    case ApplicationBuffer::Parameters:
    case ApplicationBuffer::Polynomial: return sizeof(float);
    }
    return sizeof(uint16_t);
}

// The slot an upload of the kind writes at index; null when the bank has no
// such slot or it is not allocated.
template <typename T, size_t N>
BufferSlot<T>* SlotAt(std::array<BufferSlot<T>, N>& bank, uint32_t index) {
    if (index >= N || bank[index].Empty()) return nullptr;
    return &bank[index];
}

struct UploadSlot {
    void* data = nullptr;
    size_t bytes = 0;
};

std::optional<UploadSlot> Destination(CalibrationStore& store, ApplicationBuffer kind, uint32_t index) {
    const auto found = [](auto* slot) -> std::optional<UploadSlot> {
        if (slot == nullptr) return std::nullopt;
        return UploadSlot{slot->Data(), slot->Bytes()};
    };
    switch (kind) {
    case ApplicationBuffer::Background: return found(SlotAt(store.m_apBkgBuf, index));
    case ApplicationBuffer::References: return found(SlotAt(store.m_apRefBuf, index));
    case ApplicationBuffer::Parameters:
    case ApplicationBuffer::Polynomial: return found(SlotAt(store.m_apMultiPscBuf, index));
    }
    return std::nullopt;
}

// Bytes the multi-point slot at index will hold once the buffers for the
// current settings are allocated; none when there will be no such slot.
std::optional<size_t> PlannedBytes(const MultiPointBuffers& planned, ApplicationBuffer kind, uint32_t index) {
    const uint32_t slots = kind == ApplicationBuffer::References ? planned.references : planned.planes;
    if (index >= slots) return std::nullopt;
    return size_t{planned.samples} * SampleBytes(kind);
}

// Sensors mounted upside down on firmware that delivers their frames unturned
// (the same firmware that reports the other Bayer phase): the application
// computes its buffers on the turned frames, the camera reads them unturned.
bool TurnedUpload(const CameraView& view, ApplicationBuffer kind) {
    return kind != ApplicationBuffer::Background && view.UnturnedSensor();
}

// A half turn of 32-bit samples: sample k goes to count - 1 - k. (The image
// library moves samples of more than 24 bits as 6-byte pixels.)
void TurnWords32(const void* source, void* destination, size_t count) {
    constexpr size_t kBytes = sizeof(float);
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    for (size_t k = 0; k < count; ++k) std::memcpy(to + (count - 1 - k) * kBytes, from + k * kBytes, kBytes);
}

// The buffers a save hands the file writer: the first count slots of the
// bank, each holding at least what the writer reads of it (bytes, or its own
// entry of perSlot); none when one is missing or short.
template <typename T, size_t N>
std::optional<std::vector<void*>> SavedBuffers(std::array<BufferSlot<T>, N>& bank, uint32_t count, uint64_t bytes,
                                               const uint32_t* perSlot = nullptr) {
    if (count > N) return std::nullopt;
    std::vector<void*> buffers;
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t read = perSlot != nullptr ? perSlot[k] : bytes;
        if (bank[k].Empty() || bank[k].Bytes() < read) return std::nullopt;
        buffers.push_back(bank[k].Data());
    }
    return buffers;
}

// One section of the calibration file as the save writes it.
struct SavedSection {
    uint32_t id = 0;
    std::optional<std::vector<void*>> buffers;
    uint64_t bytes = 0;  // per buffer
    uint32_t bits = 0;
    const uint32_t* sizes = nullptr;
};

bool Write(const COrvCamera& camera, const SavedSection& section) {
    if (!section.buffers || section.bytes > UINT32_MAX) return false;
    const uint32_t color = camera.m_Id.m_bColor == 1 ? 1 : 0;
    return WriteCamCfgFile(camera.m_Id.m_nSerialNo, camera.m_Id.m_nModelCode, color, section.id,
                           section.buffers->data(), static_cast<uint32_t>(section.buffers->size()),
                           static_cast<uint32_t>(section.bytes), section.bits, section.sizes) != 0;
}

// Saves the bank of the kind into the camera's calibration file, completed
// and widened first where the camera asks for it. False when a buffer the save
// reads is missing or short, or when the file could not be written.
bool SaveUploadedBank(COrvCamera& camera, ApplicationBuffer kind, uint32_t index, uint32_t byteSize, bool secondBank) {
    const CameraView view = camera.View();
    const CalibrationView cal{view, camera.m_Sensor.m_nCamProcLevel};
    CalibrationStore& store = camera.m_Cal;

    if (kind == ApplicationBuffer::Background) {
        // Both banks are saved from the first bank's slots.
        const uint32_t bytes = camera.CalibrationBufferSize(1);
        const std::optional<PerSlotBytes> perSlot = BackgroundSlotBytes(cal);
        const uint32_t* sizes = perSlot ? perSlot->data() : nullptr;
        return Write(camera, {.id = secondBank ? DIR_BKG2 : DIR_BKG,
                              .buffers = SavedBuffers(store.m_apBkgBuf, camera.BKGFramesNumber(), bytes, sizes),
                              .bytes = bytes,
                              .bits = camera.CalibrationPixelDepth(),
                              .sizes = sizes});
    }

    const uint32_t width = camera.m_Settings.m_CamFile.nMaxWidth;
    const uint32_t height = camera.m_Settings.m_CamFile.nMaxHeight;
    const bool processing = camera.m_Sensor.m_nCamProcLevel != 0;
    const uint32_t banks = secondBank ? 2 : 1;
    const uint32_t groups = camera.MultiPointPSCFramesNo();
    // What each saved buffer holds: the frame with its dark columns where the
    // camera processes them, else what the application sent; half of it for
    // the second bank. Without processing the polynomial planes hold the frame
    // without dark columns, so that is what they save: a frame with them would
    // read past the planes.
    const uint64_t frameWidth = processing ? uint64_t{camera.m_Sensor.m_nDarkCols} + width : uint64_t{width};
    const uint64_t bytes = processing || kind == ApplicationBuffer::Polynomial
                               ? frameWidth * height * SampleBytes(kind) / banks
                               : byteSize;

    const bool replicating = ReplicatesUploads(cal);
    const std::vector<SlotCopy> copies = UploadReplication(cal, kind);
    const auto replicate = [&] {
        const char* text = kind == ApplicationBuffer::References ? "PSC R Copy %d to %d" : "PSC F Copy %d to %d";
        for (const SlotCopy& copy : ReplicateSlots(store, kind, copies))
            if (copy.announced) CXTrace::OutDebug(text, static_cast<int>(copy.from), static_cast<int>(copy.to));
    };

    SavedSection section;
    section.bytes = bytes;
    switch (kind) {
    case ApplicationBuffer::References:
    case ApplicationBuffer::Parameters: {
        const bool references = kind == ApplicationBuffer::References;
        const auto aligned = references ? AlignedBuffers::References : AlignedBuffers::MultiPoint;
        if (replicating) {
            replicate();
            if (processing) camera.AlignPSCBuffers(static_cast<uint32_t>(aligned), width, height, 0);
        } else if (processing) {
            camera.AlignPSCBuffers(static_cast<uint32_t>(aligned), width, height / banks, 0);
        }
        if (references) {
            CXTrace::OutDebug("Save %d ref buffers", static_cast<int>(groups));
            section.id = secondBank ? DIR_REF2 : DIR_REF;
            section.bits = camera.CalibrationPixelDepth();
            section.buffers = SavedBuffers(store.m_apRefBuf, SlotsPerSet(kind) * groups, bytes);
        } else {
            // The text counts four planes per group, though three are saved.
            CXTrace::OutDebug("Save %d par buffers", static_cast<int>(kPolynomialsPerGroup * groups));
            section.id = secondBank ? DIR_PARAM2 : DIR_PARAM;
            section.bits = kParameterBits;
            section.buffers = SavedBuffers(store.m_apMultiPscBuf, SlotsPerSet(kind) * groups, bytes);
        }
        break;
    }
    case ApplicationBuffer::Polynomial: {
        const auto aligned = static_cast<uint32_t>(AlignedBuffers::PolynomialGroup);
        if (replicating) {
            camera.AlignPSCBuffers(aligned, width, height, index / kPolynomialsPerGroup);
            replicate();
        } else {
            camera.AlignPSCBuffers(aligned, width, height, camera.m_Settings.m_CamFile.Settings.nGain);
        }
        CXTrace::OutDebug("Save %d polyn buffers", static_cast<int>(kPolynomialsPerGroup * groups));
        section.id = DIR_POLY;  // one section for both banks
        section.bits = kPolynomialBits;
        section.buffers = SavedBuffers(store.m_apMultiPscBuf, kPolynomialsPerGroup * groups, bytes);
        break;
    }
    case ApplicationBuffer::Background: return false;
    }
    return Write(camera, section);
}

}  // namespace

QV_ERROR COrvCamera::LoadCalibrationBuffer(uint32_t type, uint32_t index, uint32_t byteSize, int32_t save,
                                           int32_t secondBank, void* data) {
    const std::optional<ApplicationBuffer> kind = ApplicationBufferOf(type);
    if (!kind) return QV_ERR_NONE;  // nothing to upload for other types
    if (data == nullptr) return QV_ERR_BAD_PARAMETER;

    const CameraView view = View();
    const CalibrationView cal{view, m_Sensor.m_nCamProcLevel};
    const uint32_t width = m_Settings.m_CamFile.nMaxWidth;
    const uint32_t height = m_Settings.m_CamFile.nMaxHeight;
    const bool multiPoint = *kind != ApplicationBuffer::Background;

    // Everything is checked before anything changes: the multi-point buffers
    // that are not there yet are judged by what their allocation will make.
    const bool allocateFirst = multiPoint && m_Cal.m_apMultiPscBuf[0].Empty();
    std::optional<size_t> capacity;
    if (allocateFirst)
        capacity = PlannedBytes(MultiPointLayout(cal, m_Sensor.m_bCalibFmt2 != 0, false), *kind, index);
    else if (const std::optional<UploadSlot> slot = Destination(m_Cal, *kind, index))
        capacity = slot->bytes;
    if (!capacity || byteSize > *capacity) return QV_ERR_BAD_PARAMETER;
    const bool turned = TurnedUpload(view, *kind);
    const uint64_t turnedBytes = uint64_t{width} * height * SampleBytes(*kind);
    if (turned && turnedBytes > byteSize) return QV_ERR_BAD_PARAMETER;

    if (allocateFirst && !AllocAndResetMultiPSCBuffers(1, secondBank, 0)) return QV_ERR_NO_RESOURCES;
    const std::optional<UploadSlot> slot = Destination(m_Cal, *kind, index);
    if (!slot || slot->bytes < std::max<uint64_t>(byteSize, turned ? turnedBytes : 0)) return QV_ERR_FAILED;

    if (!turned) {
        std::memcpy(slot->data, data, byteSize);
    } else if (*kind == ApplicationBuffer::References) {
        if (ImgRotate(m_Imaging.m_hImg, static_cast<int32_t>(width), static_cast<int32_t>(height), kReferenceBits, data,
                      slot->data, kHalfTurn) == 0)
            return QV_ERR_FAILED;
        std::memcpy(slot->data, data,
                    std::min<size_t>(kReferenceHeaderWords, size_t{width} * height) * sizeof(uint16_t));
    } else {
        TurnWords32(data, slot->data, size_t{width} * height);
    }

    switch (*kind) {
    case ApplicationBuffer::Background: CXTrace::OutDebug("Write Noise buf %d", static_cast<int>(index)); break;
    case ApplicationBuffer::References: {
        uint16_t first = 0;
        if (byteSize >= sizeof first) std::memcpy(&first, data, sizeof first);
        CXTrace::OutDebug("Write Ref buf %d - Value: %d", static_cast<int>(index), static_cast<int>(first));
        break;
    }
    case ApplicationBuffer::Parameters:
    case ApplicationBuffer::Polynomial: CXTrace::OutDebug("Write Par buf %d", static_cast<int>(index)); break;
    }
    // Multi-point data marks the calibration loaded, and so does a background
    // of the J6 layout, whose backgrounds are read per window.
    if (multiPoint || view.traits.calibration == CalibrationLayout::J6) m_Settings.m_CamFile.bCalibLoaded = 1;

    if (save == 0) return QV_ERR_NONE;
    return SaveUploadedBank(*this, *kind, index, byteSize, secondBank != 0) ? QV_ERR_NONE : QV_ERR_FAILED;
}
