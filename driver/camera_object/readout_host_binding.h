// The read-outs' way to the camera object: the image-library handle, the
// lookup table and white balance, the dither generator, the row-level scratch,
// the tone table and the colour matrix of a COrvCamera behind the read-outs' own interface.
// CameraReadData makes one for each read.
#pragma once

#include "driver/camera_object/orv_camera.h"
#include "imaging/readout/readout_host.h"

static_assert(kReadOutToneTableEntries == kToneTableEntries);
static_assert(sizeof(ImageProcessing::m_adColorMatrix) == kReadOutColourMatrixEntries * sizeof(double));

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
    const uint16_t* ToneTable() override { return m_camera.m_Imaging.m_anToneTable; }
    const double* ColourMatrix() override { return m_camera.m_Imaging.m_adColorMatrix; }

private:
    COrvCamera& m_camera;
};
