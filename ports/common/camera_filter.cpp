// SetFilter: the camera-side image processing that follows a settings write.
// The colour-correction matrix, the lookup table and the noise tables each go
// out only when they differ from what the camera holds, and each cache of what
// the camera holds changes only when the camera took the table, so a table the
// camera missed is sent again by the next write.
//
// Legend: s the settings record being written and c the one last written; M
// the white-balance matrix words; G the gain word; A the pixel gain; K the
// lookup-table mode; d a noise table weight.
#include "ports/common/camera_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "camera/camera_file.h"
#include "camera/models/model_traits.h"
#include "imaging/colour/fixed_point.h"
#include "ports/common/cam_port.h"
#include "ports/common/colour_tables.h"
#include "ports/common/pipeline_words.h"

using namespace qvport;

namespace {

constexpr uint32_t kLutChannel0Off = 0x8000, kLutChannel1Off = 0x4000, kLutChannel2Off = 0x2000;
constexpr double kNoiseStep = 0.0625;  // 1/16

// Firmware of the mini-resizer cameras above this has the 12-bit pipeline: four
// table quarters, finer coefficients and the second noise table.
constexpr uint32_t kTrMiniLastShortFirmware = 196;
constexpr int32_t kBitsShort = 10, kBitsLong = 12;
constexpr double kCoefficientScaleShort = 1024.0, kCoefficientScaleLong = 4096.0;
constexpr int kQuartersShort = 1, kQuartersLong = 4;
constexpr float kNewGenCoefficientScale = 256.0f;  // the new generation takes 8 fraction bits
constexpr uint32_t kChannelDepthBytes = 8;         // pixel gain counts only at 8 bits per channel
constexpr uint32_t kDeepPixels = 16;               // above this a depth counts three channels
constexpr uint32_t kComponents = 3;
constexpr uint32_t kGreyDepth8 = 8, kColourDepth24 = 24;
constexpr float kMonoDnrFactor = 10.0f;

// Gain word bits.
constexpr uint32_t kGainExtraStep = 0x100;

// The gain word of a new-generation camera's tone curve, by the model table's
// rule (ToneGain).
constexpr uint32_t kClock230MHz = 230'000'000, kClock200MHz = 200'000'000;
constexpr uint32_t kGainFirmware = 170;

uint32_t GainWord(ToneGain rule, const PortIdentity& id, uint32_t reg1111, uint32_t gainLevel) {
    const uint32_t extraStep = gainLevel | kGainExtraStep;
    switch (rule) {
    case ToneGain::AsSet: break;
    case ToneGain::ExtraStepAbove230MHz: return id.m_nClockHz > kClock230MHz ? extraStep : gainLevel;
    case ToneGain::ExtraStepAbove200MHz: return id.m_nClockHz > kClock200MHz ? extraStep : gainLevel;
    case ToneGain::ZeroAbove170WithReg1111Clear: return id.m_nFwVersion > kGainFirmware && reg1111 == 0 ? 0 : gainLevel;
    case ToneGain::Zero: return 0;
    }
    return gainLevel;
}

// A camera with samples of this many bits (the model table's sensorBits) gets a
// tone table as wide, whatever its firmware merges.
constexpr uint32_t kTwelveBitSamples = 12;

}  // namespace

namespace qvport {

std::array<uint8_t, kNoiseWeightCount> NoiseWeightTable(float level) {
    std::array<uint8_t, kNoiseWeightCount> table{};
    for (int i = 1; i <= kNoiseWeightCount; ++i) {
        const float d = static_cast<float>(std::sqrt(-static_cast<double>(level) * std::log(i * kNoiseStep)));
        table[i - 1] = static_cast<uint8_t>(static_cast<int64_t>(d) & 0xFF);
    }
    return table;
}

uint32_t LutChannelFlags(uint32_t channelMask) {
    uint32_t flags = 0;
    if ((channelMask & 1u) == 0) flags |= kLutChannel0Off;
    if ((channelMask & 2u) == 0) flags |= kLutChannel1Off;
    if ((channelMask & 4u) == 0) flags |= kLutChannel2Off;
    return flags;
}

}  // namespace qvport

