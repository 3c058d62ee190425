// The image handle's resizer: a separable cubic B-spline, first along rows
// into an intermediate image, then along columns into the destination. The
// support widens when shrinking, so that every source pixel contributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixform {

// The taps of one axis resampled from n to m samples: destination index i
// reads taps first[i] .. first[i] + count[i] - 1 with weights weight[i x stride
// + j], already normalised to a sum of 1.
struct AxisTaps {
    int n = 0, m = 0;
    int stride = 0;  // room for the most taps any index can have: trunc(4g) + 3
    std::vector<int> first, count;
    std::vector<double> weight;
    // The same taps laid out for a pass along rows of pixels of `channels`
    // samples: for tap j (below `most`, the largest count) and destination
    // sample o, the source sample at[j x m x channels + o] and its weight w[...];
    // an index with fewer taps has weight 0 (and a valid sample) in the rest.
    int channels = 0, most = 0;
    std::vector<int32_t> at;
    std::vector<double> w;
    // For byte samples: every tap's contribution min(max, trunc(s x weight))
    // for each of the 256 sample values, taps of index i from tableAt[i]
    // (256 bytes each), for the channel maximum tableMax.
    uint32_t tableMax = 0;
    std::vector<uint32_t> tableAt;
    std::vector<uint8_t> tables;
};

// The cubic B-spline at x (0 from 2 on).
double CubicBSpline(double x);

// Fills taps for n to m samples (both above 0).
void ComputeAxisTaps(int n, int m, AxisTaps& taps);
// Lays the taps out for rows of pixels of `channels` samples (see AxisTaps).
void LayOutRowTaps(AxisTaps& taps, int channels);
// Fills the byte-sample tables of the taps for the channel maximum max.
void LayOutByteTables(AxisTaps& taps, uint32_t max);

class CResizer {
public:
    CResizer() = default;
    ~CResizer() { FreeResizerResources(); }
    CResizer(const CResizer&) = delete;
    CResizer& operator=(const CResizer&) = delete;

    // Resizes source (sW x sH) into destination (dW x dH) at bpp (up to 8 bytes,
    // 9 to 16 words, 17 to 24 B, G, R bytes, 32 XRGB pixels resized as the B,
    // G, R bytes of their R, G, B (the destination's byte 0 left as it was),
    // other values from 25 to 48 B, G, R words). False, writing nothing, for a
    // size of 0 or below, a bpp above 48 or below 1, or when the intermediate
    // buffers cannot be had.
    bool Resize(const void* source, int sW, int sH, void* destination, int dW, int dH, int bpp);

    // Releases the intermediate buffer.
    void FreeResizerResources();

    size_t BufferSize() const { return m_nBufferSize; }
    const uint8_t* Buffer() const { return m_pBuffer; }

private:
    uint8_t* m_pBuffer = nullptr;  // the intermediate image; kept while the size it needs stays the same
    size_t m_nBufferSize = 0;
    // Kept between calls too, so that a stream of equal frames allocates nothing.
    AxisTaps m_Rows, m_Columns;    // horizontal and vertical taps of the last geometry
    std::vector<uint32_t> m_Sums;  // sums of one destination row
    std::vector<double> m_Row;     // one source row as doubles, for the pass along rows
};

}  // namespace pixform
