// Windows of the J6 sensor (model 21). The sensor reads 1504 x 1128 and offers a
// list of predefined windows, centred on the sensor. Outside the predefined
// windows (and always on the old generation) a window carries 32 extra dark
// columns. newgen is the camera's new-generation flag, realsize the camera file's
// real-size word.
//
// Legend: w, h a window's width and height (of the output image); x, y its
// corner; rw, rh the real window's width and height; ww, wh an auto-exposure
// window's width and height.
#pragma once

#include <cstdint>
#include <span>

constexpr uint32_t kJ6SensorWidth = 1504;
constexpr uint32_t kJ6SensorHeight = 1128;
// Slots of the window-size array: three banks of 33 (old generation) or 36
// (new generation) sizes; callers size their arrays for the larger.
constexpr uint32_t kJ6RoiSizeSlots = 108;

// Index of the predefined window of exactly w x h, or -1.
int J6ROIIndex(int newgen, uint32_t w, uint32_t h);
// The largest index J6ROIIndex returns for a generation: its last predefined window.
int J6LastROIIndex(int newgen);
// Window-size slots of one bank: 33 (old generation) or 36 (new generation).
uint32_t J6SlotsPerBank(int newgen);
// Index of the first predefined window, smallest first, that holds w x h; 0 when
// only the full sensor does.
int J6ROIIndexFit(int newgen, uint32_t w, uint32_t h);
// 512 x 512, 800 x 600, 1280 x 1024, or any width above 1472.
bool J6IsPredefinedROI(uint32_t w, uint32_t h);
void J6ResizedToRealSize(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh);
// The calibration window that holds w x h, with the row skip and the pixel
// offset of the centred request inside a frame of that window. Every size
// within 1504 x 1128 gets a window; -1 (outputs untouched) for a size beyond,
// which callers check before they pick a calibration slot from the index. On
// the old generation, widths 1473 to 1503 get the full sensor with no row skip
// and the rows centred: their real rows, dark columns included, are wider than
// the sensor's, and only the sensor's columns have calibration samples.
int J6ROIIndexEx(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& offset, uint32_t& skip);
// Bytes of a calibration buffer for a real window of w x h; 0 above 1504 x 1128.
uint32_t J6RealCalBuffSize(uint32_t w, uint32_t h);
void J6RealToResizedROI(uint32_t rw, uint32_t rh, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
void J6ResizedToRealROI(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& x, uint32_t& y, uint32_t& rw,
                        uint32_t& rh);
void J6ResizedToRealAutoROI(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, uint32_t& ww,
                            uint32_t& wh);
// The predefined window of an index, centred on the sensor. The calibration code
// passes 1 as newgen ("binned flag") to get the new-generation windows.
void J6SelectROI(int newgen, uint32_t index, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
// Bytes of one 16-bit frame of the window of an index.
uint32_t J6ROISize(int newgen, uint32_t index);
// Fills 99 (old generation) or 108 (new generation) slots with window sizes.
void J6InitROISizeArray(int newgen, std::span<uint32_t, kJ6RoiSizeSlots> sizes);
void J6OldIndexToRealSize(uint32_t index, uint32_t& rw, uint32_t& rh);

// Background gains of a J6 frame of 12-bit samples (rows of width samples): from
// the eight rows around the middle, the outer four rows give the first gain, the
// middle four the second (16777216 / (4096 - mean)). Returns false, leaving the
// gains untouched, for a frame narrower than 1 or lower than 8 rows, or when one
// of those samples is 4096 or more.
bool J6BackgroundGains(const uint16_t* frame, uint32_t width, uint32_t height, uint32_t& firstGain,
                       uint32_t& secondGain);
