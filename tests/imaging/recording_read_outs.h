// Read-outs that record how they were called, to put in place of the driver's
// read-outs: each call leaves which read-out ran, the arguments it received and
// the parts of the context it was handed, and returns the result the test set.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "imaging/readout/readout_dispatch.h"

namespace qvtest {

struct ReadOutCall {
    ReadOutVariant variant;
    ReadOutArgs args;
    uint32_t modelCode;  // of the context's camera view
    const _CAMERA_FILE* viewFile;
    ReadOutPort* port;  // lives only for the read; look at it in g_duringReadOut
    const CalibrationStore* cal;
    std::array<std::span<uint8_t>, kWorkBuffers> work;
    LastFrame* lastFrame;
    TRANSFER_STATS* stats;
};

inline std::vector<ReadOutCall> g_readOutCalls;
inline QV_ERROR g_readOutResult = QV_ERR_NONE;
// Called by each recorded read-out while the read lasts, with its context.
inline std::function<void(const ReadOutContext&)> g_duringReadOut;

template <ReadOutVariant V>
QV_ERROR RecordReadOut(const ReadOutContext& ctx, const ReadOutArgs& args) {
    g_readOutCalls.push_back({.variant = V,
                              .args = args,
                              .modelCode = ctx.cam.id.modelCode,
                              .viewFile = &ctx.cam.file,
                              .port = ctx.port,
                              .cal = &ctx.cal,
                              .work = ctx.work,
                              .lastFrame = &ctx.lastFrame,
                              .stats = &ctx.stats});
    if (g_duringReadOut) g_duringReadOut(ctx);
    return g_readOutResult;
}

template <size_t... I>
ReadOutVariants RecordingReadOutsOf(std::index_sequence<I...>) {
    ReadOutVariants table;
    ((table[static_cast<ReadOutVariant>(I)] = RecordReadOut<static_cast<ReadOutVariant>(I)>), ...);
    return table;
}

// Every read-out replaced by its recording stand-in, one per value of the
// enumeration (a new read-out has its stand-in without a line here).
inline ReadOutVariants RecordingReadOuts() {
    return RecordingReadOutsOf(std::make_index_sequence<kReadOutVariantCount>{});
}

inline const char* ReadOutName(ReadOutVariant v) {
    switch (v) {
    case ReadOutVariant::Others: return "Others";
    case ReadOutVariant::Qv3: return "QV3";
    case ReadOutVariant::Qv3C: return "QV3C";
    case ReadOutVariant::D: return "D";
    case ReadOutVariant::J: return "J";
    case ReadOutVariant::KF: return "KF";
    case ReadOutVariant::P: return "P";
    case ReadOutVariant::TRM: return "TRM";
    case ReadOutVariant::PciX: return "PCIX";
    }
    return "?";
}

}  // namespace qvtest
