/*
 * Works out the minimum, maximum, default and read-only flag of a camera parameter, and repairs a
 * few linked setting values. A constexpr table built from QvParameters.def says for each parameter
 * where its three values come from and which cameras have it. ParameterAttributesOf finds the row,
 * asks Rules whether the parameter is present, and only then evaluates the three values against
 * the camera and the given settings record. A value that cannot be evaluated makes the parameter
 * absent. The functions at the end stand apart from the table and work on the words passed to
 * them.
 */
#include "driver/settings_attributes.h"

#include <cstddef>
#include <cstring>

#include "Pixform.h"
#include "camera/clock_steps.h"
#include "camera/exposure_timing.h"
#include "camera/models/model_traits.h"

namespace {

// What a value column of the table stands for.
enum class Source : uint8_t {
    Const,
    MaxWidth,
    MaxHeight,
    LastX,  // maximum width - 1
    LastY,
    ExposureMin,
    ExposureMax,
    Default,  // a field of the default record
    MinCmpRatio,
    RecordMaxExposure,
    FocusMin,
    FocusMax,
    ApertureMin,
    ApertureMax,
    FocalMin,
    FocalMax,
    // The value column then holds a Rule, which RuleValue resolves.
    Rule,
};

// The rules of values that depend on the model and its firmware.
enum class Rule : uint8_t {
    GainMax,
    SyncInMax,
    RecModeMax,
    SyncOutMax,
    TrigInDebMax,
    TrigInDelMax,
    SyncTimeMax,  // sync-out width and delay, sync-in debounce and delay
    HdmiMax,
    VideoMax,
    BrocLenMax,
    AeEnableMax,
    PropMax,
    HdRoiMax,
    SyncInJitterMax,
    ZoomMin,
    ZoomMax,
    ZoomDefault,
};

// RO_EQUAL is decided per camera: the parameter is read-only when its minimum and maximum come out
// equal, writable otherwise.
enum class Access : uint8_t { RW, RO, RO_EQUAL };

// Whether the camera has the parameter at all.
enum class Presence : uint8_t {
    ALL,
    PixGain,
    ExpMode,
    Binning,
    PrevMode,
    DgrSize,
    CiThr,
    ClockSpeed,
    HdResizer,
    RawPlayer,
    NetSpeed,
};

// One table cell, small enough to be a compile-time constant. The source decides how the other two
// members are read; sources that need neither leave them 0.
struct Value {
    Source source;
    uint32_t value;  // the constant, the field's offset, or the rule
    uint8_t width;   // of a default record's field
};

struct AttributeRow {
    QV_PARAM id;
    // False for a parameter that has a row but no attributes; FindRow then treats it like an
    // unknown id, and the remaining columns are unused.
    bool listed;
    Value min, max, def;
    Access access;
    Presence presence;
};

// The attribute column of QvParameters.def.
#define QVP_VAL_N(v) \
    Value { Source::Const, v, 0 }
#define QVP_VAL_MAX_WIDTH \
    Value { Source::MaxWidth, 0, 0 }
#define QVP_VAL_MAX_HEIGHT \
    Value { Source::MaxHeight, 0, 0 }
#define QVP_VAL_LAST_X \
    Value { Source::LastX, 0, 0 }
#define QVP_VAL_LAST_Y \
    Value { Source::LastY, 0, 0 }
#define QVP_VAL_EXP_MIN \
    Value { Source::ExposureMin, 0, 0 }
#define QVP_VAL_EXP_MAX \
    Value { Source::ExposureMax, 0, 0 }
// Offset and width are taken from _QV_SETTINGS, so Evaluate can read the field from the camera's
// default record without naming it. Evaluate reads two or four bytes, so the field must have one
// of these sizes.
#define QVP_VAL_DEF(field) \
    Value { Source::Default, offsetof(_QV_SETTINGS, field), sizeof(_QV_SETTINGS::field) }
#define QVP_VAL_MIN_CMP \
    Value { Source::MinCmpRatio, 0, 0 }
#define QVP_VAL_RECORD_MAX_EXP \
    Value { Source::RecordMaxExposure, 0, 0 }
#define QVP_VAL_FOCUS_MIN \
    Value { Source::FocusMin, 0, 0 }
#define QVP_VAL_FOCUS_MAX \
    Value { Source::FocusMax, 0, 0 }
#define QVP_VAL_APERTURE_MIN \
    Value { Source::ApertureMin, 0, 0 }
#define QVP_VAL_APERTURE_MAX \
    Value { Source::ApertureMax, 0, 0 }
#define QVP_VAL_FOCAL_MIN \
    Value { Source::FocalMin, 0, 0 }
#define QVP_VAL_FOCAL_MAX \
    Value { Source::FocalMax, 0, 0 }
#define QVP_VAL_RULE(name) \
    Value { Source::Rule, static_cast<uint32_t>(Rule::name), 0 }
// Each argument is pasted onto a QVP_VAL_ prefix, so a maximum written N(3) becomes QVP_VAL_N(3),
// a Const value of 3. A new kind of value needs a macro here, a Source and a case in Evaluate.
#define QVP_ATTR_ATTR(lo, hi, def, access, presence) \
    true, QVP_VAL_##lo, QVP_VAL_##hi, QVP_VAL_##def, Access::access, Presence::presence
#define QVP_ATTR_NOT_LISTED false, {}, {}, {}, Access::RW, Presence::ALL
constexpr AttributeRow kAttributeRows[] = {
#define QV_PARAMETER(id, name, scope, text, camera, attributes, ...) {id, QVP_ATTR_##attributes},
#include "QvParameters.def"
#undef QV_PARAMETER
};
#undef QVP_ATTR_ATTR
#undef QVP_ATTR_NOT_LISTED

// ---- the numbers of the rules ----------------------------------------------

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// 2^26 - 1 clock cycles, the longest delay the camera's counters hold, in ns.
constexpr int64_t kDelayCounterCycles = 67'108'863;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kTextDebounceMaxNs = 500'000'000;  // the text-protocol cameras
constexpr uint32_t kTrMiniDebounceMaxNs = 65'535'000;
constexpr uint32_t kGainSensorType = 5;  // a sensor with four gain levels
constexpr uint32_t kTextBrocMax = 255;
constexpr uint32_t kZoomMin = 10, kZoomMax = 200, kZoomNone = 100, kZoomFirmware = 108;
constexpr uint32_t kPreviewFirmware = 108, kTrMiniPreviewFirmware = 197;
constexpr uint32_t kPreviewSensorA = 8, kPreviewSensorB = 9;  // previewed only in 1024-row mode
constexpr uint32_t kDgrSizeHwVersion = 122;
constexpr uint32_t kCiThrLastHwVersion = 184;  // Z cameras above interpolate by themselves
constexpr uint32_t kSyncInTrMiniFirmware = 205, kSyncInFirmware = 190;
constexpr uint32_t kAeTrMiniFirmware = 199, kAeHwVersion = 221;
constexpr uint8_t kVideoVariantA = 7, kVideoVariantB = 5;  // Z cameras with the video output
constexpr uint32_t kCmpRatioMin = 40, kCmpRatioNone = 100;

// Evaluates table cells for one camera and one settings record. It keeps references to both, so it
// must not outlive them; ParameterAttributesOf builds one per query.
class Rules {
public:
    Rules(const AttributeCamera& camera, const _CAMERA_SETTINGS& record)
        : m_camera(camera),
          m_cam(camera.cam),
          m_id(camera.cam.id),
          m_group(camera.cam.traits.group),
          m_record(record) {}

