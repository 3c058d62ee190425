#include "driver/camera_object/orv_camera_imaging.h"

#include <cstring>
#include <memory>
#include <new>

#include "driver/camera_object/orv_camera.h"
#include "imaging/colour/camera_colour_tables.h"
#include "imaging/colour/white_balance.h"

static_assert(kToneTableEntries <= kToneTableMaxEntries);
static_assert(sizeof ImageProcessing::m_adColorMatrix == kColourMatrixElements * sizeof(double));

ImageProcessing::ImageProcessing() {
    for (uint32_t i = 0; i < kToneTableEntries; ++i) m_anToneTable[i] = static_cast<uint16_t>(i);
    for (int diagonal : {0, 4, 8}) m_adColorMatrix[diagonal] = 1.0;
}

ImageProcessing::~ImageProcessing() { CloseImage(); }

void ImageProcessing::CloseImage() {
    if (m_hImg != nullptr) ImgClose(m_hImg);
    m_hImg = nullptr;
}

void COrvCamera::InitMatrixTables() {
    // Built aside (the table is too large for the stack) and copied in only
    // when finished, so a read-out never meets a table half rebuilt.
    const std::unique_ptr<uint16_t[]> tone(new (std::nothrow) uint16_t[kToneTableEntries]);
    if (tone == nullptr) return;  // the tables stay as they were
    double matrix[kColourMatrixElements];
    BuildCameraColourTables(View(), {tone.get(), kToneTableEntries}, matrix);
    std::memcpy(m_Imaging.m_anToneTable, tone.get(), sizeof m_Imaging.m_anToneTable);
    std::memcpy(m_Imaging.m_adColorMatrix, matrix, sizeof m_Imaging.m_adColorMatrix);
}

void COrvCamera::MakeWhiteBalanceMatrix(uint32_t* out) const { ::MakeWhiteBalanceMatrix(View(), out); }
