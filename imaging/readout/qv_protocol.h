// The old read protocol of the oldest cameras' plug-ins, one function over the
// row of each read-out: the bytes the camera still holds are read and dropped,
// the memory counters set, the read prepared, the frame read, the read stopped.
// On the raw-file player the frame is one image read instead.
#pragma once

#include <cstdint>
#include <limits>

#include "QvTypes.h"
#include "camera/camera_file.h"
#include "camera/size_rules.h"
#include "imaging/decompress/qv_unpack.h"
#include "imaging/readout/readout_context.h"

// The frame of the oldest cameras in transfer. Its rows are the sensor's full
// width (the frame's maximum width); the 8-bit read-out reads half the rows in
// plus mode. The 10-bit cameras pack 40 samples in 50 bytes and send whole
// 512-byte units; the raw-file player reads whole 512-byte units, 4096-byte
// ones with the camera's memory configuration set.
inline constexpr uint32_t kQvReadUnit = 512, kQvAlignedReadUnit = 4096;

// Samples N of a frame recorded under `frame`; `plus` is the camera's current
// plus mode, which halves the rows when `halvedInPlus`.
inline uint32_t QvFrameSamples(const _CAMERA_FILE& frame, bool plus, bool halvedInPlus) {
    const _CAMERA_SETTINGS& s = frame.Settings;
    const uint64_t rows = uint64_t{s.nRoiHeight} * (uint64_t{s.nBinning} + 1) / (plus && halvedInPlus ? 2 : 1);
    const uint64_t n = rows * frame.nMaxWidth;
    return n > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(n);
}
// Bytes the camera sends for N packed 10-bit samples: whole groups, in whole units.
inline uint64_t QvPackedBytes(uint64_t N) {
    return (N / kQvGroupSamples * kQvGroupBytes + kQvReadUnit - 1) / kQvReadUnit * kQvReadUnit;
}
// Bytes the raw-file player reads for a frame of `bytes`.
inline uint64_t QvPlayerBytes(uint64_t bytes, uint32_t memConfig) {
    const uint64_t unit = memConfig != 0 ? kQvAlignedReadUnit : kQvReadUnit;
    return (bytes + unit - 1) / unit * unit;
}

struct QvProtocol {
    bool countersTwice = false;    // the memory counters are written twice
    int32_t prepareA = 0;          // first argument of the prepare
    bool roundLeading512 = false;  // the dropped leading bytes are read in whole 512-byte units
    int32_t stopA = 0;             // first argument of the stop
    bool stopMode2 = false;        // the stop's second argument is the read's mode2 (else 0)
};

// The rows of the three read-outs: the 10-bit packing of the first hardware,
// of the second, and the 8-bit cameras.
inline constexpr QvProtocol kQv3Protocol = {
    .countersTwice = true, .prepareA = 1, .roundLeading512 = true, .stopA = 1, .stopMode2 = false};
inline constexpr QvProtocol kQv3CProtocol = {
    .countersTwice = false, .prepareA = 0, .roundLeading512 = true, .stopA = 0, .stopMode2 = true};
inline constexpr QvProtocol kOthersProtocol = {
    .countersTwice = false, .prepareA = 0, .roundLeading512 = false, .stopA = 0, .stopMode2 = true};

// Reads `bytes` of the frame at `address` into `into` under the port lock the
// caller holds: the leading bytes the camera still holds into work buffer 0
// (dropped), the memory counters (through ctx.host), the prepare, the frame.
// QV_ERR_NONE with `delivered` = bytes; QV_ERR_PORT when the leading-byte
// query, a counter write or a data read failed (no stop is due then);
// QV_ERR_FAILED, after the stop, when the leading bytes do not fit work
// buffer 0. The frame's bytes are cleared first, so that a port that writes
// fewer leaves zeros and never an earlier frame's bytes.
QV_ERROR ReadQvFrame(const ReadOutContext& ctx, const QvProtocol& protocol, uint64_t address, uint8_t* into,
                     uint32_t bytes, int32_t mode2, uint32_t& delivered);
// Ends a read that ReadQvFrame began.
void StopQvRead(ReadOutPort& port, const QvProtocol& protocol, int32_t mode2);

// The raw-file player's image read of `bytes` at `address` into `into` (mode:
// the read's mode1 + mode2, no time-out), the bytes cleared first:
// QV_ERR_NONE with `delivered` the bytes the port reported (bytes when it
// reported none), else QV_ERR_PORT.
QV_ERROR ReadQvPlayerFrame(ReadOutPort& port, uint64_t address, uint8_t* into, uint32_t bytes, int32_t mode,
                           uint32_t& delivered);
