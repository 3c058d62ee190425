// The bits-per-pixel (bpp) convention of the image library's buffers: 8 one
// byte a pixel, 9 to 16 one 16-bit word, 24 three bytes B, G, R, 32 the XRGB32
// pixel of four bytes (xrgb_pixels.h), other values above 24 three 16-bit words
// of bpp / 3 bits. Operations that also take the values between (17 to 23, or
// below 8) say how they read them.
#pragma once

namespace pixform {

inline constexpr int kGreyByteBpp = 8;
inline constexpr int kGreyWordMaxBpp = 16;
inline constexpr int kBgrBytesBpp = 24;
inline constexpr int kBgrWordsMaxBpp = 48;  // the deepest B, G, R words: 16 bits a channel
inline constexpr int kChannels = 3;         // B, G, R

}  // namespace pixform
