// The sizing of a decoded KF frame to the output image: the KF transport
// delivers the camera's JPEG frame decoded at the sensor area's size or at half
// its width and height, and the read-out brings it, in place, to the region's
// size under the binning; then a colour frame may become grey, and a grey frame
// may fill the three channels of a colour format.
//
// Legend: W x H the sensor area (region x (binning + 1)), w x h the output
// image (the region), c the bytes per pixel (3 for B, G, R, 1 for grey). All
// arithmetic is per channel, results limited to 255. Pure.
#pragma once

#include <cstdint>

// The shape of a decoded frame in a buffer.
struct DecodedShape {
    uint32_t W = 0, H = 0;  // the sensor area
    uint32_t c = 1;         // bytes per pixel
    bool half = false;      // delivered at W / 2 x H / 2
    uint32_t binning = 0;   // QVP_BINNING, 0 to 3: blocks of (binning + 1)^2 sensor pixels
};

// Highest binning the reduction knows.
constexpr uint32_t kMaxDecodedBinning = 3;

// Reduces (or enlarges) the frame at the start of `image` to w x h pixels of
// c bytes, packed rows, in place:
// - binning 0: a full frame is kept; a half frame is enlarged to W x H (column
//   midpoints, the last pixel doubled; row averages, row 0 = row 1);
// - binning 1: a full frame's 2 x 2 block sum >> 1; a half frame's pixels doubled;
// - binning 2: the 3 x 3 block sum / 3 (a half frame is first enlarged by pixel
//   doubling);
// - binning 3: the 4 x 4 block sum >> 2; a half frame's 2 x 2 block sum.
// `image` has room for W x H x c bytes.
void ReduceDecodedFrame(uint8_t* image, const DecodedShape& f);

// The grey value of each of `pixels` B, G, R pixels, (int)(0.299 R + 0.587 G +
// 0.114 B), written as one byte per pixel from the start of `image`, in place.
void BgrToGrey(uint8_t* image, uint64_t pixels);

// The `pixels` pixels of c bytes at `from` as B, G, R samples of `channelBits`
// bits into `to`: a grey pixel's byte in all three channels, a colour pixel's
// bytes in their own. 8 bits are bytes; deeper channels are 16-bit words, each
// byte moved up by channelBits - 8 so that a full byte is near the top of the
// channel. The two buffers do not overlap.
void DecodedToBgr(const uint8_t* from, uint32_t c, uint64_t pixels, uint32_t channelBits, uint8_t* to);