bool CCamPort::SendFilterCommand(CCmdRecord& command) {
    CRspRecord answer(static_cast<int>(kHeaderBytes));
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::SendCcmc(const uint32_t* words, uint32_t temperature) {
    if (std::equal(words, words + kCcmWords, m_Sent.m_anLastCcm)) return true;
    CCmdRecord command(CMD_SET_CCMC);
    for (int k = 0; k < kCcmWords; ++k) command.Put32(kTableWords + kWordBytes * k, words[k]);
    command.Put32(kCcmcTemperature, temperature);
    if (!SendFilterCommand(command)) {
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Send CCMC cmd");
        return false;
    }
    std::copy(words, words + kCcmWords, m_Sent.m_anLastCcm);
    return true;
}

bool CCamPort::SendNoiseTable(uint32_t selector, float level) {
    CCmdRecord command(CMD_SET_TNK_DNR);
    command.Put32(kNoiseSelector, selector);
    const auto weights = NoiseWeightTable(level);
    command.PutBytes(kNoiseWeights + 1, weights.data(), weights.size());
    if (SendFilterCommand(command)) return true;
    m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, selector == kNoiseTableTnk ? "ERR: Send TNK cmd" : "ERR: Send DNR cmd");
    return false;
}

bool CCamPort::SendLookupTable(uint16_t* table, uint32_t channelMask, int count) {
    if (table == nullptr) return false;
    if (count <= 0 || std::equal(table, table + kLutEntries, m_Lut.m_anLutSent)) return true;
    const uint32_t flags = LutChannelFlags(channelMask);
    for (int k = 0; k < count; ++k) {
        CCmdRecord command(CMD_SET_LOOKUP_TABLE);
        const uint32_t first = kLutQuarter * static_cast<uint32_t>(k);
        command.Put32(kLutFirstEntry, flags + first);
        command.Put32(kLutEntryCount, kLutQuarter);
        for (uint32_t j = 0; j < kLutQuarter; ++j) {
            uint8_t entry[2];
            StoreLE16(entry, table[(first + j) % kLutEntries]);
            command.PutBytes(kLutEntryData + 2 * j, entry, sizeof entry);
        }
        if (!SendFilterCommand(command)) return false;
    }
    std::copy(table, table + kLutEntries, m_Lut.m_anLutSent);
    return true;
}

