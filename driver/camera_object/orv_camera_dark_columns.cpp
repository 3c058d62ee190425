// The camera object's dark-column steps: each forwards to its free function
// over the camera's view and the words of the object that say how the camera
// processed the frame (imaging/dark_columns/).
#include "driver/camera_object/orv_camera.h"
#include "imaging/dark_columns/dark_column_image.h"
#include "imaging/dark_columns/dark_column_samples.h"
#include "imaging/dark_columns/dark_columns_8bit.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/dark_columns/image_offset.h"

namespace {

// A row pitch from the read-outs' int arguments; none below 1.
size_t RowPitch(int pitch) { return pitch > 0 ? static_cast<size_t>(pitch) : 0; }

}  // namespace

// The leading :: is needed here and in the methods below. Inside the class the plain name finds
// the member first, which hides the free function of the same name. The levels come back as one
// struct and are then spread over the four references.
void COrvCamera::ComputeDarkColumnsValues(const uint16_t* row, int& firstEven, int& firstOdd, int& secondEven,
                                          int& secondOdd) const {
    const CameraView view = View();
    const DarkLevels levels = ::ComputeDarkColumnsValues({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset}, row);
    firstEven = levels.firstEven;
    firstOdd = levels.firstOdd;
    secondEven = levels.secondEven;
    secondOdd = levels.secondOdd;
}

void COrvCamera::SkipDarkColumns(uint16_t* dst, const uint16_t* src, int width, int rows, int extra,
                                 int skipIndex) const {
    ::SkipDarkColumns(dst, src, width, rows, extra, skipIndex);
}

// A pitch of 0 or less reaches the free function as 0. Cast directly, -1 would become the largest
// size_t and send the row steps far outside the image. Any non-zero keep counts as true, and the
// four level pointers are handed on untested.
void COrvCamera::BuildDCImage(uint16_t* dst, const uint16_t* src, int width, int rows, int pitch, int skipIndex,
                              uint32_t pedestal, int keep, int* firstEven, int* firstOdd, int* secondEven,
                              int* secondOdd, uint32_t& pixelCount, uint32_t& pedestalOut) const {
    // The view is taken afresh in each call, so nothing of it is kept in the object between two
    // steps.
    const CameraView view = View();
    ::BuildDCImage({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset},
                   {dst, src, width, rows, RowPitch(pitch), skipIndex}, pedestal, keep != 0,
                   {firstEven, firstOdd, secondEven, secondOdd}, pixelCount, pedestalOut);
}

void COrvCamera::ComputeDCAverage(const uint16_t* raster, int pitch, int rows, int offset, int& average) const {
    const CameraView view = View();
    average = ::ComputeDCAverage({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset}, raster, RowPitch(pitch), rows,
                                 offset);
}

// Even and odd columns get an average each, where ComputeDCAverage gives one for both. The two
// must come from the same pass over the raster, so they are returned together.
void COrvCamera::ComputeDCAveragesEvOd(const uint16_t* raster, int pitch, int rows, int offset, int& even,
                                       int& odd) const {
    const CameraView view = View();
    const EvenOddAverages averages = ::ComputeDCAveragesEvOd({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset},
                                                             raster, RowPitch(pitch), rows, offset);
    even = averages.even;
    odd = averages.odd;
}

// split goes through unchanged, without being held against rows here, so a caller must choose a
// value that fits the raster it passes.
void COrvCamera::ComputeDCAveragesUpDn(const uint16_t* raster, int pitch, int rows, int split, int offset, int& upper,
                                       int& lower) const {
    const CameraView view = View();
    const UpperLowerAverages averages = ::ComputeDCAveragesUpDn({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset},
                                                                raster, RowPitch(pitch), rows, split, offset);
    upper = averages.upper;
    lower = averages.lower;
}

// Not const like its neighbours: it works on the object's own work buffers 0 and 1, not on a
// caller's image. Their content must be in place before the call, and nothing else may use them
// meanwhile. The calibration region's size goes along separately from width and rows.
uint32_t COrvCamera::RemoveDarkColumns8Bit(int width, int rows, int* firstEven, int* firstOdd, int* secondEven,
                                           int* secondOdd) {
    const CameraView view = View();
    return ::RemoveDarkColumns8Bit({view, m_Sensor.m_nCamProcLevel, m_Params.m_nDcsOffset}, m_Cal.m_apWorkBuf[0].Span(),
                                   m_Cal.m_apWorkBuf[1].Span(), {m_Cal.m_nCalRoiWidth, m_Cal.m_nCalRoiHeight}, width,
                                   rows, {firstEven, firstOdd, secondEven, secondOdd});
}

uint32_t COrvCamera::AddImageOffset(void* samples, uint32_t count, int bits, int offset) const {
    return ::AddImageOffset(samples, count, bits, offset);
}

// The columns come from the object's calibration buffer, whose span carries its own length. size
// describes only the caller's buffer.
QV_ERROR COrvCamera::ReadDarkColumns(uint8_t* buffer, uint32_t size) {
    return ::ReadDarkColumns(View(), m_Cal.m_pXCalBuf.Span(), buffer, size);
}