    bool Present(Presence presence) const;
    std::optional<uint32_t> Evaluate(const Value& v) const;

private:
    bool TextProtocol() const { return m_group == ModelGroup::KF || m_group == ModelGroup::BN; }
    bool NewFamily() const { return m_group == ModelGroup::J || m_group == ModelGroup::P || m_group == ModelGroup::Z; }
    bool TrMini() const { return m_cam.traits.trMini; }
    bool VideoVariant() const { return m_cam.VariantByte() == kVideoVariantA || m_cam.VariantByte() == kVideoVariantB; }
    // 2^26 - 1 clock cycles in ns, in 64 bits, then taken to 32.
    uint32_t KClock() const {
        // The product is about 6.7e16, far beyond 32 bits but within int64_t, so it is formed
        // before the division. At 100 MHz the result is 671,088,630 ns. A clock of 0 gives 0
        // instead of a division by zero.
        const int64_t clock = m_cam.file.nClockHz;
        return clock == 0 ? 0 : static_cast<uint32_t>(kDelayCounterCycles * kNsPerSecond / clock);
    }
    // Cameras outside this condition get 100 for the minimum, maximum and default zoom alike,
    // which leaves them a single value.
    bool ZoomWindow() const { return m_id.newGen != 0 && m_id.firmware >= kZoomFirmware && !m_cam.RawPlayer(); }
    std::optional<uint32_t> RuleValue(Rule rule) const;

