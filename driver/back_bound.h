// The driver's functions that two plug-ins call without linking the driver:
// libQvPortKF writes the JPEG header of each KF frame with CreateHeader, and
// libQvPortRAW reads a recording's description files and solves its stored tone
// curve. The plug-ins name no library for them; the dynamic loader binds the
// names to the driver, which is always loaded before it loads a plug-in. The
// driver defines and exports them; this is their one declaration.
//
// C linkage keeps the bound names plain. The two forms of ReadRawXMLFile share
// a name, so they keep C++ linkage: both sides are compiled from this header
// and agree on the mangled names.
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

// Writes the header of a baseline JPEG stream (no APP0, no EOI) for a frame of
// width x height with 1 or 3 components into out and its byte count into
// *length; 0 on success, 1 for another component count.
QV_EXPORT int CreateHeader(int width, int height, int components, int qualityScale, int restartInterval, uint8_t* out,
                           int* length);

// Reads the lookup table of a rawlut.xml into count entries; 1 when the file
// opened and begins with its tag, else 0.
QV_EXPORT int ReadRawLUTXMLFile(const char* path, uint16_t* table, int count);

// The natural cubic spline through six knots (x rising), as five segments of
// four coefficients; non-zero on success, 0 when the system is singular.
QV_EXPORT int Resolve5thOrderSpline(const double* x, const double* y, double* coef);

QV_END_C

// The names reader of a rawfile.xml: the first record's image and calibration
// file names and the second record's image file name; 1 when a signature line
// matches, else 0.
QV_EXPORT int ReadRawXMLFile(const char* path, char* imageName, char* secondImageName, char* calibrationName, int size);
// The numbers reader of a rawfile.xml for one record; 1 when the file opened and
// begins with its tag, else 0.
QV_EXPORT int ReadRawXMLFile(const char* path, uint32_t& headerOffset, uint32_t& frameSize, uint32_t& frameCount,
                             uint32_t& framesPerSegment, uint32_t& pixelDepth, uint32_t& preTrigger, int record);
