// The temporal noise filter of a played recording: the frame just read is
// filtered in place with its four neighbours on each side, which come from the
// filter's cache or are read from the recording's files.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "camera/frame_header.h"
#include "imagelib/packed_samples.h"
#include "platform/os_system.h"
#include "ports/raw/raw_port.h"

namespace {

// The cache holds at most the ROI's rows of its width plus this many samples.
constexpr uint64_t kRowMarginSamples = 64;
// Stored frames hold 12-bit samples; an odd count ends in a whole group,
// whose second sample is unpacked and packed back with the others.
constexpr const packed::SampleGroup& kStoredGroup = packed::kGroup12;
constexpr packed::LastGroup kStoredLastGroup = packed::LastGroup::Whole;
// Cached frames are unpacked to 16-bit samples, whatever the recording's pixel depth says.
constexpr int kCachedSampleDepth = 16;
constexpr int kNeighbourOpenTries = 1;

}  // namespace

bool CRawPort::ReadNeighbour(uint32_t frame, uint8_t* bytes, size_t length) {
    const RawRecording& rec = m_Rec;
    uint32_t segment = 0;
    if (rec.m_bSegmented) {
        segment = frame / rec.m_nFramesPerSeg;
        if (static_cast<int64_t>(segment) != m_File.Segment() && !OpenSegment(segment, kNeighbourOpenTries))
            return false;
    }
    // Later segments hold frames from byte 0; the first file after its header.
    uint64_t position = uint64_t{segment != 0 ? frame % rec.m_nFramesPerSeg : frame} * rec.m_nFrameSize;
    if (segment == 0) {
        if (position > UINT64_MAX - m_Cam.m_nDataStart) return true;  // beyond any file: nothing to read
        position += m_Cam.m_nDataStart;
    }
    // A short read leaves the rest of the bytes as they were.
    m_File.ReadUpTo(position, bytes, length);
    return true;
}

bool CRawPort::GetTNKImage(uint32_t frame, uint32_t samples, uint32_t level, uint8_t* buffer, uint32_t length) {
    const RawRecording& rec = m_Rec;
    const _QV_SETTINGS& settings = m_Cam.m_RawCamFile.Settings;
    // A frame's header, when the firmware gives one, is left as it is.
    const size_t header = m_Cam.m_RawItem.nFirmware >= kTrMiniFrameHeaderFirmware ? kFrameHeaderBytes : 0;
    const size_t groups = packed::GroupCount(kStoredGroup, samples, kStoredLastGroup);
    const size_t unpacked = groups * kStoredGroup.samples;
    const size_t frameBytes = header + packed::PackedBytes(kStoredGroup, samples, kStoredLastGroup);
    const uint64_t slotSamples = uint64_t{settings.nRoiHeight} * (settings.nRoiWidth + kRowMarginSamples);
    // Without frames to take neighbours from, or with a sample count that the
    // frame or the cache cannot hold, the frame is played as stored.
    if (rec.m_nFrameCount == 0 || rec.m_nFrameSize == 0 || samples == 0 || unpacked > slotSamples ||
        frameBytes > length || frameBytes > rec.m_nFrameSize)
        return true;

    try {
        // The working buffer takes a neighbour's stored bytes, then the current frame's samples.
        std::vector<uint16_t> work(std::max(unpacked, (frameBytes + 1) / 2));
        auto* workBytes = reinterpret_cast<uint8_t*>(work.data());
        m_Tnk.Prepare(unpacked);
        TnkSlotFrames& slots = m_Tnk.Frames();
        const TnkSlotPlan plan = PlanTnkSlots(TnkNeighbours(frame, rec.m_nFrameCount), slots);

        int centreSlot = -1;
        bool missing = false, noMemory = false;
        for (int s = 0; s < kTnkSlots; ++s) {
            if (!plan.fill[s]) continue;
            uint16_t* slot = missing || noMemory ? nullptr : m_Tnk.Slot(s, unpacked);
            if (slot == nullptr) {
                noMemory = !missing;
            } else if (slots[s] == static_cast<int64_t>(frame)) {
                packed::UnpackGroups12(buffer + header, groups, slot);
                centreSlot = s;
                continue;
            } else if (ReadNeighbour(static_cast<uint32_t>(slots[s]), workBytes, frameBytes)) {
                packed::UnpackGroups12(workBytes + header, groups, slot);
                continue;
            } else {
                missing = true;
            }
            slots[s] = kTnkEmptySlot;  // a slot this read could not fill holds nothing
        }
        // A neighbour whose segment cannot be opened leaves the frame as stored.
        if (missing) return true;
        if (noMemory) return false;

        uint16_t* centre = work.data();
        if (centreSlot >= 0)
            memcpy(centre, m_Tnk.Slot(centreSlot, unpacked), unpacked * sizeof *centre);
        else
            packed::UnpackGroups12(buffer + header, groups, centre);
        std::array<const uint8_t*, kTnkNeighbours> neighbours;
        for (int k = 0; k < kTnkNeighbours; ++k)
            neighbours[k] = reinterpret_cast<const uint8_t*>(m_Tnk.Slot(plan.slotOf[k], unpacked));
        const uint32_t strength =
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t{level} * kTnkStrengthPerLevel, UINT32_MAX));
        auto* centreBytes = reinterpret_cast<uint8_t*>(centre);
        if (!ApplyTNK(samples, neighbours, centreBytes, centreBytes, strength, kCachedSampleDepth,
                      OS_GetNumberOfProcessorCores(), m_Tnk.m_startWorker))
            return false;
        packed::PackGroups12(centre, groups, buffer + header);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