    const AttributeCamera& m_camera;
    const CameraView& m_cam;
    const CameraIdentity& m_id;
    ModelGroup m_group;
    const _CAMERA_SETTINGS& m_record;
};

// Tells from model traits, identity and camera file whether the parameter exists at all. It is
// asked before any value is evaluated.
bool Rules::Present(Presence presence) const {
    const CameraTraits& traits = m_cam.traits;
    switch (presence) {
    case Presence::ALL: return true;
    case Presence::PixGain: return !TextProtocol() && !(traits.pixelGainInFlash && m_id.hasFlash != 0);
    case Presence::ExpMode: return !TextProtocol() && !traits.noExposureModes;
    case Presence::Binning: return !traits.noBinning;
    case Presence::PrevMode: {
        // These are the common conditions; the tests below narrow them further. A trMini colour
        // camera with firmware 150 passes here but fails the last test, which wants 197.
        if (!NewFamily() || m_id.color == 0 || m_id.firmware < kPreviewFirmware) return false;
        if ((m_id.sensorType == kPreviewSensorA || m_id.sensorType == kPreviewSensorB) && m_cam.file.bSuper1024 == 0)
            return false;
        return !TrMini() || m_id.firmware >= kTrMiniPreviewFirmware;
    }
    case Presence::DgrSize: return m_id.hwVersion >= kDgrSizeHwVersion;
    case Presence::CiThr:
        // The bound is inclusive: a Z camera of hardware version 184 still has the parameter, one
        // of version 185 does not.
        return !(m_group == ModelGroup::Z && m_id.hwVersion > kCiThrLastHwVersion) && m_group != ModelGroup::PciX;
    case Presence::ClockSpeed: return traits.selectableClock && m_cam.file.nSensorVariant != 0;
    case Presence::HdResizer: return m_cam.traits.hdResizer;
    case Presence::RawPlayer: return m_cam.RawPlayer();
    case Presence::NetSpeed: return m_group == ModelGroup::KF;
    }
    return false;
}

// Gives the number behind a Rule cell. An empty result means this model has no such value, and
// ParameterAttributesOf then reports the whole parameter as absent, even if its other two values
// are known.
std::optional<uint32_t> Rules::RuleValue(Rule rule) const {
    const CameraTraits& traits = m_cam.traits;
    const FwInfoView fw = m_cam.Fw();
    switch (rule) {
    case Rule::GainMax:
        return m_group == ModelGroup::RegisterWord || m_id.sensorType == kGainSensorType || traits.fourGainLevels ? 3
                                                                                                                  : 2;
    case Rule::SyncInMax:
        // The tests run from the highest mode down, so a camera with both feature bits gets 7, not
        // 6.
        if (m_group == ModelGroup::J) return fw.Has(kFwThirdTimeCodeMode) ? 7 : fw.Has(kFwMonthDayTimeCode) ? 6 : 5;
        if (m_group == ModelGroup::P || m_group == ModelGroup::Z) {
            // Firmware is tested before the feature bits, and strictly: a P camera that is not
            // trMini gets 23 from firmware 191 on, while firmware 190 still falls through to 8, 7
            // or 6 by its bits.
            if (TrMini() && m_id.firmware > kSyncInTrMiniFirmware) return 21;
            if (!TrMini() && m_id.firmware > kSyncInFirmware) return 23;
            return fw.Has(kFwIeee1588) ? 8 : fw.Has(kFwThirdTimeCodeMode) ? 7 : 6;
        }
        return 4;
    case Rule::RecModeMax: return TextProtocol() ? 4 : NewFamily() ? 2 : 1;
    case Rule::SyncOutMax: return NewFamily() && fw.Has(kFwThirdTimeCodeMode) ? 6 : 5;
    // The order matters: text-protocol and trMini cameras have fixed limits, and only the others
    // derive theirs from the clock.
    case Rule::TrigInDebMax: return TextProtocol() ? kTextDebounceMaxNs : TrMini() ? kTrMiniDebounceMaxNs : KClock();
    case Rule::TrigInDelMax: return TextProtocol() || TrMini() ? kAllBits : KClock();
    case Rule::SyncTimeMax: return TrMini() ? kAllBits : KClock();
    case Rule::HdmiMax:
        if (m_group == ModelGroup::J) return m_id.newGen != 0 ? 3 : 2;
        if ((m_group == ModelGroup::Z && VideoVariant()) || TrMini()) return 3;
        if (m_group == ModelGroup::BN) return 1;
        return std::nullopt;
    case Rule::VideoMax:
        if (m_group == ModelGroup::J) return 4;
        if ((m_group == ModelGroup::Z && VideoVariant()) || TrMini()) return 9;
        if (traits.firstQv || m_group == ModelGroup::BN) return 1;
        return std::nullopt;
    case Rule::BrocLenMax: return TextProtocol() ? kTextBrocMax : kAllBits;
    case Rule::AeEnableMax:
        return m_group == ModelGroup::Z && !TrMini() &&
                       (m_id.firmware > kAeTrMiniFirmware || m_id.hwVersion > kAeHwVersion)
                   ? 3
                   : 1;
    case Rule::PropMax: return m_group == ModelGroup::Z ? 5 : 1;
    case Rule::HdRoiMax:
        // A trait of 0 stands for no such region setting, so it must become an empty result and
        // not a maximum of 0.
        if (traits.hdRoiMax != 0) return traits.hdRoiMax;
        return std::nullopt;
    case Rule::SyncInJitterMax: return TrMini() ? kAllBits : KClock();
    case Rule::ZoomMin: return ZoomWindow() ? kZoomMin : kZoomNone;
    case Rule::ZoomMax: return ZoomWindow() ? kZoomMax : kZoomNone;
    case Rule::ZoomDefault: return ZoomWindow() ? 0 : kZoomNone;
    }
    return std::nullopt;
}

// Turns a table cell into a number. Apart from the Rule source, each case gives a value, so only
// rules can make a parameter absent at this stage.
std::optional<uint32_t> Rules::Evaluate(const Value& v) const {
    const _CAMERA_FILE& file = m_cam.file;
    const LensLimits& lens = m_camera.lens;
    switch (v.source) {
    case Source::Const: return v.value;
    case Source::MaxWidth: return file.nMaxWidth;
    case Source::MaxHeight: return file.nMaxHeight;
    // Coordinates count from 0: a width of 1920 gives 1919 as the last column.
    case Source::LastX: return file.nMaxWidth - 1;
    case Source::LastY: return file.nMaxHeight - 1;
    case Source::ExposureMin: return file.nMinExposureNs;
    case Source::ExposureMax: return Steps2NS(file.nClockHz, file.nClockDivider, file.nMaxPeriodSteps);
    case Source::Default: {
        // The default record is read as bytes at the cell's offset. Copying with memcpy avoids
        // alignment and aliasing trouble, and a two-byte field must take its own path, or the
        // neighbouring field would land in the upper half of the word.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&m_camera.defaults);
        if (v.width == sizeof(uint16_t)) {
            uint16_t half;
            std::memcpy(&half, bytes + v.value, sizeof half);
            return half;
        }
        uint32_t word;
        std::memcpy(&word, bytes + v.value, sizeof word);
        return word;
    }
    case Source::MinCmpRatio: return ComputeMinCmpRatio(m_cam);
    // The one source that looks at the settings record passed in, so this limit can change with
    // the settings while the others depend on the camera.
    case Source::RecordMaxExposure: return ComputeMaxExposure(m_cam, m_record);
    case Source::FocusMin: return lens.focusMin;
    case Source::FocusMax: return lens.focusMax;
    case Source::ApertureMin: return lens.apertureMin;
    case Source::ApertureMax: return lens.apertureMax;
    case Source::FocalMin: return lens.focalMin;
    case Source::FocalMax: return lens.focalMax;
    case Source::Rule: return RuleValue(static_cast<Rule>(v.value));
    }
    return std::nullopt;
}

// Returns the row of a listed parameter, or null both for an unknown id and for one marked
// NOT_LISTED. The search ends at the first row with the id.
const AttributeRow* FindRow(QV_PARAM id) {
    for (const AttributeRow& row : kAttributeRows)
        if (row.id == id) return row.listed ? &row : nullptr;
    return nullptr;
}

// Layout facts of the gamma words.
constexpr uint32_t kGammaLowest = 1, kGammaHighest = 40;  // gamma x 10
constexpr uint32_t kLevelHighest = 1023;
constexpr uint32_t kNeutralGammaWord = 0x000A000A;  // both gammas 1.0
constexpr uint32_t kNeutralLevelWord = 0x00400300;  // low level 768, high level 64

// The camera variant of FixTNK.
constexpr uint32_t kTnkHwVersion = 185, kTnkLastFirmware = 181, kTnkClockHz = 100'000'000;

bool GreyFormat(uint32_t format) { return format == IMG_FMT_MONO8 || format == IMG_FMT_MONO16; }
bool ColourFormat(uint32_t format) { return format == IMG_FMT_BGR24 || format == IMG_FMT_BGR48; }

}  // namespace

