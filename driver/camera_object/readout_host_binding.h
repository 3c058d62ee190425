// The J host pipeline's way to the camera object: the image-library handle,
// the lookup table and white balance, the dither generator and the row-level
// scratch of a COrvCamera behind the read-outs' own interface.
// CameraReadData makes one for each read.
#pragma once

#include "driver/camera_object/orv_camera.h"
#include "imaging/readout/readout_host.h"

class ReadOutHostBinding final : public ReadOutHost {
public:
    explicit ReadOutHostBinding(COrvCamera& camera) : m_camera(camera) {}

    HIMG ImageHandle() override { return m_camera.m_Imaging.m_hImg; }
    int32_t ApplyLookupTableRaw(void* image, int width, int height, int bitsPerPixel) override {
        return m_camera.ApplyLookupTableRaw(static_cast<uint8_t*>(image), width, height, bitsPerPixel);
    }
    void ApplyLookupTable(void* image, int width, int height, int bitsPerPixel) override {
        m_camera.ApplyLookupTable(static_cast<uint8_t*>(image), width, height, bitsPerPixel);
    }
    void WhiteBalance(uint32_t (&words)[9]) override { m_camera.MakeWhiteBalanceMatrix(words); }
    DitherRandom& Dither() override { return m_camera.m_Imaging.m_Dither; }
    DarkLevelArrays DarkLevelRows(uint32_t rows) override { return m_camera.m_Imaging.m_DarkLevels.Rows(rows); }
    QV_ERROR SetMemoryCounters(int start, int64_t first, int64_t last, int postTrigger) override {
        return m_camera.CameraSetMemoryCounters(start, first, last, postTrigger);
    }

private:
    COrvCamera& m_camera;
};
