/*
 * Gives the camera object its image operations: most methods pass their arguments on to free
 * functions and add what the object owns, such as the image-library handle, the camera's view, the
 * work buffers or the dither state. The rest manages that state: the constructor sets a neutral
 * tone table and colour matrix, InitMatrixTables replaces both from the current view, and
 * CloseImage releases the handle.
 */
#include "driver/camera_object/orv_camera_imaging.h"

#include <cstring>
#include <memory>
#include <new>

#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "imagelib/bayer_mosaic.h"
#include "imaging/colour/camera_colour_tables.h"
#include "imaging/colour/white_balance.h"
#include "imaging/pixels/mosaic_resize.h"
#include "imaging/xdr/plus_rebuild.h"
#include "imaging/xdr/xdr_generate.h"
#include "imaging/xdr/xdr_split.h"

static_assert(kToneTableEntries <= kToneTableMaxEntries);
// InitMatrixTables copies the member's full size out of a local array of kColourMatrixElements; a
// shorter local array would be read past its end.
static_assert(sizeof ImageProcessing::m_adColorMatrix == kColourMatrixElements * sizeof(double));

ImageProcessing::ImageProcessing() {
    // Each sample maps to itself; the last index, 65535, still fits the 16-bit entry.
    for (uint32_t i = 0; i < kToneTableEntries; ++i) m_anToneTable[i] = static_cast<uint16_t>(i);
    // Elements 0, 4 and 8 are the diagonal of the row-major 3 x 3 part; the offsets in 9 to 11
    // keep their zero.
    for (int diagonal : {0, 4, 8}) m_adColorMatrix[diagonal] = 1.0;
}

ImageProcessing::~ImageProcessing() { CloseImage(); }

void ImageProcessing::CloseImage() {
    if (m_hImg != nullptr) ImgClose(m_hImg);
    // Clearing the handle lets Close and the destructor both come here without closing it twice.
    m_hImg = nullptr;
}

// Takes no lock itself, so the caller must hold the port lock that the read-outs use. The
// temporary table takes 65536 x 2 = 131072 bytes.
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

void COrvCamera::GenerateXEDRImage(uint8_t* first, uint8_t* second, uint32_t width, uint32_t height,
                                   uint32_t imageBytes, uint8_t* out, uint32_t depth) {
    // The work buffers are the read-outs', which use them under the port lock.
    const PortLock lock(m_pPort);
    // Without the lock the method returns before touching the work buffers, and out keeps its
    // contents.
    if (!lock.Held()) return;
    XdrWork work;
    work.image = m_Imaging.m_hImg;
    // Spans only lend the buffers: they stay owned by m_Cal and must not be resized while the
    // merge runs.
    for (uint32_t i = 0; i < kWorkBuffers; ++i) work.buffers[i] = m_Cal.m_apWorkBuf[i].Span();
    GenerateXdrImage(View(), work, first, second, width, height, imageBytes, out, depth);
}

bool COrvCamera::PrepareImagesForEDR(uint8_t* source, uint8_t* imageA, uint8_t* imageB, uint32_t width, uint32_t height,
                                     uint32_t inputBits, uint32_t outputBits, int colour, int split) {
    // The leading :: selects the free function of the same name; the integer switches count as on
    // for any non-zero value.
    return ::PrepareImagesForEDR(m_Imaging.m_hImg, source, imageA, imageB, width, height, inputBits, outputBits,
                                 colour != 0, split != 0);
}

void COrvCamera::BuildPlusImage(uint8_t* raster, uint8_t* scratch1, uint8_t* scratch2, uint32_t width, uint32_t rows,
                                uint32_t bits, int colour, int dropRows) {
    ::BuildPlusImage(m_Imaging.m_hImg, raster, scratch1, scratch2, width, rows, bits, colour != 0, dropRows != 0);
}

void COrvCamera::FillGapWithRandomValues(uint8_t* buffer, uint32_t count) {
    ::FillGapWithRandomValues(m_Imaging.m_Dither, buffer, count);
}

uint32_t COrvCamera::CorrectBayerOffset(uint32_t bayer, uint32_t rowStep, uint32_t x0, uint32_t y0) {
    return BayerCodeAt(bayer, rowStep, x0, y0);
}

void COrvCamera::CheckAndResize(int colour, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits,
                                int bayer, uint8_t* src, uint8_t* dst) {
    ResizeMosaic(m_Imaging.m_hImg, colour, srcWidth, srcHeight, dstWidth, dstHeight, bits, bayer, src, dst);
}
