/* libRavelin: decoding of JPEG frames into a caller's buffer. */
#ifndef RAVELIN_H
#define RAVELIN_H

#include "QvExport.h"

QV_BEGIN_C

/* Decodes the JPEG file held in memory (file, length bytes) into dest: rows
 * top-down, rowStrideBytes apart. Three-component images give three bytes per
 * pixel in the order B, G, R; one-component images one byte per pixel. Nothing
 * is written beyond rows x rowStrideBytes: rows the image does not have are set
 * to zero, and an image wider than rowStrideBytes (width x components) or with
 * more rows than rows is refused from its header, before anything is decoded.
 *
 * Returns 0 when the image was decoded, non-zero for a file it cannot decode:
 * not a JPEG file of 1 or 3 components, larger than the caller's image, cut
 * short inside its scan data, or damaged so that the decoder meets an error or
 * finds data missing or corrupt. Then the rows decoded before the damage stay
 * and every later row is zero (a progressive file decodes all its scans before
 * its first row, so it keeps none). The end-of-image marker may be missing only
 * after the complete scan data of a file of one Huffman-coded scan (the form
 * the cameras send); a file of several scans (progressive) or with arithmetic
 * coding must end with it, since nothing else tells that none of its data is
 * missing. A null file or a length of 0 zero-fills the rows and fails. The
 * reader keeps no state between calls and prints nothing. */
QV_EXPORT int ReadJPGFileData(const unsigned char* file, int length, int rowStrideBytes, int rows, unsigned char* dest);

QV_END_C

#endif /* RAVELIN_H */
