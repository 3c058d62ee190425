/* libRavelin: decoding of baseline JPEG frames into a caller's buffer. */
#ifndef RAVELIN_H
#define RAVELIN_H

#include "QvExport.h"

QV_BEGIN_C

/* Decodes the JPEG file held in memory (file, length bytes) into dest: rows
 * top-down, rowStrideBytes apart, at most rows of them. Three-component images
 * give three bytes per pixel in the order B, G, R; one-component images one byte
 * per pixel. Nothing is written beyond rows x rowStrideBytes: wider images are
 * cropped, and when the image has fewer rows the remaining rows are set to zero.
 * Returns 0 when the whole image was decoded, non-zero when the data are not a
 * JPEG file or end early (the rows decoded so far stay in dest). */
QV_EXPORT int ReadJPGFileData(const unsigned char* file, int length, int rowStrideBytes, int rows, unsigned char* dest);

QV_END_C

#endif /* RAVELIN_H */
