// The parameter store and read of the camera object: the range check through
// the attributes, then one table of rules per direction. An id without a rule
// stores into and reads from its field of the settings record (the record
// column of QvParameters.def); a rule says what else the id does. Side effects
// that reach the camera go through the port without the lock and are not
// checked: the callers that need the lock (the live set, the queue) hold it.
//
// Legend: s the store of one id (the camera, the record r, the id and the
// value v) and g the read of one (the same, the answer going to v); n a camera
// parameter of the Set Parameter command; k the raw parameter word (0-2); x
// whether the id is the ROI's column (else its row); p a period and exposure
// pair; b a sync-out firmware build; a, b the two buffers of a polynomial pair.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "camera/acquisition_rules.h"
#include "camera/camera_parameters.h"
#include "camera/clock_steps.h"
#include "camera/models/model_table.h"
#include "camera/sensor_constants.h"
#include "camera/zoom.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/parameter_values.h"
#include "driver/camera_object/xport_lens.h"
#include "driver/private_parameters.h"
#include "driver/xport.h"
#include "platform/byte_order.h"

namespace {

// ---- the field map ----------------------------------------------------------

struct FieldRef {
    // Brace initialisation refuses a constant that does not fit, so a record member whose offset
    // passes 65535 or whose size passes 255 stops the build instead of being cut.
    uint16_t offset = 0;
    uint8_t width = 0;  // 0: the id has no field of its own
};

struct FieldRow {
    QV_PARAM id;
    FieldRef field;
};

// The record column of QvParameters.def is pasted onto QVP_RECORD_, so an entry written
// FIELD(member) or NO_FIELD picks one of these two macros. Offsets are taken in _QV_SETTINGS but
// applied to _CAMERA_SETTINGS, so both names must describe the same layout.
#define QVP_RECORD_FIELD(member) \
    FieldRef { offsetof(_QV_SETTINGS, member), sizeof(_QV_SETTINGS::member) }
#define QVP_RECORD_NO_FIELD \
    FieldRef {}
constexpr FieldRow kFieldMap[] = {
#define QV_PARAMETER(id, name, scope, text, camera, attributes, record, ...) {id, QVP_RECORD_##record},
#include "QvParameters.def"
#undef QV_PARAMETER
};
#undef QVP_RECORD_FIELD
#undef QVP_RECORD_NO_FIELD

// A linear scan in the order of the definition file. An id that is not in the map gets the same
// width 0 as an id listed without a field, so callers need only one test.
FieldRef FieldOf(QV_PARAM id) {
    for (const FieldRow& row : kFieldMap)
        if (row.id == id) return row.field;
    return {};
}

// Writes two bytes for a 16-bit field and four for every other width, so a mapped member has to be
// 16 or 32 bits wide. A 16-bit field keeps the low half: 0x12345 is stored as 0x2345. The caller
// must have a field with a width, since width 0 would write four bytes at the start of the record.
void PutField(_CAMERA_SETTINGS& record, FieldRef field, uint32_t value) {
    auto* bytes = reinterpret_cast<uint8_t*>(&record) + field.offset;
    if (field.width == sizeof(uint16_t))
        StoreLE16(bytes, static_cast<uint16_t>(value));
    else
        StoreLE32(bytes, value);
}

// The counterpart of PutField, with the same rule on widths. A 16-bit field comes back
// zero-extended, so a negative value kept in one reads as a number up to 65535.
uint32_t GetField(const _CAMERA_SETTINGS& record, FieldRef field) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record) + field.offset;
    return field.width == sizeof(uint16_t) ? LoadLE16(bytes) : LoadLE32(bytes);
}

// ---- numbers of the rules ---------------------------------------------------

