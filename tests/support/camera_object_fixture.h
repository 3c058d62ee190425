// A camera object as an opened camera would stand, without a plug-in: its
// identity words, members, current settings and sensor constants set by the
// test, its traits resolved from them, a fake port bound, and work buffers and
// calibration banks allocated on request. Reads go through the object's own
// CameraReadData.
#pragma once

#include <cstdint>
#include <cstring>

#include "driver/camera_object/orv_camera.h"
#include "tests/support/fake_port.h"

namespace qvtest {

// A camera object of that model code with a region of width x height (its
// maximum too), 8-bit grey output, at zoom 100; its traits are resolved once
// its port is bound.
inline void StandAsOpened(COrvCamera& cam, uint32_t model, uint32_t width, uint32_t height) {
    cam.m_Id.m_nModelCode = model;
    _CAMERA_FILE& f = cam.m_Settings.m_CamFile;
    f.Settings.nSize = sizeof(_CAMERA_SETTINGS);
    f.Settings.nRoiWidth = width;
    f.Settings.nRoiHeight = height;
    f.Settings.nImgZoom = 100;
    f.nMaxWidth = width;
    f.nMaxHeight = height;
    f.nMaxPixels = width * height;
}

class CameraObjectFixture {
public:
    // A camera of that model code with a region of width x height (its maximum
    // too), 8-bit grey output, at zoom 100.
    CameraObjectFixture(uint32_t model, uint32_t width, uint32_t height) {
        StandAsOpened(cam, model, width, height);
        cam.SetPort(&fake.Port());
        Resolve();
    }
    ~CameraObjectFixture() { cam.SetPort(nullptr); }
    CameraObjectFixture(const CameraObjectFixture&) = delete;
    CameraObjectFixture& operator=(const CameraObjectFixture&) = delete;

    // Resolves the traits again after identity words changed.
    void Resolve() { cam.ResolveTraits(); }

    _CAMERA_FILE& File() { return cam.m_Settings.m_CamFile; }
    _CAMERA_SETTINGS& Settings() { return File().Settings; }
    void SetFwInfoByte(uint32_t offset, uint8_t value) { cam.m_FwInfo.m_abBlock[offset] = value; }

    // Three work buffers of `bytes` each, filled with `fill` (an earlier frame's bytes).
    bool AllocWork(size_t bytes, uint8_t fill = 0) {
        for (auto& buffer : cam.m_Cal.m_apWorkBuf) {
            if (!buffer.Allocate(bytes)) return false;
            std::memset(buffer.Data(), fill, bytes);
        }
        return true;
    }
    uint8_t* Work(uint32_t i) { return cam.m_Cal.m_apWorkBuf[i].Data(); }

    // A calibration frame of one bank (m_apBkgBuf, m_apPscBuf, ...): slot `slot`
    // with `samples` samples, each `value` (backgrounds 0, gains 1024 are neutral).
    template <typename Bank>
    bool FillBank(Bank& bank, uint32_t slot, size_t samples, uint16_t value) {
        if (slot >= bank.size() || !bank[slot].Allocate(samples)) return false;
        for (auto& s : bank[slot].Span()) s = value;
        return true;
    }

    // One frame read of the current settings with the read-out's arguments.
    QV_ERROR Read(void* buffer, int64_t address = 0, int32_t flags = 0, int32_t mode1 = 0, int32_t mode2 = 0,
                  int32_t timeoutMs = 5000) {
        return cam.CameraReadData(&File(), address, buffer, 0, mode1, mode2, flags, timeoutMs, 0);
    }

    FakePort fake;
    COrvCamera cam;
};

}  // namespace qvtest