// Picks one number out of the evaluated set; an attribute other than the three named here yields
// the default value.
uint32_t ParameterAttributes::Of(QV_ATTRIBUTE attribute) const {
    switch (attribute) {
    case QVA_MIN: return min;
    case QVA_MAX: return max;
    case QVA_READONLY: return readOnly;
    default: return def;
    }
}

// Two kinds of refusal are kept apart: an empty result means the parameter is not listed for any
// camera, while a result with absent set means that this camera lacks it. Callers must check
// absent before using the numbers, which are not filled in then.
std::optional<ParameterAttributes> ParameterAttributesOf(const AttributeCamera& camera, const _CAMERA_SETTINGS& record,
                                                         QV_PARAM id) {
    const AttributeRow* row = FindRow(id);
    if (row == nullptr) return std::nullopt;
    const Rules rules(camera, record);
    ParameterAttributes a;
    if (!rules.Present(row->presence)) {
        a.absent = true;
        return a;
    }
    const auto min = rules.Evaluate(row->min), max = rules.Evaluate(row->max), def = rules.Evaluate(row->def);
    if (!min || !max || !def) {
        a.absent = true;
        return a;
    }
    a.min = *min, a.max = *max, a.def = *def;
    // The conditional binds last, so the whole condition chooses between 1 and 0. With RO_EQUAL, a
    // range of 100 to 100 gives 1 and a range of 10 to 200 gives 0.
    a.readOnly = row->access == Access::RO || (row->access == Access::RO_EQUAL && a.min == a.max) ? 1 : 0;
    return a;
}