// The D5 with a sensor variant has its own background gain and shortest exposure.
constexpr uint32_t kD5BkgGainBase = 1060, kD5BkgGainPerLevel = 20;
constexpr uint32_t kD5ShortExposureNs = 4000, kD5ShortExposureSteps = 21;
// The cameras with extra exposure steps need 40 more at three period and exposure pairs.
constexpr uint32_t kExtraExposureSteps = 40;
struct PeriodExposure {
    uint32_t periodNs, exposureNs;
};
constexpr PeriodExposure kExtraStepPairs[] = {{1'000'000, 247'000}, {1'000'000, 36'000}, {1'250'000, 497'000}};

constexpr uint32_t kIrigFlagBit = 1u << 5;  // flag word 2
// Colour-interpolation control of the pipeline word.
constexpr uint32_t kCiBit13 = 1u << 13, kCiBit14 = 1u << 14;
constexpr uint32_t kMtRegister = 0x3A0;  // the motion trigger's enable
constexpr uint32_t kDgrHwVersion = 121;  // the datagram size is the camera's above it
constexpr uint32_t kCmpNone = 100;
constexpr uint32_t kCamParamZoomTrmh = 139;
constexpr uint32_t kJpegQualFirmware = 149;
constexpr uint32_t kShockTag = 0x55550000;
constexpr uint32_t kFixedClockSpeed = 2;
constexpr uint32_t kJ6FrameRegister = 0x400, kJ6FrameBit = 1u << 1;
constexpr uint32_t kFlashOperationPlain = 7;
// Camera parameters that ids without a camera parameter of their own write.
constexpr uint32_t kCamParam2002 = 127, kCamParamExpPhase = 128;
constexpr uint32_t kRegister2004 = 0x518;
constexpr uint32_t kDacGainLevels = 4, kDacWords = 20, kDacExWords = 8;

// Reads of the camera.
constexpr uint32_t kExtSyncFirmware = 66;  // the camera measures an external sync above it
constexpr uint32_t kExtFreqFirmware = 67;
constexpr uint32_t kBoardTempFirmware = 82;
constexpr uint32_t kBatteryUnknown = 0xFFFFFFFF, kBatteryNone = 3;  // Z cameras: bits 8-11 = 3 is no battery
constexpr uint32_t kTemperatureVariant = 5;
constexpr uint32_t kShutterSensorType = 13, kShutterFirmware = 196;
constexpr uint32_t kRingRegisterA = 0x84030050, kRingRegisterB = 0x8403004C;
constexpr uint32_t kPolyBuffersPerLevel = 4;
constexpr size_t kLensWordOffset = 68;  // the lens word ids 2042 read

// Saturates instead of dropping the high half: 5,000,000,000 answers 4,294,967,295, where a plain
// cast would give 705,032,704.
uint32_t Clamp32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// ---- the store --------------------------------------------------------------

struct Store {
    COrvCamera& cam;
    // The record of the caller, which need not be the camera's own File().Settings. Rules that
    // also change File(), m_Control, m_Params or m_Sensor act on the camera object whichever
    // record was passed.
    _CAMERA_SETTINGS& r;
    QV_PARAM id;
    uint32_t v;
    CXPort* Port() const { return cam.Port(); }
    _CAMERA_FILE& File() const { return cam.m_Settings.m_CamFile; }
    const CameraTraits& Traits() const { return cam.m_Sensor.m_Traits; }
    bool TextProtocol() const { return Traits().group == ModelGroup::KF || Traits().group == ModelGroup::BN; }
    // Camera parameter n of the Set Parameter command.
    void Camera(uint32_t n, uint32_t value) const {
        // Without a port the write is skipped, while the values a rule keeps in the record or the
        // object are still stored.
        if (Port() != nullptr) Port()->SetPortParameter(n, value);
    }
    void Register(uint32_t reg, uint32_t value) const {
        if (Port() != nullptr) Port()->WriteRegister(reg, value);
    }
    // Converts with the clock and divider in the camera file at the moment of the call. Step
    // counts already in the record do not follow a later change of either.
    uint32_t Steps(uint32_t ns) const { return NS2StepsOptimal(File().nClockHz, File().nClockDivider, ns); }
    // The lower limit is applied last and so wins if the two limits ever cross. With limits 10 and
    // 1000, 5 becomes 10 and 2000 becomes 1000.
    uint32_t Limited(uint32_t steps) const {
        return std::max(File().nMinExposureSteps, std::min(steps, File().nMaxPeriodSteps));
    }
};
using StoreFn = QV_ERROR (*)(Store&);

// Both numbers must match exactly: 1,000,000 with 36,000 is a pair, 1,000,000 with 36,001 is not.
// The pair can be completed from either side, so StoreExposure and StorePeriod both ask.
bool ExtraStepPair(uint32_t periodNs, uint32_t exposureNs) {
    return std::any_of(std::begin(kExtraStepPairs), std::end(kExtraStepPairs),
                       [&](const PeriodExposure& p) { return p.periodNs == periodNs && p.exposureNs == exposureNs; });
}

// The DAC set of the record's current gain level (the clock speed of a camera
// that chooses its clock, on its sensor variant).
uint32_t DacLevel(const Store& s) {
    // A level of 4 or more falls back to set 0, which keeps the index inside the sets. ReadDac
    // makes the same choice, and the two must agree or a word would be read from another set than
    // it was written to.
    const uint32_t level = s.Traits().selectableClock && s.File().nSensorVariant != 0 ? s.r.nClockSpeed : s.r.nGain;
    return level < kDacGainLevels ? level : 0;
}

// The compression value depends on both ratio and gain, so it is worked out again here and in
// StoreCmpRatio. On a D5 with a sensor variant the background gain in the camera file follows too:
// gain 2 gives 20 * 2 + 1060 = 1100.
QV_ERROR StoreGain(Store& s) {
    s.r.nGain = s.v;
    s.r.nCmpValue = CompressionValue(s.r.nCmpRatio, s.v);
    if (s.Traits().line == SensorLine::D5 && s.File().nSensorVariant != 0)
        s.File().nBkgGain = kD5BkgGainPerLevel * s.v + kD5BkgGainBase;
    s.cam.m_Control.m_nDacCheck10State = 0;
    // The gain can select another DAC set, so the DACs are marked to be written again. StoreDac
    // raises the same mark when a single word changes.
    s.cam.m_Control.m_bWriteDACs = 1;
    return QV_ERR_NONE;
}

// nExposureNs keeps the time as asked for, while nExposureSteps holds the count after the special
// cases and the limits. The limits come last so that the added steps cannot carry the count past
// the maximum.
QV_ERROR StoreExposure(Store& s) {
    s.r.nExposureNs = s.v;
    uint32_t steps = s.Steps(s.v);
    // The fixed count of 21 replaces the converted one for exactly 4000 ns; other times on the
    // same camera use the normal conversion.
    if (s.Traits().line == SensorLine::D5 && s.v == kD5ShortExposureNs && s.File().nSensorVariant != 0)
        steps = kD5ShortExposureSteps;
    // The test uses the period already in the record. When the period is stored after the
    // exposure, StorePeriod makes the same test and rebuilds the count.
    if (s.Traits().extraExposureSteps && ExtraStepPair(s.r.nPeriodNs, s.v)) steps += kExtraExposureSteps;
    s.r.nExposureSteps = s.Limited(steps);
    const uint16_t overridden = s.Traits().syncOutOverrideHwVersion;
    // Decided afresh at each exposure store. An override version of 0 in the traits means the
    // model has none, so it is tested first and cannot match a hardware version of 0.
    s.cam.m_Control.m_bSyncOutOverride = overridden != 0 && s.cam.m_Id.m_nHwVersion == overridden ? 1 : 0;
    return QV_ERR_NONE;
}

QV_ERROR StoreImgFormat(Store& s) {
    // FixTNK is given the new format and the one still in the record, so it has to run before the
    // record is overwritten.
    s.cam.FixTNK(s.v, s.r.nImgFormat, s.r.nDynamicNr);
    s.r.nImgFormat = s.v;
    // Format and pixel depth are two views of one setting. Each of their store rules rewrites the
    // other field so that they stay in step.
    s.r.nPixDepth = ImgFmt2PixDepth(s.v);
    return QV_ERR_NONE;
}

QV_ERROR StorePixDepth(Store& s) {
    // The depths are turned into formats first, because FixTNK compares formats. As in
    // StoreImgFormat, it must see the old depth before the next line replaces it.
    s.cam.FixTNK(PixDepth2ImgFmt(s.v), PixDepth2ImgFmt(s.r.nPixDepth), s.r.nDynamicNr);
    s.r.nPixDepthCopy = s.r.nPixDepth = s.v;
    s.r.nImgFormat = PixDepth2ImgFmt(s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreSyncIn(Store& s) {
    // The setting is kept twice, as flag bits and as a plain field. ReadSyncIn answers from
    // nFlags1 on the oldest cameras and from nSyncInCfg on the others, so dropping either store
    // breaks one of the two groups.
    StoreSyncInFlags(s.r, s.v);
    s.r.nSyncInCfg = s.v;
    // The IRIG sync period held by the object is cleared when the sync input changes;
    // StoreIrigJitter clears it as well.
    s.cam.m_Control.m_nIrigSyncPeriod = 0;
    return QV_ERR_NONE;
}

QV_ERROR StoreRecMode(Store& s) {
    // The flags matter for reading back: on cameras with flag-word modes ReadRecMode takes modes 0
    // and 1 from bit 5 of nFlags1 and not from nRecMode.
    StoreRecModeFlags(s.r, s.TextProtocol(), s.v);
    s.r.nRecMode = s.v;
    return QV_ERR_NONE;
}

// StoreFrames looks at nExpMode at the moment a count is stored, so the mode has to be set before
// the frame and pre-trigger counts.
QV_ERROR StoreExpMode(Store& s) {
    StoreExpModeFlags(s.r, s.v);
    s.r.nExpMode = s.v;
    return QV_ERR_NONE;
}

// Binning decides the largest image, so nMaxWidth and nMaxHeight are rewritten with it. The ROI
// rules check against these two fields, which means binning has to be stored before the corner and
// the size.
QV_ERROR StoreBinning(Store& s) {
    const EnumIdentity& id = s.cam.m_Id;
    // On these cameras the requested binning is replaced by 0 and the maximum comes straight from
    // the camera file; the caller still gets QV_ERR_NONE.
    if (s.Traits().noBinning && s.File().bRealSize == 0) {
        s.r.nBinning = 0;
        s.r.nMaxWidth = s.File().nMaxWidth;
        s.r.nMaxHeight = s.File().nMaxHeight;
        return QV_ERR_NONE;
    }
    s.r.nBinning = s.v;
    const auto super1024 = static_cast<int>(s.File().bSuper1024);
    // The last argument selects the side: 1 answers the width and 0 the height for the same
    // binning.
    s.r.nMaxWidth = Binning2WidHgt(id.m_nModelCode, id.m_nSubModel, s.File().nSensorVariant, super1024, s.v, 1);
    s.r.nMaxHeight = Binning2WidHgt(id.m_nModelCode, id.m_nSubModel, s.File().nSensorVariant, super1024, s.v, 0);
    return QV_ERR_NONE;
}

// The mode is kept for every camera, but the pipeline word follows it only on new-generation
// cameras that are not trMini. Starting from a word of 0, mode 0 gives 0x6000, mode 2 gives 0x2000
// and mode 1 gives 0. Another mode leaves both bits as they are.
QV_ERROR StoreCiMode(Store& s) {
    s.r.nCiMode = s.v;
    if (s.cam.m_Id.m_bNewGen == 0 || s.Traits().trMini) return QV_ERR_NONE;
    if (s.v == 0)
        s.r.nPipeFlags |= kCiBit13 | kCiBit14;
    else if (s.v == 2)
        s.r.nPipeFlags = (s.r.nPipeFlags | kCiBit13) & ~kCiBit14;
    else if (s.v == 1)
        s.r.nPipeFlags &= ~(kCiBit13 | kCiBit14);
    return QV_ERR_NONE;
}

QV_ERROR StoreTrigIn(Store& s) {
    // ReadTrigIn rebuilds the answer from nFlags2 on text-protocol and flag-word cameras, so the
    // flags must be stored along with the field.
    StoreTrigInFlags(s.r, s.TextProtocol(), s.v);
    s.r.nTrigInCfg = s.v;
    return QV_ERR_NONE;
}

// A corner beyond the maximum goes back to 0 and is not cut to the edge: with a maximum width of
// 1280, 1300 is stored as 0. The value 1280 itself is accepted and leaves no room for a width in
// StoreRoiSize.
QV_ERROR StoreRoiXY(Store& s) {
    const bool x = s.id == QVP_ROIX;
    (x ? s.r.nRoiX : s.r.nRoiY) = s.v <= (x ? s.r.nMaxWidth : s.r.nMaxHeight) ? s.v : 0;
    return QV_ERR_NONE;
}

// The size is cut to what is left of the maximum beyond the corner; a corner
// already past the maximum leaves nothing.
QV_ERROR StoreRoiSize(Store& s) {
    // The cut uses the corner in the record, so the corner is to be stored before the size. With a
    // maximum of 1280 and a corner at 1000, a width of 400 becomes 280.
    const bool width = s.id == QVP_ROIWIDTH;
    const uint32_t max = width ? s.r.nMaxWidth : s.r.nMaxHeight;
    const uint32_t corner = width ? s.r.nRoiX : s.r.nRoiY;
    // The comparison comes first because the subtraction is unsigned: a corner past the maximum
    // would otherwise wrap to a huge room and let the whole size through.
    const uint32_t room = corner <= max ? max - corner : 0;
    (width ? s.r.nRoiWidth : s.r.nRoiHeight) = std::min(s.v, room);
    // The pixel count is the product of both sides, so it is renewed whichever side was stored.
    s.r.nRoiPixels = s.r.nRoiWidth * s.r.nRoiHeight;
    return QV_ERR_NONE;
}

QV_ERROR StorePeriod(Store& s) {
    s.r.nPeriodNs = s.v;
    // The clock speed is chosen from the period unless the camera file has bRealSize set or id
    // 1050 has fixed the clock. Without the second test the next period stored could undo the
    // speed StoreFixedClock put in the record.
    if (s.File().bRealSize == 0 && s.cam.m_Params.m_bFixedClockSpeed == 0) s.cam.ComputeClockSpeed(s.v, &s.r);
    s.r.nPeriodSteps = s.Limited(s.Steps(s.v));
    // The count is shortened after it was limited, so on a camera whose period runs ahead the
    // stored steps can lie below the lower limit. nPeriodNs still holds the period as asked for.
    s.cam.AdjustMPeriod(s.r.nPeriodSteps);
    // A new period marks the auto exposure as changed, except on a trMini with auto exposure
    // switched off.
    if (!(s.Traits().trMini && s.r.nAeEnable == 0)) s.cam.m_Control.m_bAeChanged = 1;
    // The extra steps belong to the pair, not to the exposure alone, so a period that completes a
    // pair rebuilds the exposure count from nanoseconds. Adding 40 to the stored count instead
    // would add them again at each store.
    if (s.Traits().extraExposureSteps && ExtraStepPair(s.v, s.r.nExposureNs))
        s.r.nExposureSteps = std::min(s.Steps(s.r.nExposureNs) + kExtraExposureSteps, s.File().nMaxPeriodSteps);
    return QV_ERR_NONE;
}

QV_ERROR StoreIrig(Store& s) {
    // The first models also carry the setting as a bit of nFlags2. Only the value 1 sets that bit;
    // another value clears it, while bIrig keeps the number as given.
    if (s.Traits().firstQv) {
        if (s.v == 1)
            s.r.nFlags2 |= kIrigFlagBit;
        else
            s.r.nFlags2 &= ~kIrigFlagBit;
    }
    s.r.bIrig = s.v;
    return QV_ERR_NONE;
}

// A camera without the item keeps bPlus at 0 whatever is asked, and the caller gets QV_ERR_NONE.
// The value actually in force has to be read back.
QV_ERROR StorePlus(Store& s) {
    if (s.cam.m_Id.m_bItemPlus == 0) {
        s.r.bPlus = 0;
        return QV_ERR_NONE;
    }
    // The change is found by comparing with the old value, so this must stand before bPlus is
    // overwritten. A raw player leaves the mark alone.
    if (s.cam.View().RawPlayer() == false) s.cam.m_Control.m_bPlusChanged = s.r.bPlus != s.v ? 1 : 0;
    s.r.bPlus = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreFrames(Store& s) {
    // In the kExpModeExdr mode the record holds twice the number asked for: 100 is stored as 200.
    // One rule serves the frame count and the pre-trigger count, so both are in the same unit.
    const uint32_t stored = s.r.nExpMode == kExpModeExdr ? 2 * s.v : s.v;
    (s.id == QVP_FRAMES ? s.r.nFrames : s.r.nPreTrig) = stored;
    return QV_ERR_NONE;
}

QV_ERROR StoreCmpRatio(Store& s) {
    // Only the old P3 body compresses at the ratio asked for.
    const bool own = s.Traits().line == SensorLine::P3 && s.cam.m_Id.m_bNewGen == 0;
    s.r.nCmpRatio = own ? s.v : kCmpNone;
    // Uses the ratio just put in the record, which on other bodies is 100 and not the requested
    // one.
    s.r.nCmpValue = CompressionValue(s.r.nCmpRatio, s.r.nGain);
    return QV_ERR_NONE;
}

QV_ERROR StoreMtCfg(Store& s) {
    // Only a change from on to off writes the register, which needs the old value and so comes
    // before the store. Switching the trigger on writes nothing here.
    if (s.v == 0 && s.r.nMtCfg != 0) s.Register(kMtRegister, 0);
    s.r.nMtCfg = s.v;
    return QV_ERR_NONE;
}

// The value is an index, and the record holds the size in bytes that DatagramBytes gives for it;
// ReadDgrSize goes the other way. An index without a size, or hardware of version 121 or lower,
// leaves the stored size unchanged and reports no error.
QV_ERROR StoreDgrSize(Store& s) {
    if (s.cam.m_Id.m_nHwVersion <= kDgrHwVersion) return QV_ERR_NONE;
    if (const auto bytes = DatagramBytes(s.v)) s.r.nDgrSize = *bytes;
    return QV_ERR_NONE;
}

// Does the default field store and then marks the auto exposure as changed, which is the reason
// these ids have a rule at all. Each id given this rule must have a record field, because PutField
// does not check the width.
QV_ERROR StoreAutoExposure(Store& s) {
    PutField(s.r, FieldOf(s.id), s.v);
    s.cam.m_Control.m_bAeChanged = 1;
    return QV_ERR_NONE;
}

QV_ERROR StorePropAbort(Store& s) {
    s.r.nPropWrBlk = s.v;
    return QV_ERR_NONE;
}

// Refuses an id explicitly. Without such a row the id would reach the default path of SetParameter
// and be answered with QV_ERR_NONE.
QV_ERROR NotStored(Store&) { return QV_ERR_NOT_SUPPORTED; }

QV_ERROR StoreClockSpeed(Store& s) {
    // With bRealSize at 0 the request is ignored without an error. Id 1056 goes through
    // StoreClockChoice, which writes the record without this test and without touching the
    // registers.
    if (s.File().bRealSize == 0) return QV_ERR_NONE;
    s.r.nClockSpeed = s.v;
    s.cam.WriteClockSpeedRegisters(&s.r);
    return QV_ERR_NONE;
}

// Shared by the zoom and HD region ids. SetResizerFlag is given the record, so the field has to be
// stored before the call.
QV_ERROR StoreResizer(Store& s) {
    if (s.id == QVP_IMG_ZOOM && s.cam.View().TrmhFirmware()) s.Camera(kCamParamZoomTrmh, s.v);
    PutField(s.r, FieldOf(s.id), s.v);
    s.cam.SetResizerFlag(&s.r);
    return QV_ERR_NONE;
}

QV_ERROR StoreLut(Store& s) {
    s.r.nLut = s.v;
    // The table is built from the record, so nLut must already hold the new value.
    s.cam.CreateLookupTable(&s.r);
    return QV_ERR_NONE;
}

QV_ERROR StoreJpeg(Store& s) {
    s.r.nJpeg = s.v;
    // Clears the ratio that id 2008 reports, so that no figure from an earlier compressed frame
    // remains once compression is off.
    if (s.v == 0) s.cam.m_LastFrame.m_nLastCmpRatio = 0;
    return QV_ERR_NONE;
}

// Firmware up to 149 leaves the stored quality as it was, and the caller is not told.
QV_ERROR StoreJpegQual(Store& s) {
    if (s.cam.m_Id.m_nFirmware > kJpegQualFirmware) s.r.nJpegQual = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreRawTimestamps(Store& s) {
    s.cam.m_Params.m_bRawReadTimestamps = s.v;
    return QV_ERR_NONE;
}

// Kept in clock steps and turned back to nanoseconds by ReadJitter, so the time read can differ
// from the time stored by the rounding to whole steps.
QV_ERROR StoreSyncInJitter(Store& s) {
    s.r.nSyncInJitter = s.Steps(s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreIrigJitter(Store& s) {
    const uint32_t steps = s.Steps(s.v);
    // The same step count goes to the camera file and to the record; changing one alone would
    // leave the two apart.
    s.File().nIrigDeltaT = steps;
    s.r.nIrigGpsJitter = steps;
    s.cam.m_Control.m_nIrigSyncPeriod = 0;
    return QV_ERR_NONE;
}

// The position is put in the lens state first, because the register value sent to the camera is
// then worked out from that state. The last branch takes each id that is not focus or iris, so a
// new lens id needs its own branch.
QV_ERROR StoreLens(Store& s) {
    CMotorLens& lens = s.cam.m_Lens;
    const auto v = static_cast<int32_t>(s.v);
    if (s.id == QVP_LENS_POSITION) {
        lens.m_nFocus = v;
        s.Camera(CameraParameter<QVP_LENS_POSITION>(), lens.FocusReg());
    } else if (s.id == QVP_IRIS_POSITION) {
        lens.m_nAperture = v;
        s.Camera(CameraParameter<QVP_IRIS_POSITION>(), lens.ApertureReg());
    } else {
        lens.m_nZoom = v;
        s.Camera(CameraParameter<QVP_ZOOM_POSITION>(), lens.ZoomReg());
    }
    return QV_ERR_NONE;
}

// The word is laid out as 0x5555, the time byte, the threshold byte. From 0x55550A14, threshold
// 0x20 gives 0x55550A20, and time 5 then gives 0x55550520. The old tag is masked out before the
// tag is added, so it is not added twice.
QV_ERROR StoreShock(Store& s) {
    if (s.id == QVP_SHOCK_THR)
        s.r.nShock = ((s.v & 0xFFFFu) | (s.r.nShock & 0xFF00u)) + kShockTag;
    else
        s.r.nShock = ((s.v & 0xFFu) << 8) | ((s.r.nShock & 0xFFu) + kShockTag);
    return QV_ERR_NONE;
}

QV_ERROR StoreSensorWords(Store& s) {
    // The order of this list is the order of ids 1001 to 1003, so 1003 reaches nReg30Value.
    // ReadSensorWords repeats the order, and the index is bounded only by the row in the rule
    // table.
    uint32_t* words[] = {&s.File().nReg50Value, &s.File().nReg51Value, &s.File().nReg30Value};
    *words[s.id - 1001] = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreGz58(Store& s) {
    s.File().wGZ58Reg = static_cast<uint16_t>(s.v);
    // The register value is placed in the camera file first, since the call takes no argument of
    // its own.
    s.cam.CameraSetSensorReg();
    return QV_ERR_NONE;
}

// The words the camera object keeps for the read-outs and the calibration.
uint32_t* KeptWord(COrvCamera& cam, QV_PARAM id) {
    // The one place that ties these ids to their words, used by StoreKept and ReadKept. Both
    // dereference the result without a test, so an id given either rule must have a case here.
    KeptParameters& p = cam.m_Params;
    switch (id) {
    case QVP_DOT_CORRECTION: return &p.m_bDotCorrection;
    // The offset is signed. Access through the unsigned type of the same size is allowed and keeps
    // the bits, so 0xFFFFFFFF is stored as -1.
    case QVP_IMAGE_OFFSET: return reinterpret_cast<uint32_t*>(&p.m_nImageOffset);
    case QVP_CAL_BANK2: return &p.m_bCalBank2;
    case QVP_PLUS_DUPLICATE: return &p.m_bPlusDuplicate;
    case QVP_CAL_ACQUIRING: return &p.m_bCalAcquiring;
    case QVP_CAMERA_PARAM_127: return &p.m_nParam2002;
    case QVP_DCS_OFFSET: return &p.m_nDcsOffset;
    case QVP_CAMERA_REG_518: return &p.m_nParam2004;
    case QVP_EQUALIZE: return &p.m_bEqualize;
    case QVP_DC_MODE: return &p.m_nDcMode;
    default: return nullptr;
    }
}

QV_ERROR StoreKept(Store& s) {
    *KeptWord(s.cam, s.id) = s.v;
    return QV_ERR_NONE;
}

// Ids 1010 to 1029 are the 20 words of the main set and 1030 to 1037 the 8 of the extra set: 1025
// is main word 15 and 1035 extra word 5. The word goes to the set selected now, so gain or clock
// speed must be stored first.
QV_ERROR StoreDac(Store& s) {
    const uint32_t level = DacLevel(s);
    if (s.id < 1030)
        s.r.anDacSets[level][s.id - 1010] = s.v;
    else
        s.r.anDacExSets[level][s.id - 1030] = s.v;
    s.cam.m_Control.m_bWriteDACs = 1;
    return QV_ERR_NONE;
}

QV_ERROR StoreBkgGain(Store& s) {
    // The value is set before the write, which takes it from the object. StoreDcsOffset ends in
    // the same call, because gain and offset are written together.
    s.cam.SetBackgroundGainValue(s.v);
    s.cam.WriteBkgGainAndDCSOffset(0);
    return QV_ERR_NONE;
}

QV_ERROR StoreJ6Frames(Store& s) {
    // The wish is kept for every camera, but only a J6 with a port has the register changed.
    s.cam.m_Params.m_bJ6PlainFrames = s.v;
    if (s.Traits().line != SensorLine::J6 || s.Port() == nullptr) return QV_ERR_NONE;
    uint32_t word = 0;
    s.Port()->ReadRegister(kJ6FrameRegister, &word);
    // Read, change and write back, so that the other bits of the register survive: 0x05 becomes
    // 0x07 when switched on and 0x05 again when switched off.
    word = s.v != 0 ? word | kJ6FrameBit : word & ~kJ6FrameBit;
    s.Register(kJ6FrameRegister, word);
    return QV_ERR_NONE;
}

QV_ERROR StoreFixedClock(Store& s) {
    s.cam.m_Params.m_bFixedClockSpeed = s.v;
    // Switching this on puts speed 2 in the record at once and makes StorePeriod leave the speed
    // alone. Switching it off does not touch the speed; a later period store may choose a new one.
    if (s.v != 0) s.r.nClockSpeed = kFixedClockSpeed;
    return QV_ERR_NONE;
}

QV_ERROR StoreClockChoice(Store& s) {
    s.r.nClockSpeed = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreBayer(Store& s) {
    s.File().nBayerPattern = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StorePipeFlags(Store& s) {
    // Replaces the whole word, including bits 13 and 14 that StoreCiMode manages, so a colour mode
    // wanted afterwards has to be stored again. Older cameras ignore the request.
    if (s.cam.m_Id.m_bNewGen != 0) s.r.nPipeFlags = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StorePrivateWord(Store& s) {
    // Ids 1065 to 1104 map to words 0 to 39. The table row is the only bound on the index, so row
    // and array have to change together.
    s.File().anPrivateWords[s.id - 1065] = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreFlashWord(Store& s) {
    // Only the low byte of the value is sent, at the front of a block that is otherwise zero.
    // Nothing is kept here, and reading id 2000 asks the camera.
    std::array<uint8_t, PO_FLASH_OPERATION_BYTES> block{};
    block[0] = static_cast<uint8_t>(s.v);
    if (s.Port() != nullptr) s.Port()->FlashOperation(kFlashOperationPlain, block.data());
    return QV_ERR_NONE;
}

QV_ERROR Store2002(Store& s) {
    s.cam.m_Params.m_nParam2002 = s.v;
    s.Camera(kCamParam2002, s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreDcsOffset(Store& s) {
    s.cam.m_Params.m_nDcsOffset = s.v;
    s.cam.WriteBkgGainAndDCSOffset(0);
    return QV_ERR_NONE;
}

QV_ERROR Store2004(Store& s) {
    s.cam.m_Params.m_nParam2004 = s.v;
    // The word is kept for each camera, but the register write is limited to new-generation
    // cameras that are not trMini.
    if (s.cam.m_Id.m_bNewGen != 0 && !s.Traits().trMini) s.Register(kRegister2004, s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreExpPhase(Store& s) {
    // Four 8-bit offsets are packed in one word, lowest byte first: 0x04030201 gives 1, 2, 3 and
    // 4. ReadExpPhase joins them the same way, while the camera gets the packed word.
    for (uint32_t k = 0; k < 4; ++k) s.cam.m_Sensor.m_anExpPhaseOfs[k] = (s.v >> (8 * k)) & 0xFFu;
    s.Camera(kCamParamExpPhase, s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreNoRateTables(Store& s) {
    s.cam.m_Sensor.m_bNoRateTables = s.v;
    return QV_ERR_NONE;
}

QV_ERROR StoreRawParams(Store& s) {
    // Ids 2012 to 2014 are words 0 to 2, each at byte 4 * k in little-endian order, so id 2013
    // fills bytes 4 to 7.
    const uint32_t k = s.id - 2012;
    const bool player = s.cam.View().RawPlayer();
    // The player learns the last word before it is kept, so that it reads the
    // first two as they stand.
    if (player && s.id == 2014) s.Camera(CameraParameterOf(s.id), s.v);
    StoreLE32(&s.File().abRawParams[4 * k], s.v);
    if (player && s.id != 2014) s.Camera(CameraParameterOf(s.id), s.v);
    return QV_ERR_NONE;
}

QV_ERROR StoreVablAuto(Store& s) {
    s.cam.m_Control.m_bVablAuto = s.v;
    return QV_ERR_NONE;
}

// The index is taken without a check against the calibration; ReadPolyCal checks it at the time of
// use. 0xFFFFFFFF becomes -1 here, and no point is answered for it.
QV_ERROR StorePolCalIdx(Store& s) {
    s.cam.m_Params.m_nPolCalIdx = static_cast<int32_t>(s.v);
    return QV_ERR_NONE;
}

// Nothing is kept in the record or the object, so a read of these ids has to ask the camera, which
// ReadCameraChecked does.
QV_ERROR StoreCameraOnly(Store& s) {
    s.Camera(CameraParameterOf(s.id), s.v);
    return QV_ERR_NONE;
}

struct StoreRule {
    // Both ends are included. A row that spans several named ids relies on their numbers being
    // consecutive, so an id inserted between them would silently take this rule.
    QV_PARAM first, last;
    StoreFn store;
};
// clang-format off
constexpr StoreRule kStoreRules[] = {
    {QVP_GAIN, QVP_GAIN, StoreGain},
    {QVP_EXPOSURE, QVP_EXPOSURE, StoreExposure},
    {QVP_IMG_FORMAT, QVP_IMG_FORMAT, StoreImgFormat},
    {QVP_PIX_DEPTH, QVP_PIX_DEPTH, StorePixDepth},
    {QVP_SYNCIN_CFG, QVP_SYNCIN_CFG, StoreSyncIn},
    {QVP_REC_MODE, QVP_REC_MODE, StoreRecMode},
    {QVP_EXP_MODE, QVP_EXP_MODE, StoreExpMode},
    {QVP_BINNING, QVP_BINNING, StoreBinning},
    {QVP_CI_MODE, QVP_CI_MODE, StoreCiMode},
    {QVP_TRIGIN_CFG, QVP_TRIGIN_CFG, StoreTrigIn},
    {QVP_ROIX, QVP_ROIY, StoreRoiXY},
    {QVP_ROIWIDTH, QVP_ROIHEIGHT, StoreRoiSize},
    {QVP_PERIOD, QVP_PERIOD, StorePeriod},
    {QVP_IRIG, QVP_IRIG, StoreIrig},
    {QVP_PLUS, QVP_PLUS, StorePlus},
    {QVP_FRAMES, QVP_PRE_TRIG, StoreFrames},
    {QVP_CMP_RATIO, QVP_CMP_RATIO, StoreCmpRatio},
    {QVP_MT_CFG, QVP_MT_CFG, StoreMtCfg},
    {QVP_DGR_SIZE, QVP_DGR_SIZE, StoreDgrSize},
    {QVP_AE_ENABLE, QVP_AE_SPEED, StoreAutoExposure},
    {QVP_PROP_ABORT, QVP_PROP_ABORT, StorePropAbort},
    {QVP_MARKER_VAL, QVP_MARKER_VAL, NotStored},
    {QVP_CLOCK_SPEED, QVP_CLOCK_SPEED, StoreClockSpeed},
    {QVP_HD_ROI, QVP_HD_ROI, StoreResizer},
    {QVP_LUT, QVP_LUT, StoreLut},
    {QVP_HD_ZOOM, QVP_HD_ZOOM, StoreResizer},
    {QVP_JPEG, QVP_JPEG, StoreJpeg},
    {QVP_IMG_ZOOM, QVP_IMG_ZOOM, StoreResizer},
    {QVP_HD_ZOOM_2R, QVP_HD_ZOOM_2R, StoreResizer},
    {QVP_AE_MIN_EXP, QVP_AE_MAX_EXP, StoreAutoExposure},
    {QVP_JPEG_QUAL, QVP_JPEG_QUAL, StoreJpegQual},
    {QVP_RAW_RD_TSTAMP, QVP_RAW_RD_TSTAMP, StoreRawTimestamps},
    {QVP_AE_EXP_STEP, QVP_AE_EXP_STEP, StoreAutoExposure},
    {QVP_SYNCIN_JITTER, QVP_SYNCIN_JITTER, StoreSyncInJitter},
    {QVP_IRIG_GPS_JITT, QVP_IRIG_GPS_JITT, StoreIrigJitter},
    {QVP_LENS_POSITION, QVP_IRIS_POSITION, StoreLens},
    {QVP_SHOCK_THR, QVP_SHOCK_TIME, StoreShock},
    {QVP_ZOOM_POSITION, QVP_ZOOM_POSITION, StoreLens},
    {1001, 1003, StoreSensorWords},
    {1004, 1004, StoreGz58},
    {QVP_DOT_CORRECTION, QVP_DOT_CORRECTION, StoreKept},
    {QVP_IMAGE_OFFSET, QVP_IMAGE_OFFSET, StoreKept},
    {1010, 1037, StoreDac},
    {QVP_BKG_GAIN, QVP_BKG_GAIN, StoreBkgGain},
    {QVP_J6_FRAMES, QVP_J6_FRAMES, StoreJ6Frames},
    {1050, 1050, StoreFixedClock},
    {1051, 1051, NotStored},
    {QVP_CAL_BANK2, QVP_CAL_BANK2, StoreKept},
    {1056, 1056, StoreClockChoice},
    {QVP_PLUS_DUPLICATE, QVP_PLUS_DUPLICATE, StoreKept},
    {1058, 1058, StoreBayer},
    {QVP_CAL_ACQUIRING, QVP_CAL_ACQUIRING, StoreKept},
    {QVP_PIPE_FLAGS, QVP_PIPE_FLAGS, StorePipeFlags},
    {1065, 1104, StorePrivateWord},
    {2000, 2000, StoreFlashWord},
    {QVP_CAMERA_PARAM_127, QVP_CAMERA_PARAM_127, Store2002},
    {QVP_DCS_OFFSET, QVP_DCS_OFFSET, StoreDcsOffset},
    {QVP_CAMERA_REG_518, QVP_CAMERA_REG_518, Store2004},
    {2005, 2005, StoreExpPhase},
    {QVP_NO_RATE_TABLES, QVP_NO_RATE_TABLES, StoreNoRateTables},
    {2012, 2014, StoreRawParams},
    {QVP_EQUALIZE, QVP_EQUALIZE, StoreKept},
    {2024, 2024, StoreVablAuto},
    {2025, 2025, StorePolCalIdx},
    {QVP_DC_MODE, QVP_DC_MODE, StoreKept},
    {2036, 2036, StoreCameraOnly},
    {2039, 2039, StoreCameraOnly},
};
// clang-format on

template <typename Rule, size_t N>
const Rule* RuleOf(const Rule (&rules)[N], QV_PARAM id) {
    // The first matching row wins, so overlapping ranges would hide the later one. No match is a
    // normal result and sends the caller to the record field.
    for (const Rule& rule : rules)
        if (id >= rule.first && id <= rule.last) return &rule;
    return nullptr;
}

// ---- the read ---------------------------------------------------------------

struct Read {
    // Not const, because some reads leave traces: ReadExternalSync updates the camera file and the
    // zoom position refreshes the lens state.
    COrvCamera& cam;
    _CAMERA_SETTINGS& r;
    QV_PARAM id;
    // Refers straight to the caller's variable. A rule that returns without writing it leaves the
    // caller's old value there, which several rules do on purpose.
    uint32_t& out;
    _CAMERA_FILE& File() const { return cam.m_Settings.m_CamFile; }
    const CameraTraits& Traits() const { return cam.m_Sensor.m_Traits; }
    uint32_t Firmware() const { return cam.m_Id.m_nFirmware; }
    // A driver parameter the port answers from the camera; false when it did not.
    bool Camera(uint32_t id, uint32_t& value) const {
        // The id is a parameter of its own and hides the member, so a rule can ask for another
        // value than the one being read. ReadExtFrequency, for example, asks for the external
        // period.
        return cam.Port() != nullptr && cam.Port()->GetPortParameter(id, &value) == 0;
    }
    uint32_t Ns(uint32_t steps) const { return Steps2NS(File().nClockHz, File().nClockDivider, steps); }
    QV_ERROR Answer(uint32_t value) const {
        out = value;
        return QV_ERR_NONE;
    }
};
using ReadFn = QV_ERROR (*)(Read&);

// The stored nanoseconds are preferred because the steps have been rounded and limited. The steps
// serve only when no time was recorded, which 0 stands for.
QV_ERROR ReadExposure(Read& g) {
    const uint32_t ns = g.r.nExposureNs != 0 ? g.r.nExposureNs : g.Ns(g.r.nExposureSteps);
    return g.Answer(RoundExposure(ns, g.File().nMinExposureNs));
}

// The oldest cameras (code 0 and the register-word cameras) keep the sync input in their flag word.
QV_ERROR ReadSyncIn(Read& g) {
    const bool flags = acquisition::IsRegisterWordOrNone(g.Traits().group);
    return g.Answer(flags ? SyncInOfFlags(g.r.nFlags1) : g.r.nSyncInCfg);
}

QV_ERROR ReadRecMode(Read& g) {
    // The flag bit can tell only mode 0 from mode 1, so modes from 2 up are answered from the
    // field. With nFlags1 at 0x20 the answer is 1.
    if (g.Traits().flagWordModes && g.r.nRecMode < 2) return g.Answer((g.r.nFlags1 >> 5) & 1u);
    return g.Answer(g.r.nRecMode);
}

QV_ERROR ReadTrigIn(Read& g) {
    const ModelGroup group = g.Traits().group;
    if (group == ModelGroup::KF || group == ModelGroup::BN) {
        // On these two groups bit 0 must be set before bit 2 means anything: nFlags2 of 0x04
        // answers 5, 0x01 answers 0 and 0x05 answers 1. Other flag-word cameras look at bit 2
        // alone.
        if ((g.r.nFlags2 & 1u) == 0) return g.Answer(5);
        return g.Answer((g.r.nFlags2 >> 2) & 1u);
    }
    if (!g.Traits().flagWordModes) return g.Answer(g.r.nTrigInCfg);
    return g.Answer((g.r.nFlags2 >> 2) & 1u);
}

// Answers the period as asked for. The steps, which AdjustMPeriod may have shortened, count only
// when no time is recorded.
QV_ERROR ReadPeriod(Read& g) { return g.Answer(g.r.nPeriodNs != 0 ? g.r.nPeriodNs : g.Ns(g.r.nPeriodSteps)); }
QV_ERROR ReadMinPeriod(Read& g) { return g.Answer(g.cam.ComputeMinPeriod(&g.r, 0)); }
QV_ERROR ReadFrameCapacity(Read& g) { return g.Answer(Clamp32(g.cam.ComputeFrameCapacity(&g.r))); }

// The camera measures in clock steps. The steps are kept in the camera file and the caller gets
// nanoseconds.
QV_ERROR ReadExternalSync(Read& g) {
    uint32_t& kept = g.id == QVP_EXT_PERIOD ? g.File().nExtPeriodSteps : g.File().nExtPulseSteps;
    if (g.Firmware() <= kExtSyncFirmware) {
        // Both measurements are cleared whichever one was asked for, so that no old figure stays
        // in the camera file for firmware that cannot measure.
        g.File().nExtPeriodSteps = g.File().nExtPulseSteps = 0;
        g.out = 0;
        return QV_ERR_NOT_SUPPORTED;
    }
    uint32_t steps = 0;
    // A failed read counts as 0 steps, and that 0 also replaces the kept measurement.
    if (!g.Camera(g.id, steps)) steps = 0;
    kept = steps;
    return g.Answer(g.Ns(steps));
}

QV_ERROR ReadFrameSize(Read& g) { return g.Answer(g.cam.ComputeFrameSize(&g.r, 0)); }
QV_ERROR ReadMaxExposure(Read& g) {
    return g.Answer(FloorExposure(g.cam.ComputeMaxExposure(&g.r), g.File().nMinExposureNs));
}
QV_ERROR ReadSecondExposure(Read& g) {
    return g.Answer(g.Traits().line == SensorLine::J6 ? 0 : g.cam.ComputeSecondExposure(&g.r));
}
QV_ERROR ReadXdrRatio(Read& g) {
    // The answer is taken from the record field, so the ratio is computed into the record first;
    // this read therefore changes the record.
    g.cam.ComputeXEDRRatio(&g.r);
    return g.Answer(g.r.nXdrRatio);
}

// Answers in hundredths of a degree, whatever unit the camera reports: a whole-degree reading of
// 45 becomes 4500. A failed read goes through the same conversion as a raw 0. The cases that break
// out are cameras without a usable sensor, answered with 0 and not supported.
QV_ERROR ReadBoardTemperature(Read& g) {
    const CameraView view = g.cam.View();
    uint32_t raw = 0;
    switch (g.Traits().boardTemperature) {
    case BoardTemperature::Thermistor:
        if (!g.Camera(QVP_TEMPERATURE2, raw)) raw = 0;
        // The low four bits are dropped before the conversion, so raw values 0x120 and 0x12F give
        // the same temperature.
        return g.Answer(ThermistorHundredths(raw >> 4));
    case BoardTemperature::QuarterDegrees:
        if (g.Firmware() < kBoardTempFirmware) break;
        if (!g.Camera(QVP_BOARD_TEMP, raw)) raw = 0;
        return g.Answer(QuarterDegreeHundredths(raw));
    case BoardTemperature::WholeDegrees:
        if (!g.Camera(QVP_BOARD_TEMP, raw)) raw = 0;
        return g.Answer(raw * 100);
    case BoardTemperature::Hundredths:
        if (view.VariantByte() <= 4) break;
        if (!g.Camera(QVP_BOARD_TEMP, raw)) raw = 0;
        return g.Answer(raw);
    case BoardTemperature::None: break;
    }
    g.out = 0;
    return QV_ERR_NOT_SUPPORTED;
}

QV_ERROR ReadDgrSize(Read& g) {
    // A stored size that matches no index leaves the caller's value as it was.
    if (const auto index = DatagramIndex(g.r.nDgrSize)) g.out = *index;
    return QV_ERR_NONE;
}

QV_ERROR ReadAeExposure(Read& g) { return g.Answer(g.cam.ReadAECurrentExposure()); }
QV_ERROR NotAnswered(Read&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR ReadMarker(Read& g) { return g.Answer(g.cam.m_LastFrame.m_nFrameMarker); }
QV_ERROR ReadClockSpeed(Read& g) { return g.Answer(g.r.nClockSpeed); }
QV_ERROR ReadZoomed(Read& g) {
    const uint32_t side = g.id == QVP_IMG_ZOOM_WID ? g.r.nRoiWidth : g.r.nRoiHeight;
    return g.Answer(static_cast<uint32_t>(ZoomedValue(static_cast<int>(g.r.nImgZoom), static_cast<int>(side))));
}
QV_ERROR ReadAeLuma(Read& g) { return g.Answer(g.cam.CalculateAECurrentLuma()); }

// A camera parameter whose failed read leaves the value as it was.
QV_ERROR ReadCameraUnchecked(Read& g) {
    uint32_t value = 0;
    if (g.Camera(g.id, value)) g.out = value;
    return QV_ERR_NONE;
}
// A camera parameter whose failed read is not answered.
QV_ERROR ReadCameraChecked(Read& g) {
    uint32_t value = 0;
    if (!g.Camera(g.id, value)) return QV_ERR_NOT_SUPPORTED;
    return g.Answer(value);
}

// A recording whose stored settings make no image has no image size.
QV_ERROR ReadImageSize(Read& g) {
    return g.Answer(g.cam.RefuseUnreadableSettings() != QV_ERR_NONE ? 0 : g.cam.ComputeImageSizeInBytes());
}
QV_ERROR ReadSyncCount(Read& g) { return g.Answer(g.File().nSyncCount); }

QV_ERROR ReadBattery(Read& g) {
    uint32_t value = 0;
    if (!g.Camera(QVP_BATTERY_STATUS, value)) return QV_ERR_NOT_SUPPORTED;
    // The no-battery code is turned into the general unknown value: on a Z camera 0x0345 has 3 in
    // bits 8 to 11 and answers 0xFFFFFFFF.
    if (g.Traits().group == ModelGroup::Z && value != kBatteryUnknown && ((value >> 8) & 0xFu) == kBatteryNone)
        value = kBatteryUnknown;
    return g.Answer(value);
}

QV_ERROR ReadStreamPeriod(Read& g) { return g.Answer(g.cam.ComputeStreamToDiskPeriod(&g.r)); }
QV_ERROR ReadMaxDiskFrames(Read& g) { return g.Answer(Clamp32(g.cam.ComputeMaxDiskFrames(&g.r))); }
QV_ERROR ReadMission(Read& g) { return g.Answer(g.cam.GetMissionItem(g.id == QVP_MISS_STEP_CNT ? 0 : 1)); }

QV_ERROR ReadExtFrequency(Read& g) {
    if (g.Firmware() < kExtFreqFirmware) return QV_ERR_NOT_SUPPORTED;
    uint32_t steps = 0;
    // The frequency is derived from a fresh reading of the external period. Unlike
    // ReadExternalSync, this does not update the steps kept in the camera file.
    if (!g.Camera(QVP_EXT_PERIOD, steps)) steps = 0;
    return g.Answer(ExternalFrequency(g.File().nClockHz, g.File().nClockDivider, steps));
}

QV_ERROR ReadDiskProgress(Read& g) { return g.Answer(g.cam.ComputeDiskWriteProgress(&g.r)); }
QV_ERROR ReadRawTimestamps(Read& g) { return g.Answer(g.cam.m_Params.m_bRawReadTimestamps); }
QV_ERROR ReadJitter(Read& g) {
    return g.Answer(g.Ns(g.id == QVP_SYNCIN_JITTER ? g.r.nSyncInJitter : g.r.nIrigGpsJitter));
}
QV_ERROR ReadLens(Read& g) {
    return g.Answer(
        static_cast<uint32_t>(g.id == QVP_LENS_POSITION ? g.cam.m_Lens.m_nFocus : g.cam.m_Lens.m_nAperture));
}
QV_ERROR ReadRawMinIndex(Read& g) { return g.Answer(g.File().nRawMinIndex); }
// The mask removes the neighbouring byte and the tag: 0x55550A14 answers 0x14 as threshold and
// 0x0A as time.
QV_ERROR ReadShock(Read& g) { return g.Answer((g.r.nShock >> (g.id == QVP_SHOCK_THR ? 0 : 8)) & 0xFFu); }

QV_ERROR ReadLatestFrame(Read& g) {
    uint32_t index = 0;
    // No port and a failed call both answer 0, which cannot be told from a true index of 0.
    if (g.cam.Port() == nullptr || g.cam.Port()->GetLatestFrameIndex(&index) != 0) index = 0;
    return g.Answer(index);
}

QV_ERROR ReadZoomPosition(Read& g) {
    XPortLens lens(g.cam.Port());
    // The zoom is refreshed through the port at each read, while ReadLens answers focus and
    // aperture from the kept state.
    return g.Answer(static_cast<uint32_t>(g.cam.m_Lens.UpdateZoomPos(lens)));
}

QV_ERROR ReadSensorWords(Read& g) {
    const uint32_t words[] = {g.File().nReg50Value, g.File().nReg51Value, g.File().nReg30Value, g.File().wGZ58Reg};
    return g.Answer(words[g.id - 1001]);
}

QV_ERROR ReadKept(Read& g) { return g.Answer(*KeptWord(g.cam, g.id)); }
QV_ERROR ReadSourceSize(Read& g) { return g.Answer(g.cam.ComputeFrameSourceSize(&g.r)); }

QV_ERROR ReadDac(Read& g) {
    const uint32_t level = g.Traits().selectableClock && g.File().nSensorVariant != 0 ? g.r.nClockSpeed : g.r.nGain;
    const uint32_t set = level < kDacGainLevels ? level : 0;
    return g.Answer(g.id < 1030 ? g.r.anDacSets[set][g.id - 1010] : g.r.anDacExSets[set][g.id - 1030]);
}

QV_ERROR ReadBkgGain(Read& g) { return g.Answer(g.cam.BackgroundGainValue(&g.r)); }
QV_ERROR ReadJ6Frames(Read& g) { return g.Answer(g.cam.m_Params.m_bJ6PlainFrames); }
QV_ERROR ReadFixedClock(Read& g) { return g.Answer(g.cam.m_Params.m_bFixedClockSpeed); }
QV_ERROR ReadMagnification(Read& g) { return g.Answer(g.cam.ComputeMagnificationFactor(&g.r)); }

QV_ERROR ReadTemperatures(Read& g) {
    const bool has = g.Traits().line == SensorLine::J6 ||
                     (g.Traits().group == ModelGroup::Z && g.cam.m_FwInfo.VariantByte() >= kTemperatureVariant);
    if (!has) return QV_ERR_NOT_SUPPORTED;
    return ReadCameraUnchecked(g);
}

QV_ERROR ReadSectionTime(Read& g) { return g.Answer(g.Ns(g.File().nBrocSectSteps)); }
QV_ERROR ReadBayer(Read& g) { return g.Answer(g.File().nBayerPattern); }
QV_ERROR ReadPrivateWord(Read& g) { return g.Answer(g.File().anPrivateWords[g.id - 1065]); }
QV_ERROR ReadOverlap(Read& g) { return g.Answer(static_cast<uint32_t>(g.cam.IsOverlapMode())); }

QV_ERROR ReadShutterRow(Read& g) {
    const int32_t row = g.cam.m_Control.m_nShutterRow;
    // For this sensor type with firmware below 196 the row is counted from the other end of the
    // region: row 100 of 1024 answers 924. Rows below 1 are passed on without this turn.
    if (row >= 1 && g.cam.m_Id.m_nSensorType == kShutterSensorType && g.Firmware() < kShutterFirmware)
        return g.Answer(g.r.nRoiHeight - static_cast<uint32_t>(row));
    return g.Answer(static_cast<uint32_t>(row));
}

QV_ERROR ReadExpPhase(Read& g) {
    uint32_t joined = 0;
    for (uint32_t k = 0; k < 4; ++k) joined |= (g.cam.m_Sensor.m_anExpPhaseOfs[k] & 0xFFu) << (8 * k);
    return g.Answer(joined);
}

QV_ERROR ReadPeriodPhase(Read& g) { return g.Answer(g.cam.m_Control.m_nPeriodPhase); }
QV_ERROR ReadNoRateTables(Read& g) { return g.Answer(g.cam.m_Sensor.m_bNoRateTables); }
QV_ERROR ReadLastCmpRatio(Read& g) { return g.Answer(g.cam.m_LastFrame.m_nLastCmpRatio); }
QV_ERROR ReadFileBkgGain(Read& g) { return g.Answer(g.File().nBkgGain); }
QV_ERROR ReadLevelBkgGain(Read& g) { return g.Answer(g.cam.m_Sensor.m_anBkgGain[g.id - 2010]); }
QV_ERROR ReadRawParams(Read& g) { return g.Answer(LoadLE32(&g.File().abRawParams[4 * (g.id - 2012)])); }
QV_ERROR ReadRecSource(Read& g) { return g.Answer(g.r.nRecSource); }

QV_ERROR ReadDarkLevel(Read& g) {
    if (g.Traits().trMini) return g.Answer(0);
    const uint32_t type = g.cam.m_Id.m_nSensorType;
    return g.Answer(type == 11 ? 1399 : type == 12 ? 1160 : 1000);
}

QV_ERROR ReadVablAuto(Read& g) { return g.Answer(g.cam.m_Control.m_bVablAuto); }

// One point of the polynomial calibration of the current gain level; nothing
// is answered where the point, its buffers or the level lie outside what the
// calibration holds.
QV_ERROR ReadPolyCal(Read& g) {
    if (g.cam.m_Sensor.m_bCalibFmt2 == 0) return QV_ERR_NONE;
    const auto& buffers = g.cam.m_Cal.m_apMultiPscBuf;
    // Each gain level has four buffers, a pair for id 2026 and a pair for the other id: level 1
    // with id 2027 gives buffers 6 and 7. The product is 64 bits wide so that a large gain cannot
    // wrap into the valid range. The level is that of the camera's own settings, not of the record
    // passed in.
    const uint64_t first = uint64_t{g.File().Settings.nGain} * kPolyBuffersPerLevel + (g.id == 2026 ? 0 : 2);
    const int32_t point = g.cam.m_Params.m_nPolCalIdx;
    // Testing the second buffer of the pair covers the first as well. A negative point is refused
    // here, before the cast to size_t would turn it into a huge index.
    if (first + 1 >= buffers.size() || point < 0) return QV_ERR_NONE;
    const auto a = buffers[first].Span(), b = buffers[first + 1].Span();
    const auto index = static_cast<size_t>(point);
    if (index >= a.size() || index >= b.size()) return QV_ERR_NONE;
    return g.Answer(PolyCalWord(a[index], b[index]));
}

QV_ERROR ReadRecordedFrames(Read& g) {
    uint32_t frames = 0;
    if (g.cam.Port() == nullptr || g.cam.Port()->GetTotRecFrames(&frames) != 0) frames = 0;
    return g.Answer(frames);
}

QV_ERROR ReadRingPosition(Read& g) {
    uint32_t a = 0, b = 0;
    if (g.cam.Port() != nullptr) {
        g.cam.Port()->ReadRegister(kRingRegisterA, &a);
        g.cam.Port()->ReadRegister(kRingRegisterB, &b);
    }
    // The frame count comes from the camera's own settings and not from the record passed in.
    // Without a port both registers count as 0.
    return g.Answer(RingPosition(a, b, g.File().Settings.nFrames));
}

QV_ERROR ReadShutterLimit(Read& g) { return g.Answer(g.cam.m_Id.m_nSensorType == kShutterSensorType ? 500 : 200); }
QV_ERROR ReadLensFlags(Read& g) { return g.Answer(g.cam.m_Lens.LensFlags()); }
QV_ERROR ReadLensChanged(Read& g) {
    XPortLens lens(g.cam.Port());
    return g.Answer(g.cam.m_Lens.HasChanged(lens));
}
// The lens state holds 17 words, so the word after its last (offset 68) is
// none of its own: it reads 0.
QV_ERROR ReadLensWord(Read& g) {
    // Ties the constant answer to the size of the lens state: if a member is added the build stops
    // here, and the rule must then be looked at again.
    static_assert(sizeof(CMotorLens) == kLensWordOffset);
    return g.Answer(0);
}

// Looked up before the field map, as with the store rules. The NotAnswered rows are needed to
// refuse an id even when it has a record field that could be read.
struct ReadRule {
    QV_PARAM first, last;
    ReadFn read;
};
// clang-format off
constexpr ReadRule kReadRules[] = {
    {QVP_EXPOSURE, QVP_EXPOSURE, ReadExposure},
    {QVP_SYNCIN_CFG, QVP_SYNCIN_CFG, ReadSyncIn},
    {QVP_REC_MODE, QVP_REC_MODE, ReadRecMode},
    {QVP_TRIGIN_CFG, QVP_TRIGIN_CFG, ReadTrigIn},
    {QVP_PERIOD, QVP_PERIOD, ReadPeriod},
    {QVP_PERIOD_MIN, QVP_PERIOD_MIN, ReadMinPeriod},
    {29, 29, NotAnswered},
    {QVP_FRAME_CAP, QVP_FRAME_CAP, ReadFrameCapacity},
    {QVP_EXT_PERIOD, QVP_EXT_PULSE_WID, ReadExternalSync},
    {QVP_FRAME_SIZE, QVP_FRAME_SIZE, ReadFrameSize},
    {QVP_EXPOSURE_MAX, QVP_EXPOSURE_MAX, ReadMaxExposure},
    {QVP_EXPOSURE_DBL, QVP_EXPOSURE_DBL, ReadSecondExposure},
    {QVP_XDR_RATIO, QVP_XDR_RATIO, ReadXdrRatio},
    {QVP_BOARD_TEMP, QVP_BOARD_TEMP, ReadBoardTemperature},
    {QVP_DGR_SIZE, QVP_DGR_SIZE, ReadDgrSize},
    {QVP_AE_EXPOSURE, QVP_AE_EXPOSURE, ReadAeExposure},
    {QVP_PROP_ABORT, QVP_PROP_ABORT, NotAnswered},
    {QVP_MARKER_VAL, QVP_MARKER_VAL, ReadMarker},
    {QVP_CLOCK_SPEED, QVP_CLOCK_SPEED, ReadClockSpeed},
    {QVP_IMG_ZOOM_WID, QVP_IMG_ZOOM_HGT, ReadZoomed},
    {QVP_AE_CUR_LUMA, QVP_AE_CUR_LUMA, ReadAeLuma},
    {QVP_BROC_CURR_SECT, QVP_BROC_CURR_SECT, ReadCameraUnchecked},
    {QVP_FRAME_SIZE_IMG, QVP_FRAME_SIZE_IMG, ReadImageSize},
    {QVP_SYNC_COUNT, QVP_SYNC_COUNT, ReadSyncCount},
    {QVP_BATTERY_STATUS, QVP_BATTERY_STATUS, ReadBattery},
    {QVP_SSD_STRM_PER, QVP_SSD_STRM_PER, ReadStreamPeriod},
    {QVP_SSD_MAX_FRMS, QVP_SSD_MAX_FRMS, ReadMaxDiskFrames},
    {QVP_MISS_STEP_CNT, QVP_EXEC_STEP_CNT, ReadMission},
    {QVP_EXT_FREQ, QVP_EXT_FREQ, ReadExtFrequency},
    {QVP_SSD_WRITE_PERC, QVP_SSD_WRITE_PERC, ReadDiskProgress},
    {QVP_RAW_RD_TSTAMP, QVP_RAW_RD_TSTAMP, ReadRawTimestamps},
    {QVP_SYNCIN_JITTER, QVP_SYNCIN_JITTER, ReadJitter},
    {QVP_IRIG_GPS_JITT, QVP_IRIG_GPS_JITT, ReadJitter},
    {QVP_LENS_POSITION, QVP_IRIS_POSITION, ReadLens},
    {QVP_RAW_MIN_IDX, QVP_RAW_MIN_IDX, ReadRawMinIndex},
    {QVP_SHOCK_THR, QVP_SHOCK_TIME, ReadShock},
    {QVP_LATEST_FRM_IDX, QVP_LATEST_FRM_IDX, ReadLatestFrame},
    {QVP_ZOOM_POSITION, QVP_ZOOM_POSITION, ReadZoomPosition},
    {149, 1000, NotAnswered},
    {1001, 1004, ReadSensorWords},
    {QVP_DOT_CORRECTION, QVP_DOT_CORRECTION, ReadKept},
    {1006, 1007, NotAnswered},
    {1008, 1008, ReadSourceSize},
    {QVP_IMAGE_OFFSET, QVP_IMAGE_OFFSET, ReadKept},
    {1010, 1037, ReadDac},
    {1038, 1044, NotAnswered},
    {QVP_BKG_GAIN, QVP_BKG_GAIN, ReadBkgGain},
    {1046, 1048, NotAnswered},
    {QVP_J6_FRAMES, QVP_J6_FRAMES, ReadJ6Frames},
    {1050, 1050, ReadFixedClock},
    {1051, 1051, ReadMagnification},
    {QVP_TEMPERATURE2, QVP_TEMPERATURE1, ReadTemperatures},
    {QVP_CAL_BANK2, QVP_CAL_BANK2, ReadKept},
    {QVP_BROC_SECT_TIME, QVP_BROC_SECT_TIME, ReadSectionTime},
    {1056, 1056, ReadClockSpeed},
    {QVP_PLUS_DUPLICATE, QVP_PLUS_DUPLICATE, ReadKept},
    {1058, 1058, ReadBayer},
    {QVP_CAL_ACQUIRING, QVP_CAL_ACQUIRING, ReadKept},
    {1061, 1062, NotAnswered},
    {QVP_SSD_PROGRESS, QVP_DISK_STATE, ReadCameraUnchecked},
    {1065, 1104, ReadPrivateWord},
    {1105, 1105, ReadOverlap},
    {1106, 1999, NotAnswered},
    {2000, 2000, ReadCameraChecked},
    {2001, 2001, ReadShutterRow},
    {QVP_CAMERA_PARAM_127, QVP_CAMERA_REG_518, ReadKept},
    {2005, 2005, ReadExpPhase},
    {2006, 2006, ReadPeriodPhase},
    {QVP_NO_RATE_TABLES, QVP_NO_RATE_TABLES, ReadNoRateTables},
    {2008, 2008, ReadLastCmpRatio},
    {2009, 2009, ReadFileBkgGain},
    {2010, 2011, ReadLevelBkgGain},
    {2012, 2014, ReadRawParams},
    {2015, 2017, NotAnswered},
    {2018, 2018, ReadCameraUnchecked},
    {2019, 2019, ReadRecSource},
    {2020, 2020, NotAnswered},
    {2021, 2021, ReadDarkLevel},
    {QVP_EQUALIZE, QVP_EQUALIZE, ReadKept},
    {2023, 2023, NotAnswered},
    {2024, 2024, ReadVablAuto},
    {2025, 2025, NotAnswered},
    {2026, 2027, ReadPolyCal},
    {2028, 2031, NotAnswered},
    {2032, 2032, ReadLatestFrame},
    {2033, 2033, ReadRecordedFrames},
    {QVP_DC_MODE, QVP_DC_MODE, ReadKept},
    {2035, 2035, ReadRingPosition},
    {2036, 2036, ReadCameraChecked},
    {2037, 2037, NotAnswered},
    {2038, 2038, ReadShutterLimit},
    {2039, 2039, ReadCameraChecked},
    {2040, 2040, ReadLensFlags},
    {2041, 2041, ReadLensChanged},
    {2042, 2042, ReadLensWord},
};
// clang-format on

}  // namespace

QV_ERROR COrvCamera::SetParameter(_CAMERA_SETTINGS* record, QV_PARAM id, uint32_t value) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    uint32_t readOnly = 0, min = 0, max = 0;
    // The first query also tells whether the id can be used at all, so its error goes back to the
    // caller. The limits are asked for only after that.
    if (const uint32_t result = GetParameterAttribute(record, id, QVA_READONLY, &readOnly); result != QV_ERR_NONE)
        return result;
    if (readOnly != 0) return QV_ERR_READ_ONLY;
    GetParameterAttribute(record, id, QVA_MIN, &min);
    GetParameterAttribute(record, id, QVA_MAX, &max);
    // Both limits are allowed values. The check stands before the rules run, so a refused value
    // changes neither the record nor the camera, and a rule may rely on a value in range.
    if (value < min || value > max) return QV_ERR_BAD_ARGUMENT;

    Store store{*this, *record, id, value};
    // A rule replaces the default store entirely, so it has to write the record field itself if
    // the value is to be kept there.
    if (const StoreRule* rule = RuleOf(kStoreRules, id)) return rule->store(store);
    // An id with neither rule nor field stores nothing and still returns QV_ERR_NONE; GetParameter
    // answers such an id with not supported.
    if (const FieldRef field = FieldOf(id); field.width != 0) PutField(*record, field, value);
    return QV_ERR_NONE;
}

// Checks a record that is already filled, without changing it, and stops at the first value
// outside its limits. Ids without a field or without attributes are skipped, so an empty list
// answers true.
bool COrvCamera::WithinAttributes(const _CAMERA_SETTINGS& record, std::span<const QV_PARAM> ids) const {
    const CameraView view = View();
    const AttributeCamera camera = AttributeView(view);
    for (const QV_PARAM id : ids) {
        const FieldRef field = FieldOf(id);
        if (field.width == 0) continue;
        const auto attributes = ParameterAttributesOf(camera, record, id);
        if (!attributes) continue;
        // Compares the raw field and not the answer of a read rule, so the limits are applied to
        // what the record holds.
        const uint32_t value = GetField(record, field);
        if (value < attributes->min || value > attributes->max) return false;
    }
    return true;
}

QV_ERROR COrvCamera::GetParameter(_CAMERA_SETTINGS* record, QV_PARAM id, uint32_t* value) {
    if (record == nullptr || value == nullptr) return QV_ERR_BAD_PARAMETER;
    // The rule writes directly into the caller's variable, so even a refused read may have changed
    // it, as ReadExternalSync does when it sets 0.
    Read read{*this, *record, id, *value};
    if (const ReadRule* rule = RuleOf(kReadRules, id)) return rule->read(read);
    const FieldRef field = FieldOf(id);
    if (field.width == 0) return QV_ERR_NOT_SUPPORTED;
    *value = GetField(*record, field);
    return QV_ERR_NONE;
}

void COrvCamera::AdjustMPeriod(uint32_t& steps) const {
    // Two D cameras' period counters run ahead by their read-out set-up.
    constexpr uint32_t kVariantSteps = 25, kEarlySteps = 22, kLaterSteps = 70, kLaterHwRevision = 11;
    if (!m_Sensor.m_Traits.periodRunsAhead) return;
    uint32_t less = kLaterSteps;
    // A sensor variant decides before the hardware revision is looked at. A period of 1000 steps
    // becomes 975 with a variant, 978 on hardware below revision 11 and 930 from revision 11 on.
    if (m_Settings.m_CamFile.nSensorVariant != 0)
        less = kVariantSteps;
    else if (m_Id.m_nHwVersion < kLaterHwRevision)
        less = kEarlySteps;
    // Stops at 0, because the subtraction is unsigned: 50 steps less 70 would otherwise wrap to
    // more than four billion.
    steps = steps > less ? steps - less : 0;
}