bool CCamPort::SetFilter(_QV_SETTINGS* settings, FilterTablesOwed* owed) {
    if (settings == nullptr) return false;
    const _QV_SETTINGS& s = *settings;
    _QV_SETTINGS c;  // the record the camera had before this write
    std::memcpy(&c, m_Sent.m_abLastSettings, sizeof c);
    FilterTablesOwed unsent;
    const bool pipelineOn = (s.nPipeFlags & kPipeInUse) != 0;
    const bool tnkWanted = s.nDynamicNr != c.nDynamicNr;
    bool dnrWanted = false;
    float dnrLevel = static_cast<float>(s.nDynamicNr2);
    const ModelRow& row = ModelRowOf(m_Id.m_nModel);
    bool result = true;

    if (row.trMini) {
        const bool longPipe = m_Id.m_nFwVersion > kTrMiniLastShortFirmware;
        dnrWanted = longPipe && pipelineOn && s.nDynamicNr2 != c.nDynamicNr2;
        if (pipelineOn) {
            const uint32_t M[kCcmWords] = {s.nWb11, s.nWb12, s.nWb13, s.nWb21, s.nWb22,
                                           s.nWb23, s.nWb31, s.nWb32, s.nWb33};
            const uint32_t channelDepth = s.nPixDepth > kDeepPixels ? s.nPixDepth / kComponents : s.nPixDepth;
            const int32_t A = channelDepth == kChannelDepthBytes ? static_cast<int32_t>(s.nPixGain) : 0;
            double coefficients[kCcmWords];
            uint16_t table[kLutEntries] = {};
            InitMatrixTables(longPipe ? kBitsLong : kBitsShort, static_cast<int32_t>(s.nPixDepth), A, 0, GammaWord(s),
                             GammaLevelWord(s), static_cast<int32_t>(s.nBrightness), static_cast<int32_t>(s.nContrast),
                             static_cast<int32_t>(s.nHue), static_cast<int32_t>(s.nSaturation), M, m_Lut.m_anLut,
                             s.nLut, coefficients, table);
            // The camera takes the coefficients in reverse order.
            const double scale = longPipe ? kCoefficientScaleLong : kCoefficientScaleShort;
            uint32_t words[kCcmWords];
            for (int k = 0; k < kCcmWords; ++k)
                words[kCcmWords - 1 - k] = static_cast<uint32_t>(SaturateToI32(coefficients[k] * scale));
            if (!SendCcmc(words, s.nWbTblTemp)) {
                unsent = {tnkWanted, dnrWanted};
                if (owed) *owed = unsent;
                return false;
            }
            if (!SendLookupTable(table, s.nLutChnMask, longPipe ? kQuartersLong : kQuartersShort)) {
                m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Send LUT cmd");
                result = false;
            }
        }
    } else if (!m_Id.m_bNewGeneration) {
        // The old generation takes its tables whole with every write.
        uint32_t words[kCcmWords];
        uint8_t tone[kColourFilterEntries];
        ColorFilter(static_cast<int32_t>(s.nBrightness), static_cast<int32_t>(s.nContrast), GammaWord(s),
                    GammaLevelWord(s), static_cast<int32_t>(s.nHue), static_cast<int32_t>(s.nSaturation), words, tone);
        CCmdRecord command(CMD_SET_CBGHS_MATRIX);
        for (int k = 0; k < kCcmWords; ++k) command.Put32(kTableWords + kWordBytes * k, words[k]);
        command.PutBytes(kCbghsTone, tone, sizeof tone);
        SendFilterCommand(command);
        if (owed) *owed = unsent;
        return true;
    } else {
        dnrWanted = FwInfo().Has(kFwSecondNoiseReduction) && s.nDynamicNr2 != c.nDynamicNr2;
        if (!m_Id.m_bColorSensor) dnrLevel *= kMonoDnrFactor;
        if (pipelineOn) {
            // The camera takes the white balance in column order.
            const uint32_t M[kCcmWords] = {s.nWb11, s.nWb21, s.nWb31, s.nWb12, s.nWb22,
                                           s.nWb32, s.nWb13, s.nWb23, s.nWb33};
            const CameraTraits traits = ResolveCameraTraits(m_Id.TraitsKey());
            const uint32_t G = GainWord(traits.toneGain, m_Id, m_Sent.m_nReg1111, s.nGain);
            const int32_t A =
                s.nPixDepth == kGreyDepth8 || s.nPixDepth == kColourDepth24 ? static_cast<int32_t>(s.nPixGain) : 0;
            const uint32_t K = s.nExpMode == kExpModeSingle || s.nExpMode == kExpModeDouble ? s.nLut : 0;
            const bool longTone = traits.sensorBits == kTwelveBitSamples || m_Id.m_bCamXdr ||
                                  (m_Id.m_bCamExdr && s.nExpMode == kExpModeExdr);
            uint32_t fixed[kCcmWords];
            uint16_t table[kLutEntries] = {};
            GBCHS(longTone ? kBitsLong : kBitsShort, static_cast<int32_t>(s.nPixDepth), M, GammaWord(s),
                  GammaLevelWord(s), static_cast<int32_t>(s.nBrightness), static_cast<int32_t>(s.nContrast),
                  static_cast<int32_t>(s.nHue), static_cast<int32_t>(s.nSaturation), G, A, K, m_Lut.m_anLut, fixed,
                  table, m_Id.m_nModel);
            uint32_t words[kCcmWords];
            for (int k = 0; k < kCcmWords; ++k)
                words[k] = static_cast<uint32_t>(SaturateToI32(FixedToFloat(fixed[k]) * kNewGenCoefficientScale));
            if (!SendCcmc(words, s.nWbTblTemp)) {
                unsent = {tnkWanted, dnrWanted};
                if (owed) *owed = unsent;
                return false;
            }
            if (!SendLookupTable(table, s.nLutChnMask, kQuartersLong)) {
                m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Send LUT cmd");
                result = false;
            }
        }
    }

    // The noise tables: the first never decides the result, the second does.
    if (tnkWanted && !SendNoiseTable(kNoiseTableTnk, static_cast<float>(s.nDynamicNr))) unsent.tnk = true;
    if (dnrWanted && !SendNoiseTable(kNoiseTableDnr, dnrLevel)) {
        unsent.dnr = true;
        result = false;
    }
    if (owed) *owed = unsent;
    return result;
}
