// The frame read-out dispatch: which read-out serves a camera, and which of the
// read's arguments it receives. The read-out is the camera's read-out column of
// the model table (resolved into its traits with the hardware-revision
// override); its route (readout_dispatch.cpp) says what that read-out is
// handed.
#pragma once

#include <array>
#include <cstddef>

#include "QvTypes.h"
#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"
#include "imaging/readout/readout_context.h"

using ReadOutFn = QV_ERROR (*)(const ReadOutContext& ctx, const ReadOutArgs& args);

inline constexpr size_t kReadOutVariantCount = kEnumCount<ReadOutVariant>;

// One read-out function per ReadOutVariant. The driver's table holds the real
// ones (kReadOutVariants); tests hand the dispatch recording ones instead.
struct ReadOutVariants {
    std::array<ReadOutFn, kReadOutVariantCount> byVariant{};

    constexpr ReadOutFn& operator[](ReadOutVariant v) { return byVariant[static_cast<size_t>(v)]; }
    constexpr ReadOutFn operator[](ReadOutVariant v) const { return byVariant[static_cast<size_t>(v)]; }
};

// The read-outs of the driver.
extern const ReadOutVariants kReadOutVariants;

// Reads one frame through `variants`: picks the camera's read-out, hands it the
// arguments its route names and returns its result unchanged. The dispatch
// checks no argument itself.
QV_ERROR DispatchReadOut(const ReadOutVariants& variants, const ReadOutContext& ctx, const ReadOutArgs& args);

// Bytes an undecoded read of the frame at `address` transfers under the
// camera's read-out: what a download slot must hold. Each read-out names its
// own undecoded form (a switch with no default, so a new read-out must say
// its size); the J and KF read-outs and the new generation's P frames take the
// J transfer plan's aligned size.
uint32_t UndecodedTransferBytes(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address);
