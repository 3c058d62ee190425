// The tone table and colour matrix that the driver builds frames with, from a
// camera's current settings (brightness, contrast, the two gammas with their
// levels, digital gain, hue, saturation, white balance and, on the PCI-X
// cameras, paint). COrvCamera::InitMatrixTables builds them into tables of its
// own and publishes them; not the port plug-ins' camera-side tables
// (ports/common/colour_tables.h), which follow other curves.
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_view.h"

// The colour matrix: 3 x 3 row-major on a pixel's three samples in their
// stored order, then the additive offsets of the three outputs in fractions of
// full scale.
inline constexpr uint32_t kColourMatrixElements = 12;
// A tone table covers samples of up to 16 bits.
inline constexpr uint32_t kToneTableMaxBits = 16;
inline constexpr uint32_t kToneTableMaxEntries = 1u << kToneTableMaxBits;

// Fills toneTable (at most kToneTableMaxEntries entries are written) and
// colourMatrix. Neutral settings leave every entry equal to its index and the
// identity without offsets; otherwise the first 2^bits entries follow the
// curve, bits being the sample width (a colour pixel's channel: a third of the
// depth, 8 for the 32-bit formats; held to 16 and to the table's size), and
// the rest keep their index.
void BuildCameraColourTables(const CameraView& cam, std::span<uint16_t> toneTable,
                             std::span<double, kColourMatrixElements> colourMatrix);