uint32_t ComputeMinCmpRatio(const CameraView& cam) {
    return cam.traits.uncompressed || cam.id.noCompression != 0 ? kCmpRatioNone : kCmpRatioMin;
}

// Each word packs two 16-bit halves. A gamma outside 1 to 40 in either half resets both words:
// 0x0029000A holds 10 and 41, so it becomes neutral together with its levels. With valid gammas
// only the level word can be replaced.
void FixGammaValues(uint32_t& gammaWord, uint32_t& levelWord) {
    const uint32_t g1 = gammaWord & 0xFFFFu, g2 = gammaWord >> 16;
    if (g1 < kGammaLowest || g1 > kGammaHighest || g2 < kGammaLowest || g2 > kGammaHighest) {
        gammaWord = kNeutralGammaWord;
        levelWord = kNeutralLevelWord;
        return;
    }
    const uint32_t low = levelWord & 0xFFFFu, high = levelWord >> 16;
    // A zero word would pass the other two tests, so it is caught by itself. Since high may not
    // exceed low, the check on low also keeps high within 1023.
    if (levelWord == 0 || low > kLevelHighest || high > low) levelWord = kNeutralLevelWord;
}

bool KeepsNoiseLevelAcrossFormats(const CameraView& cam) {
    // The P bodies of the P4 sensor line.
    const bool variantModel = cam.traits.line == SensorLine::P4 && cam.traits.group == ModelGroup::P;
    // The hardware version must match exactly, the firmware bound is inclusive, and the clock must
    // be above 100 MHz, not equal to it.
    return cam.file.bRealSize == 0 && cam.id.color != 0 && cam.id.hwVersion == kTnkHwVersion &&
           cam.id.firmware <= kTnkLastFirmware && cam.file.nClockHz > kTnkClockHz && variantModel;
}

// Carries the level across a change between colour and grey. Going from colour to grey with level
// 3 stores 3 in saved and sets level to 0; going back restores 3, overwriting whatever level was
// set meanwhile. The caller must therefore keep saved between the two calls. Other format changes,
// such as MONO8 to MONO16, leave both values alone.
void FixTNK(uint32_t newFormat, uint32_t oldFormat, uint32_t& level, uint32_t& saved) {
    if (GreyFormat(newFormat) && ColourFormat(oldFormat)) {
        saved = level;
        level = 0;
    } else if (ColourFormat(newFormat) && GreyFormat(oldFormat)) {
        level = saved;
    }
}
