// DAC value sets and what is sent of them: the word count of the port's DAC
// write, the frames that clock a set into the register-word cameras' two DAC
// chips through register 8, and the re-adjustments of one or two DAC values to
// the frame timing before each recording.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "QvExport.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/register_words.h"

// A DAC value set as a settings record holds it: 20 voltages in mV, then the 8
// extended values of its gain level.
constexpr uint32_t kDacSetWords = 20;
constexpr uint32_t kDacExWords = 8;
using DacSet = std::array<uint32_t, kDacSetWords + kDacExWords>;

// The set of a gain level: levels 1-3 have their own, every other level uses set 0.
uint32_t DacSetIndex(uint32_t gainLevel);
DacSet DacSetOf(const _CAMERA_SETTINGS& S, uint32_t gainLevel);

// Words of the port's DAC write for the camera; 0 where sets go another way.
uint32_t DacWordCount(const CameraView& cam, bool gainSetsEqual);

// --- The register-word cameras' DAC chips -------------------------------------
// Two chips of 8 channels in one serial chain; the last chip uses its first L
// channels. A channel's value v in mV becomes the code v x 1024 / full scale,
// sent in the chip word ((channel + 1) << 12) + (code << 2), or + 0xFFC when
// the code is above 1023.
constexpr uint32_t kDacChips = 2;
constexpr uint32_t kDacChannels = 8;
constexpr uint32_t kDacFrameWords = 4 + 48 * kDacChips;

// Channels the last chip of the camera uses.
uint32_t LastChipChannels(RegisterWordModel model);
// The chip word of channel (0..7) at mv; a full scale of 0 sends code 0.
uint16_t DacChipWord(uint32_t channel, uint32_t mv, uint32_t fullScaleMv);
// The register-8 frame that shifts channel's word of every chip into the chain:
// chip k takes values[channel + 8 k].
RegisterWords DacChannelFrame(const DacSet& values, uint32_t channel, uint32_t fullScaleMv, uint32_t lastChipChannels);

// Bytes of one ADC offset table of a camera that keeps them: one or two per
// column of the maximum width.
constexpr uint32_t AdcTableBytes(AdcTables tables, uint32_t maxWidth) {
    return tables == AdcTables::Double ? 2 * maxWidth : tables == AdcTables::Single ? maxWidth : 0;
}

// --- Re-adjustment before a recording -----------------------------------------
QV_BEGIN_C
// J4 reference voltage by period in read-outs: thresholds in tenths (ending in
// 0) and factors in thousandths; the new generation's in hundredths.
QV_EXPORT extern const int32_t g_anTblPerJ4[14];
QV_EXPORT extern const int32_t g_anTblVrfJ4[14];
QV_EXPORT extern const int32_t g_anTblPerJ4x[13];
QV_EXPORT extern const int32_t g_anTblVrfJ4x[13];
// P4 reference voltage factors in thousandths by P4ZoneIndex.
QV_EXPORT extern const int32_t g_anVrefP4[5];
QV_END_C

// The zone of a period: 0 when scale x period is below readOut x the first
// threshold, else the number of leading thresholds t with readOut x t not above
// scale x period (the list ends at a 0). In 64 bits.
uint32_t VrefZone(uint64_t periodSteps, uint64_t readOutSteps, std::span<const int32_t> thresholds, uint64_t scale);
// word0 x factor / unit.
uint32_t ScaleVref(uint32_t word0, int32_t factor, uint32_t unit);

// The Z10 sensor's Vabl for an exposure in us: with the automatic adjustment,
// below 350 us m = min(3 x word5, 600), taken whole up to 49 us and falling
// linearly towards word5 until 350 us; word5 otherwise.
uint32_t VablValue(uint32_t word5, uint32_t exposureUs, bool automatic);

// The QV4's words 7 and 13 and its ADC state for the timing.
struct Qv4Dacs {
    uint32_t word7, word13;
    int32_t adcState;  // 0 open-ended, 1 short period, 2 long period
};
Qv4Dacs Qv4Adjust(const DacSet& set, uint32_t dacIndex, uint32_t gainLevel, uint32_t firmware, uint32_t exposureUs,
                  uint32_t periodUs, bool openEnded, bool shortPeriod);
