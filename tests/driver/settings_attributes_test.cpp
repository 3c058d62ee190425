// Parameter attributes per camera family, and the repairs of a settings
// record: each row is an id on a described camera with the minimum, maximum,
// read-only flag and default the driver must answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/camera_object/orv_camera.h"
#include "driver/private_parameters.h"

namespace {

// Upper limit wanted for ids bounded only by the 32-bit width of a value. The refusal tests also
// use it as an id and as an attribute selector that the driver must turn down.
constexpr uint32_t kAll = 0xFFFFFFFF;
// Valid only for the 100 MHz clock that Open puts in the camera file: 67'108'863 cycles of 10 ns.
// A test that changes nClockHz needs a figure of its own.
constexpr uint32_t kKClock100MHz = 671'088'630;  // (2^26 - 1) cycles of 100 MHz, in ns

// A camera as the rules see it.
struct Camera {
    // A row is written with designated initializers, which C++20 accepts only in declaration
    // order. A new member therefore has to stand where the existing rows can still name theirs in
    // sequence.
    uint32_t model;
    // Firmware and hardware 100 lie below the version boundaries the tables try (firmware from
    // 107/108, hardware from 121/122), so a row that needs a newer camera must say so. Colour is
    // the default because only a few rows ask about monochrome cameras.
    uint32_t subModel = 0, firmware = 100, hwVersion = 100, sensorType = 0, color = 1, newGen = 0, hasFlash = 0;
    // Interface 4 is the value the raw player rows use; 1 stands for an ordinary camera. The fw15
    // bits are tested singly and together, since the sync-in limits depend on which bit is looked
    // at first.
    uint32_t interface = 1, fw15 = 0, sensorVariant = 0, super1024 = 0, noCompression = 0;
    uint8_t variantByte = 0;
};

// Builds a camera in memory, with no device behind it: identity, firmware block, camera file and
// default record are filled by hand. The caller owns the result and may change its fields
// afterwards, which several tests do to see whether an answer follows.
std::unique_ptr<COrvCamera> Open(const Camera& c) {
    auto cam = std::make_unique<COrvCamera>();
    cam->m_Id.m_nModelCode = c.model;
    cam->m_Id.m_nSubModel = c.subModel;
    cam->m_Id.m_nFirmware = c.firmware;
    cam->m_Id.m_nHwVersion = c.hwVersion;
    cam->m_Id.m_nSensorType = c.sensorType;
    cam->m_Id.m_bColor = c.color;
    cam->m_Id.m_bNewGen = c.newGen;
    cam->m_Id.m_bHasFlash = c.hasFlash;
    cam->m_Id.m_nInterface = c.interface;
    cam->m_Id.m_bNoCompression = c.noCompression;
    // Word 15 of the firmware block, bytes 60 to 63, low byte first: 0x180 puts 0x80 in byte 60
    // and 0x01 in byte 61. Writing it through StoreLE32 keeps the layout the same whatever the
    // byte order of the host.
    StoreLE32(&cam->m_FwInfo.m_abBlock[4 * 15], c.fw15);
    // Byte 9 belongs to word 2 of the same block, so it cannot disturb the word stored above. The
    // HDMI and video rows set it to 5 or 7.
    cam->m_FwInfo.m_abBlock[9] = c.variantByte;
    _CAMERA_FILE& f = cam->m_Settings.m_CamFile;
    // These sizes set more than the two maximum rows: positions count from 0, so the left edge of
    // a window ends at 1279 and its top at 1023, while widths and heights run up to 1280 and 1024.
    f.nMaxWidth = 1280, f.nMaxHeight = 1024;
    f.nClockHz = 100'000'000, f.nClockDivider = 1;
    // One step is a cycle of the 100 MHz clock with divider 1, so 100000 steps of 10 ns give the
    // 1'000'000 ns that the exposure and period rows want as their maximum. The minimum of 2000 ns
    // serves both as well.
    f.nMinExposureNs = 2000, f.nMaxPeriodSteps = 100000;  // 1 ms
    f.nSensorVariant = c.sensorVariant, f.bSuper1024 = c.super1024;
    _CAMERA_SETTINGS& d = cam->m_Settings.m_DefSettings;
    // The exposure of 5000 is wanted as the default of three ids (exposure, longest exposure,
    // auto-exposure exposure), and the period of 10000 as that of two. Changing a number here
    // means changing each of those rows.
    d.nExposureNs = 5000, d.nPeriodNs = 10000, d.nNetPerform = 2500;
    d.wGamma = 10, d.wGamma1 = 12, d.wGammaLevel = 768, d.wGammaLevel1 = 64;
    // Non-zero values inside the limits of their ids, so that a row can tell a default read from
    // this record from a plain 0. Brightness, contrast, hue and saturation sit in the middle of
    // their ranges, for example 180 of 0 to 360.
    d.nDynamicNr = 3, d.nSharpen = 4, d.nBrightness = 25, d.nContrast = 10, d.nHue = 180, d.nSaturation = 10;
    d.nAeReference = 128, d.nCiThr = 40, d.nGaussFlt = 2, d.nSharpenThr = 16, d.nDynamicNr2 = 5;
    // Comes last so that whatever it derives from the fields above is worked out from the values
    // of the row and not from those of a freshly constructed camera.
    cam->ResolveTraits();
    return cam;
}

// The member order is the order in which the rows write their four numbers: {0, 7, 0, 0} is
// minimum 0, maximum 7, writable, default 0.
struct Attributes {
    uint32_t min, max, readOnly, def;
    // Compares all four members, so a row fails if a single attribute differs. A member added
    // later is compared too, without a change here.
    bool operator==(const Attributes&) const = default;
};
// What a known id answers when this camera lacks the feature: four zeros with QV_ERR_NONE. That is
// not the same as an unknown id, which returns QV_ERR_NOT_SUPPORTED and writes nothing.
constexpr Attributes kAbsent = {0, 0, 0, 0};

// GoogleTest finds this operator through the namespace of the type and prints both sides of a
// failed comparison with it; otherwise the message would show only raw bytes.
std::ostream& operator<<(std::ostream& os, const Attributes& a) {
    return os << "{" << a.min << ", " << a.max << ", " << a.readOnly << ", " << a.def << "}";
}

// Asks for the four attributes one by one and gathers them. A call that fails is reported with its
// id but does not stop the loop, and its member then keeps the 0 it was initialised with unless
// the driver wrote to it.
Attributes Query(COrvCamera& cam, QV_PARAM id) {
    Attributes a{};
    // Indexed by the selector itself, so the pointers must stand in the numeric order of the
    // selectors, with QVA_MIN equal to 0 and QVA_DEFAULT equal to 3. A fifth selector would need a
    // fifth pointer before the loop bound moves.
    uint32_t* out[] = {&a.min, &a.max, &a.readOnly, &a.def};
    for (QV_ATTRIBUTE attribute = QVA_MIN; attribute <= QVA_DEFAULT; ++attribute)
        EXPECT_EQ(cam.GetParameterAttribute(nullptr, id, attribute, out[attribute]), QV_ERR_NONE) << id;
    return a;
}

// One row of a table: the text appears only in the failure message, and the camera is described
// rather than opened, so that building a table creates no driver object.
struct Case {
    const char* what;
    QV_PARAM id;
    Camera camera;
    Attributes want;
};

// Opens a new camera for each row, so whatever a query changes in one, such as its default record,
// cannot reach the next row and the order of rows does not matter.
void Check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        auto cam = Open(c.camera);
        // All rows share this one source line, so the message has to identify the row. The id is
        // printed besides the text because some texts occur twice, as with the paint gains 143 and
        // 145. EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(Query(*cam, c.id), c.want) << c.what << " (id " << c.id << ", model " << c.camera.model << ")";
    }
}

// Cameras described by their model code alone; everything else keeps the defaults of Camera. A row
// that needs more than the model spells out its own initializer.
const Camera kQv3{.model = 1}, kJ3{.model = 9}, kJ4{.model = 10}, kP3{.model = 18}, kZ9{.model = 27},
    kTr7m{.model = 41}, kKf{.model = 12}, kBn{.model = 15}, kW7{.model = 46};

// For ids whose limits do not hang on the family. Each id is asked on one camera, with several
// families spread over the rows; an id that starts to differ between models belongs in the next
// table.
TEST(ParameterAttributes, SameOnEveryCamera) {
    // Rows marked "default outside its range" fix the answer as it stands: pixel depth runs from 8
    // to 39 but its default is 0. Clamping every default to its minimum would break them, although
    // other rows, such as the ROI width with minimum and default 16, do want the minimum.
    const Case cases[] = {
        {"exposure: limits and the default record", QVP_EXPOSURE, kJ3, {2000, 1000000, 0, 5000}},
        {"image format", QVP_IMG_FORMAT, kQv3, {0, 7, 0, 0}},
        {"pixel depth, default outside its range", QVP_PIX_DEPTH, kZ9, {8, 39, 0, 0}},
        {"colour interpolation", QVP_CI_MODE, kKf, {0, 2, 0, 0}},
        {"trigger input", QVP_TRIGIN_CFG, kP3, {0, 5, 0, 0}},
        {"maximum width", QVP_MAX_WIDTH, kP3, {1280, 1280, 1, 1280}},
        {"maximum height", QVP_MAX_HEIGHT, kP3, {1024, 1024, 1, 1024}},
        {"ROI left", QVP_ROIX, kZ9, {0, 1279, 0, 0}},
        {"ROI top", QVP_ROIY, kZ9, {0, 1023, 0, 0}},
        {"ROI width", QVP_ROIWIDTH, kZ9, {16, 1280, 0, 16}},
        {"ROI height", QVP_ROIHEIGHT, kZ9, {2, 1024, 0, 2}},
        {"period", QVP_PERIOD, kQv3, {2000, 1000000, 0, 10000}},
        {"minimum period", QVP_PERIOD_MIN, kQv3, {2000, 1000000, 1, 10000}},
        {"IRIG", QVP_IRIG, kW7, {0, 1, 0, 0}},
        {"noise reduction", QVP_NOISE_RED, kJ4, {0, 1, 0, 0}},
        {"automatic noise calibration", QVP_NOISE_AUTO, kJ4, {0, 1, 0, 0}},
        {"network performance", QVP_NET_PERFORM, kZ9, {100, 65535, 0, 2500}},
        {"plus", QVP_PLUS, kZ9, {0, 1, 0, 0}},
        {"gamma", QVP_GAMMA, kZ9, {1, 40, 0, 10}},
        {"second gamma", QVP_GAMMA1, kZ9, {1, 40, 0, 12}},
        {"gamma level", QVP_GAMMA_LEVEL, kZ9, {0, 1023, 0, 768}},
        {"second gamma level", QVP_GAMMA_LEVEL1, kZ9, {0, 1023, 0, 64}},
        {"frames", QVP_FRAMES, kP3, {1, kAll, 0, 1}},
        {"pre-trigger", QVP_PRE_TRIG, kP3, {0, kAll, 0, 0}},
        {"frame capacity", QVP_FRAME_CAP, kP3, {1, kAll, 1, 1}},
        {"first frame", QVP_1ST_FRM_IDX, kP3, {1, kAll, 1, 1}},
        {"start address", QVP_STARTADDRHI, kP3, {0, kAll, 0, 0}},
        {"external period", QVP_EXT_PERIOD, kP3, {0, kAll, 1, 0}},
        {"frame size", QVP_FRAME_SIZE, kP3, {1, kAll, 1, 1}},
        {"longest exposure", QVP_EXPOSURE_MAX, kP3, {2000, 1000000, 1, 5000}},
        {"XDR ratio", QVP_XDR_RATIO, kP3, {2, 4, 0, 2}},
        {"XDR contrast, default outside its range", QVP_XDR_CONTRAST, kP3, {1, 100, 0, 0}},
        {"dynamic noise reduction", QVP_DYNAMIC_NR, kP3, {0, 40, 0, 3}},
        {"sharpening", QVP_SHARPEN, kP3, {0, 7, 0, 4}},
        {"brightness", QVP_BRIGHTNESS, kP3, {0, 50, 0, 25}},
        {"contrast", QVP_CONTRAST, kP3, {0, 20, 0, 10}},
        {"hue", QVP_HUE, kP3, {0, 360, 0, 180}},
        {"saturation", QVP_SATURATION, kP3, {0, 20, 0, 10}},
        {"white balance diagonal", QVP_WB_22, kP3, {0, kAll, 0, 0x10000}},
        {"white balance off the diagonal", QVP_WB_32, kP3, {0, kAll, 0, 0}},
        {"board temperature", QVP_BOARD_TEMP, kP3, {0, 0xFFFF, 1, 0}},
        {"motion trigger", QVP_MT_CFG, kP3, {0, 4, 0, 0}},
        {"motion threshold, default outside its range", QVP_MT_THRESHOLD, kP3, {1, 400, 0, 0}},
        {"motion window width", QVP_MT_ROIWIDTH, kP3, {1, 1280, 0, 1}},
        {"auto-exposure window top", QVP_AE_ROIY, kP3, {0, 1023, 0, 0}},
        {"auto-exposure window height", QVP_AE_ROIHEIGHT, kP3, {1, 1024, 0, 1}},
        {"auto-exposure target", QVP_AE_REFERENCE, kP3, {1, 254, 0, 128}},
        {"auto-exposure speed", QVP_AE_SPEED, kP3, {0, 7, 0, 7}},
        {"auto-exposure exposure", QVP_AE_EXPOSURE, kP3, {2000, 1000000, 1, 5000}},
        {"write block", QVP_PROP_WR_BLK, kP3, {0, kAll, 0, 0}},
        {"sync-out alignment", QVP_SYNCOUT_ALIGN, kP3, {0, 1, 0, 0}},
        {"marker", QVP_MARKER_CFG, kP3, {0, 2, 0, 0}},
        {"Gaussian filter", QVP_GAUSS_FLT, kP3, {0, 7, 0, 2}},
        {"flip", QVP_FLIP, kP3, {0, 3, 0, 0}},
        {"lookup table", QVP_LUT, kP3, {0, 6, 0, 0}},
        {"channel mask", QVP_LUT_CHN_MASK, kP3, {0, 7, 0, 0}},
        {"HDMI overlay", QVP_HDMI_OVERLAY, kP3, {0, 2, 0, 0}},
        {"table temperature", QVP_WBTBL_TEMP, kP3, {0, 6000, 0, 0}},
        {"sharpening threshold", QVP_SHARPEN_THR, kP3, {0, 255, 0, 16}},
        {"sync-in polarity", QVP_SYNCIN_INV, kP3, {0, 1, 0, 0}},
        {"second noise level", QVP_DYNAMIC_NR2, kP3, {0, 30, 0, 5}},
        {"JPEG", QVP_JPEG, kP3, {0, 2, 0, 0}},
        {"total burst", QVP_BROC_TOT_LEN, kP3, {1, kAll, 0, 1}},
        {"current section", QVP_BROC_CURR_SECT, kP3, {0, 255, 1, 0}},
        {"zoom 2R", QVP_HD_ZOOM_2R, kP3, {0, 1, 0, 0}},
        {"sync count", QVP_SYNC_COUNT, kP3, {1, kAll, 1, 1}},
        {"battery", QVP_BATTERY_STATUS, kP3, {0, kAll, 1, 0}},
        {"JPEG quality", QVP_JPEG_QUAL, kP3, {1, 100, 0, 90}},
        {"missed steps", QVP_MISS_STEP_CNT, kP3, {0, 60, 1, 0}},
        {"external frequency", QVP_EXT_FREQ, kP3, {0, kAll, 1, 0}},
        {"disk write", QVP_SSD_WRITE_PERC, kP3, {0, 100, 1, 0}},
        {"sync-in divider, default outside its range", QVP_SYNCIN_DIV, kP3, {1, kAll, 0, 0}},
        {"IRIG jitter", QVP_IRIG_GPS_JITT, kP3, {0, kAll, 0, 0}},
        {"lowest raw index", QVP_RAW_MIN_IDX, kP3, {0, kAll, 1, 0}},
        {"shock threshold", QVP_SHOCK_THR, kP3, {0, 127, 0, 0}},
        {"shock time", QVP_SHOCK_TIME, kP3, {0, 255, 0, 0}},
        {"latest frame", QVP_LATEST_FRM_IDX, kP3, {0, kAll, 1, 0}},
        {"paint gain", 143, kP3, {10, 300, 0, 0}},
        {"paint gain", 145, kP3, {10, 300, 0, 0}},
        {"paint offset", 146, kP3, {0, 500, 0, 0}},
        {"paint offset", 148, kP3, {0, 500, 0, 0}},
    };
    // The array becomes a bare pointer in the call, so its length has to travel separately. Taking
    // it from std::size means that a new row is checked without further edits.
    Check(cases, std::size(cases));
}

// Rows mostly come in pairs on both sides of a boundary, for example firmware 190 and 191, so that
// an off-by-one in a comparison fails. Features with a neutral setting do not answer kAbsent when
// missing: image zoom and compression then want 100 as minimum, maximum and default.
TEST(ParameterAttributes, ByModelFamily) {
    // The sync-in rows fix the order of the bit tests. On J, 0x180 has bits 7 and 8 and wants 7,
    // so bit 8 wins; 0x880 has bits 7 and 11 and wants 6, so bit 11 does not count. On Z, 0x900
    // has bits 8 and 11 and wants 8, so there bit 11 comes first. Above firmware 190, Z and P want
    // 23 with none of these bits set.
    const Case cases[] = {
        {"gain: four levels on the oldest families", QVP_GAIN, kQv3, {0, 3, 0, 0}},
        {"gain: four levels on model 9", QVP_GAIN, kJ3, {0, 3, 0, 0}},
        {"gain: four levels on model 18", QVP_GAIN, kP3, {0, 3, 0, 0}},
        {"gain: four levels on sensor type 5", QVP_GAIN, {.model = 27, .sensorType = 5}, {0, 3, 0, 0}},
        {"gain: three levels", QVP_GAIN, kJ4, {0, 2, 0, 0}},
        {"gain: three levels on text cameras", QVP_GAIN, kKf, {0, 2, 0, 0}},
        {"pixel gain", QVP_PIX_GAIN, kJ3, {0, 2, 0, 0}},
        {"pixel gain: none on KF", QVP_PIX_GAIN, kKf, kAbsent},
        {"pixel gain: none on BN", QVP_PIX_GAIN, kBn, kAbsent},
        {"pixel gain: none on model 3 with flash", QVP_PIX_GAIN, {.model = 3, .hasFlash = 1}, kAbsent},
        {"pixel gain on model 3 without flash", QVP_PIX_GAIN, {.model = 3}, {0, 2, 0, 0}},
        {"pixel gain on model 6 with flash", QVP_PIX_GAIN, {.model = 6, .hasFlash = 1}, {0, 2, 0, 0}},
        {"sync-in: J with bit 8", QVP_SYNCIN_CFG, {.model = 9, .fw15 = 0x180}, {0, 7, 0, 0}},
        {"sync-in: J with bit 7", QVP_SYNCIN_CFG, {.model = 9, .fw15 = 0x880}, {0, 6, 0, 0}},
        {"sync-in: J", QVP_SYNCIN_CFG, {.model = 9, .fw15 = 0x800}, {0, 5, 0, 0}},
        {"sync-in: Z above firmware 190", QVP_SYNCIN_CFG, {.model = 27, .firmware = 191}, {0, 23, 0, 0}},
        {"sync-in: P above firmware 190", QVP_SYNCIN_CFG, {.model = 18, .firmware = 191}, {0, 23, 0, 0}},
        {"sync-in: Z with bit 11", QVP_SYNCIN_CFG, {.model = 27, .firmware = 190, .fw15 = 0x900}, {0, 8, 0, 0}},
        {"sync-in: Z with bit 8", QVP_SYNCIN_CFG, {.model = 27, .firmware = 190, .fw15 = 0x180}, {0, 7, 0, 0}},
        {"sync-in: Z", QVP_SYNCIN_CFG, {.model = 27, .firmware = 190, .fw15 = 0x80}, {0, 6, 0, 0}},
        {"sync-in: TR-M firmware 206", QVP_SYNCIN_CFG, {.model = 41, .firmware = 206}, {0, 21, 0, 0}},
        {"sync-in: TR-M firmware 205", QVP_SYNCIN_CFG, {.model = 41, .firmware = 205}, {0, 6, 0, 0}},
        {"sync-in: TR-M firmware 205, bit 11",
         QVP_SYNCIN_CFG,
         {.model = 44, .firmware = 205, .fw15 = 0x800},
         {0, 8, 0, 0}},
        {"sync-in: TR-M firmware 200", QVP_SYNCIN_CFG, {.model = 37, .firmware = 200, .fw15 = 0x100}, {0, 7, 0, 0}},
        {"sync-in: others", QVP_SYNCIN_CFG, {.model = 12, .fw15 = 0x900}, {0, 4, 0, 0}},
        {"sync-in: oldest", QVP_SYNCIN_CFG, kQv3, {0, 4, 0, 0}},
        {"recording mode: text", QVP_REC_MODE, kBn, {0, 4, 0, 0}},
        {"recording mode: new families", QVP_REC_MODE, kZ9, {0, 2, 0, 0}},
        {"recording mode: others", QVP_REC_MODE, kW7, {0, 1, 0, 0}},
        {"exposure mode", QVP_EXP_MODE, kJ3, {0, 3, 0, 0}},
        {"exposure mode: none on KF", QVP_EXP_MODE, kKf, kAbsent},
        {"exposure mode: none on model 21", QVP_EXP_MODE, {.model = 21}, kAbsent},
        {"binning", QVP_BINNING, kJ3, {0, 3, 0, 0}},
        {"binning: none on model 9 sub-model 3", QVP_BINNING, {.model = 9, .subModel = 3}, kAbsent},
        {"binning: none on model 24", QVP_BINNING, {.model = 24}, kAbsent},
        {"binning: none on model 25", QVP_BINNING, {.model = 25}, kAbsent},
        {"sync-out: new families with bit 8", QVP_SYNCOUT_CFG, {.model = 27, .fw15 = 0x100}, {0, 6, 0, 0}},
        {"sync-out: new families", QVP_SYNCOUT_CFG, kZ9, {0, 5, 0, 0}},
        {"sync-out: bit 8 elsewhere", QVP_SYNCOUT_CFG, {.model = 1, .fw15 = 0x100}, {0, 5, 0, 0}},
        {"trigger debounce: 100 MHz", QVP_TRIGIN_DEB, kZ9, {0, kKClock100MHz, 0, 0}},
        {"trigger debounce: text", QVP_TRIGIN_DEB, kKf, {0, 500'000'000, 0, 0}},
        {"trigger debounce: TR-M", QVP_TRIGIN_DEB, kTr7m, {0, 65'535'000, 0, 0}},
        {"trigger delay", QVP_TRIGIN_DEL, kZ9, {0, kKClock100MHz, 0, 0}},
        {"trigger delay: text", QVP_TRIGIN_DEL, kBn, {0, kAll, 0, 0}},
        {"trigger delay: TR-M", QVP_TRIGIN_DEL, kTr7m, {0, kAll, 0, 0}},
        {"sync-out width", QVP_SYNCOUT_WID, kKf, {0, kKClock100MHz, 0, 0}},
        {"sync-out width: TR-M", QVP_SYNCOUT_WID, kTr7m, {0, kAll, 0, 0}},
        {"sync-in delay: TR-M", QVP_SYNCIN_DEL, {.model = 45}, {0, kAll, 0, 0}},
        {"sync-in debounce", QVP_SYNCIN_DEB, kQv3, {0, kKClock100MHz, 0, 0}},
        {"sync-in jitter", QVP_SYNCIN_JITTER, kZ9, {0, kKClock100MHz, 0, 0}},
        {"sync-in jitter: TR-M", QVP_SYNCIN_JITTER, kTr7m, {0, kAll, 0, 0}},
        {"HDMI: new J", QVP_HDMI_MODE, {.model = 9, .newGen = 1}, {0, 3, 0, 0}},
        {"HDMI: J", QVP_HDMI_MODE, kJ3, {0, 2, 0, 0}},
        {"HDMI: Z variant 7", QVP_HDMI_MODE, {.model = 27, .variantByte = 7}, {0, 3, 0, 0}},
        {"HDMI: Z variant 5", QVP_HDMI_MODE, {.model = 31, .variantByte = 5}, {0, 3, 0, 0}},
        {"HDMI: TR-M", QVP_HDMI_MODE, kTr7m, {0, 3, 0, 0}},
        {"HDMI: BN", QVP_HDMI_MODE, {.model = 17}, {0, 1, 0, 0}},
        {"HDMI: none on Z", QVP_HDMI_MODE, kZ9, kAbsent},
        {"HDMI: none on P", QVP_HDMI_MODE, kP3, kAbsent},
        {"HDMI: none on KF", QVP_HDMI_MODE, kKf, kAbsent},
        {"video: J", QVP_VIDEO_MODE, kJ4, {0, 4, 0, 0}},
        {"video: Z variant 7", QVP_VIDEO_MODE, {.model = 27, .variantByte = 7}, {0, 9, 0, 0}},
        {"video: TR-M", QVP_VIDEO_MODE, {.model = 42}, {0, 9, 0, 0}},
        {"video: model 5", QVP_VIDEO_MODE, {.model = 5}, {0, 1, 0, 0}},
        {"video: BN", QVP_VIDEO_MODE, {.model = 16}, {0, 1, 0, 0}},
        {"video: none on model 6", QVP_VIDEO_MODE, {.model = 6}, kAbsent},
        {"video: none on P", QVP_VIDEO_MODE, kP3, kAbsent},
        {"preview: new colour camera, firmware 108", QVP_PREV_MODE, {.model = 27, .firmware = 108}, {0, 1, 0, 0}},
        {"preview: firmware 107", QVP_PREV_MODE, {.model = 27, .firmware = 107}, kAbsent},
        {"preview: monochrome", QVP_PREV_MODE, {.model = 27, .firmware = 108, .color = 0}, kAbsent},
        {"preview: oldest", QVP_PREV_MODE, {.model = 1, .firmware = 200}, kAbsent},
        {"preview: sensor type 8", QVP_PREV_MODE, {.model = 27, .firmware = 150, .sensorType = 8}, kAbsent},
        {"preview: sensor type 9 in 1024-row mode",
         QVP_PREV_MODE,
         {.model = 27, .firmware = 150, .sensorType = 9, .super1024 = 1},
         {0, 1, 0, 0}},
        {"preview: TR-M firmware 196", QVP_PREV_MODE, {.model = 41, .firmware = 196}, kAbsent},
        {"preview: TR-M firmware 197", QVP_PREV_MODE, {.model = 41, .firmware = 197}, {0, 1, 0, 0}},
        {"burst length: text", QVP_BROC_LEN, kKf, {1, 255, 0, 0}},
        {"burst length", QVP_BROC_LEN, kZ9, {1, kAll, 0, 0}},
        {"compression: model 19", QVP_CMP_RATIO, {.model = 19}, {100, 100, 0, 100}},
        {"compression", QVP_CMP_RATIO, kP3, {40, 100, 0, 40}},
        {"compression: camera without", QVP_CMP_RATIO, {.model = 18, .noCompression = 1}, {100, 100, 0, 100}},
        {"datagram size: hardware 122", QVP_DGR_SIZE, {.model = 18, .hwVersion = 122}, {0, 5, 0, 0}},
        {"datagram size: hardware 121", QVP_DGR_SIZE, {.model = 18, .hwVersion = 121}, kAbsent},
        {"auto-exposure: Z above firmware 199", QVP_AE_ENABLE, {.model = 27, .firmware = 200}, {0, 3, 0, 0}},
        {"auto-exposure: Z above hardware 221",
         QVP_AE_ENABLE,
         {.model = 27, .firmware = 199, .hwVersion = 222},
         {0, 3, 0, 0}},
        {"auto-exposure: Z", QVP_AE_ENABLE, {.model = 27, .firmware = 199, .hwVersion = 221}, {0, 1, 0, 0}},
        {"auto-exposure: TR-M", QVP_AE_ENABLE, {.model = 41, .firmware = 250, .hwVersion = 250}, {0, 1, 0, 0}},
        {"auto-exposure: J", QVP_AE_ENABLE, {.model = 9, .firmware = 250}, {0, 1, 0, 0}},
        {"disk mode: Z", QVP_PROP, kZ9, {0, 5, 0, 0}},
        {"disk abort: Z", QVP_PROP_ABORT, kTr7m, {0, 5, 0, 0}},
        {"disk mode", QVP_PROP, kJ3, {0, 1, 0, 0}},
        {"interpolation threshold", QVP_CI_THR, {.model = 27, .hwVersion = 184}, {0, 255, 0, 40}},
        {"interpolation threshold: J", QVP_CI_THR, {.model = 9, .hwVersion = 250}, {0, 255, 0, 40}},
        {"interpolation threshold: none on Z above 184", QVP_CI_THR, {.model = 27, .hwVersion = 185}, kAbsent},
        {"interpolation threshold: none on PCI-X", QVP_CI_THR, kW7, kAbsent},
        {"clock speed: model 11 with a variant", QVP_CLOCK_SPEED, {.model = 11, .sensorVariant = 1}, {0, 2, 0, 0}},
        {"clock speed: model 11", QVP_CLOCK_SPEED, {.model = 11}, kAbsent},
        {"clock speed: model 20 with a variant", QVP_CLOCK_SPEED, {.model = 20, .sensorVariant = 1}, kAbsent},
        {"clock-speed choice: model 11 with a variant", 1056, {.model = 11, .sensorVariant = 2}, {0, 2, 0, 0}},
        {"clock-speed choice: model 11", 1056, {.model = 11}, kAbsent},
        {"HD ROI: model 9 sub-model 3", QVP_HD_ROI, {.model = 9, .subModel = 3}, {0, 1, 0, 0}},
        {"HD ROI: model 9 firmware 108", QVP_HD_ROI, {.model = 9, .firmware = 108}, {0, 2, 0, 0}},
        {"HD ROI: model 9 firmware 107", QVP_HD_ROI, {.model = 9, .firmware = 107}, kAbsent},
        {"HD ROI: model 9 sub-model 1", QVP_HD_ROI, {.model = 9, .subModel = 1, .firmware = 200}, kAbsent},
        {"HD ROI: model 11 firmware 108", QVP_HD_ROI, {.model = 11, .firmware = 108}, {0, 4, 0, 0}},
        {"HD ROI: model 20 firmware 108", QVP_HD_ROI, {.model = 20, .firmware = 108}, {0, 4, 0, 0}},
        {"HD ROI: model 20 firmware 107", QVP_HD_ROI, {.model = 20, .firmware = 107}, kAbsent},
        {"HD ROI: model 18 sub-model 2", QVP_HD_ROI, {.model = 18, .subModel = 2}, {0, 2, 0, 0}},
        {"HD ROI: model 18 sub-model 3", QVP_HD_ROI, {.model = 18, .subModel = 3}, kAbsent},
        {"HD ROI: new model 21", QVP_HD_ROI, {.model = 21, .newGen = 1}, {0, 3, 0, 0}},
        {"HD ROI: model 21", QVP_HD_ROI, {.model = 21}, kAbsent},
        {"HD ROI: model 22", QVP_HD_ROI, {.model = 22}, {0, 2, 0, 0}},
        {"HD ROI: model 25", QVP_HD_ROI, {.model = 25}, {0, 2, 0, 0}},
        {"HD ROI: model 32", QVP_HD_ROI, {.model = 32}, {0, 2, 0, 0}},
        {"HD ROI: model 29", QVP_HD_ROI, {.model = 29, .subModel = 3}, {0, 4, 0, 0}},
        {"HD ROI: model 30 sub-model 4", QVP_HD_ROI, {.model = 30, .subModel = 4}, {0, 5, 0, 0}},
        {"HD ROI: model 30 sub-model 5", QVP_HD_ROI, {.model = 30, .subModel = 5}, kAbsent},
        {"HD ROI: none on Z", QVP_HD_ROI, kZ9, kAbsent},
        {"HD zoom: HD resizer", QVP_HD_ZOOM, {.model = 22}, {0, 14, 0, 0}},
        {"HD zoom centre x", QVP_HD_ZOOM_X, {.model = 23}, {0, 1920, 0, 0}},
        {"HD zoom centre y", QVP_HD_ZOOM_Y, {.model = 32}, {0, 1080, 0, 0}},
        {"HD zoom: none elsewhere", QVP_HD_ZOOM, kZ9, kAbsent},
        {"HD zoom centre y: model 24", QVP_HD_ZOOM_Y, {.model = 24}, {0, 1080, 0, 0}},
        {"image zoom", QVP_IMG_ZOOM, {.model = 27, .firmware = 108, .newGen = 1}, {10, 200, 0, 0}},
        {"image zoom: firmware 107", QVP_IMG_ZOOM, {.model = 27, .firmware = 107, .newGen = 1}, {100, 100, 0, 100}},
        {"image zoom: old generation", QVP_IMG_ZOOM, {.model = 27, .firmware = 150}, {100, 100, 0, 100}},
        {"image zoom: raw player",
         QVP_IMG_ZOOM,
         {.model = 27, .firmware = 150, .newGen = 1, .interface = 4},
         {100, 100, 0, 100}},
        {"raw time stamps: raw player", QVP_RAW_RD_TSTAMP, {.model = 27, .interface = 4}, {0, 1, 0, 0}},
        {"raw time stamps: camera", QVP_RAW_RD_TSTAMP, kZ9, kAbsent},
        {"network speed: KF", QVP_NET_SPEED, {.model = 14}, {0, 2, 0, 0}},
        {"network speed: BN", QVP_NET_SPEED, kBn, kAbsent},
    };
    Check(cases, std::size(cases));
}

// Ids without a symbolic name are given by number. All rows use the same camera, so this table
// says nothing about differences between families.
TEST(ParameterAttributes, PrivateIds) {
    // Two rows with one label are not always the ends of a range: 2005 and 2025 both want a full
    // 32-bit word, yet 2008, 2011 and others between them must be refused, as the next test
    // demands.
    const Case cases[] = {
        {"sensor constant", 1001, kP3, {0, 255, 0, 0}},
        {"sensor constant", 1003, kP3, {0, 255, 0, 0}},
        {"GZ58 register", 1004, kP3, {0, 0xFFFF, 0, 0}},
        {"dot correction", QVP_DOT_CORRECTION, kP3, {0, 10, 0, 0}},
        {"frame size in memory", 1008, kP3, {1, kAll, 1, 1}},
        {"image offset", QVP_IMAGE_OFFSET, kP3, {0, kAll, 0, 0}},
        {"DAC value", 1010, kP3, {0, kAll, 0, 0}},
        {"extended DAC value", 1037, kP3, {0, kAll, 0, 0}},
        {"background gain", QVP_BKG_GAIN, kP3, {1024, 2048, 0, 1024}},
        {"J6 frames", QVP_J6_FRAMES, kP3, {0, 1, 0, 0}},
        {"clock-speed override", 1050, kP3, {0, 1, 0, 0}},
        {"magnification", 1051, kP3, {0, 100000, 0, 0}},
        {"temperature", QVP_TEMPERATURE2, kP3, {0, 0xFFFF, 1, 0}},
        {"calibration bank", QVP_CAL_BANK2, kP3, {0, 1, 0, 0}},
        {"section time", QVP_BROC_SECT_TIME, kP3, {1, kAll, 1, 1}},
        {"Bayer pattern", 1058, kP3, {0, 3, 0, 0}},
        {"pipeline flags", QVP_PIPE_FLAGS, kP3, {0, kAll, 0, 0}},
        {"disk state", QVP_DISK_STATE, kP3, {0, kAll, 1, 0}},
        {"private word", 1065, kP3, {0, 2048, 0, 0}},
        {"private word", 1104, kP3, {0, 2048, 0, 0}},
        {"overlap mode", 1105, kP3, {0, 1, 1, 0}},
        {"flag", 2000, kP3, {0, 1, 0, 0}},
        {"flag", 2039, kP3, {0, 1, 0, 0}},
        {"byte", QVP_DCS_OFFSET, kP3, {0, 255, 0, 0}},
        {"byte", QVP_DC_MODE, kP3, {0, 255, 0, 0}},
        {"word", 2005, kP3, {0, kAll, 0, 0}},
        {"word", 2025, kP3, {0, kAll, 0, 0}},
        {"read-only small", 2006, kP3, {0, 9, 1, 0}},
        {"read-only word", 2026, kP3, {0, kAll, 1, 0}},
        {"read-only word", 2042, kP3, {0, kAll, 1, 0}},
    };
    Check(cases, std::size(cases));
}

TEST(ParameterAttributes, IdsNotListedAreNotSupportedAndWriteNothing) {
    auto cam = Open(kZ9);
    // Many of these ids sit right beside a supported one, such as 1000 before 1001, 149 after 148
    // and 2043 after 2042, to catch a range that reaches one too far. The u suffixes give the list
    // a single element type, which its deduction requires.
    for (QV_PARAM id : {29u,   109u,  110u,  111u,  121u,  122u,  149u,  1000u, 1006u, 1007u, 1038u,
                        1044u, 1046u, 1047u, 1048u, 1061u, 1062u, 1106u, 1999u, 2001u, 2008u, 2011u,
                        2015u, 2021u, 2023u, 2028u, 2031u, 2037u, 2038u, 2043u, kAll}) {
        // A value that is neither 0 nor a limit in the tables, so even a driver that cleared the
        // output before refusing would be noticed.
        uint32_t value = 0xABCD;
        EXPECT_EQ(cam->GetParameterAttribute(nullptr, id, QVA_MAX, &value), QV_ERR_NOT_SUPPORTED) << id;
        EXPECT_EQ(value, 0xABCDu) << id;
    }
}

// A wrong selector on an id that is otherwise answered must give QV_ERR_BAD_PARAMETER, not the
// error for unknown ids. The value 4 is the first one after QVA_DEFAULT.
TEST(ParameterAttributes, OtherAttributeSelectorsAreRefused) {
    auto cam = Open(kZ9);
    for (QV_ATTRIBUTE attribute : {4u, 100u, kAll}) {
        uint32_t value = 0xABCD;
        EXPECT_EQ(cam->GetParameterAttribute(nullptr, QVP_GAIN, attribute, &value), QV_ERR_BAD_PARAMETER);
        EXPECT_EQ(value, 0xABCDu);
    }
}

TEST(ParameterAttributes, ClockOfAnotherSpeed) {
    auto cam = Open(kZ9);
    // Changed after Open and without another ResolveTraits, so the limit has to be computed from
    // the camera file at the time of the query, not kept from the opening.
    cam->m_Settings.m_CamFile.nClockHz = 160'000'000;  // (2^26 - 1) x 6.25 ns
    // 67'108'863 cycles of 6.25 ns are 419'430'393.75 ns; the fraction is dropped, not rounded up.
    EXPECT_EQ(Query(*cam, QVP_TRIGIN_DEB).max, 419'430'393u);
    // A zero clock must not end in a division by zero. Query also expects QV_ERR_NONE here, so the
    // answer is a maximum of 0 and not an error.
    cam->m_Settings.m_CamFile.nClockHz = 0;  // a camera that reports no clock: no delay at all
    EXPECT_EQ(Query(*cam, QVP_TRIGIN_DEB).max, 0u);
}

// Where the camera interpolates colours itself, the default record loses its threshold.
TEST(ParameterAttributes, AbsentThresholdClearsTheDefaultRecords) {
    // Hardware 185 is the first version without the threshold on this model and 184 the last with
    // it, so the two cameras differ only in that number.
    auto cam = Open({.model = 27, .hwVersion = 185});
    EXPECT_EQ(Query(*cam, QVP_CI_THR), kAbsent);
    // Open stored 40 in this field. Once the query has returned it must be 0, so the record agrees
    // with the absent attribute; the older camera below keeps its 40.
    EXPECT_EQ(cam->m_Settings.m_DefSettings.nCiThr, 0u);
    auto older = Open({.model = 27, .hwVersion = 184});
    EXPECT_EQ(Query(*older, QVP_CI_THR).def, 40u);
    EXPECT_EQ(older->m_Settings.m_DefSettings.nCiThr, 40u);
}

// The limits are read from the lens fields on each query: the test writes them directly and asks
// again with no call in between. The read-only flag follows from them too, being set when minimum
// and maximum are equal.
TEST(ParameterAttributes, LensLimitsFollowTheLens) {
    auto cam = Open(kZ9);
    EXPECT_EQ(Query(*cam, QVP_ZOOM_POSITION), (Attributes{0, 0, 1, 0}));  // no lens: read-only
    cam->m_Lens.m_nFocusMin = 0, cam->m_Lens.m_nFocusMax = 255;
    cam->m_Lens.m_nApertureMin = 8, cam->m_Lens.m_nApertureMax = 80;
    cam->m_Lens.m_nFocalMin = 14, cam->m_Lens.m_nFocalMax = 140;
    EXPECT_EQ(Query(*cam, QVP_LENS_POSITION), (Attributes{0, 255, 0, 0}));
    EXPECT_EQ(Query(*cam, QVP_IRIS_POSITION), (Attributes{8, 80, 0, 0}));
    EXPECT_EQ(Query(*cam, QVP_ZOOM_POSITION), (Attributes{14, 140, 0, 0}));
    // A lens with a single focal length: 14 to 14 leaves nothing to set, so the id turns read-only
    // while still reporting the 14 as both limits.
    cam->m_Lens.m_nFocalMax = 14;
    EXPECT_EQ(Query(*cam, QVP_ZOOM_POSITION), (Attributes{14, 14, 1, 0}));
}

// The auto-exposure limits follow the record asked about, not the current one.
TEST(ParameterAttributes, AutoExposureLimitsFollowTheRecordAskedAbout) {
    auto cam = Open(kZ9);
    // Zeroed apart from the period, so the period is the only thing in which the two records
    // differ and the only possible cause of different limits.
    _CAMERA_SETTINGS shortPeriod{}, longPeriod{};
    shortPeriod.nPeriodNs = 100'000;
    longPeriod.nPeriodNs = 400'000;
    uint32_t shortMax = 0, longMax = 0;
    for (QV_PARAM id : {QVP_AE_MIN_EXP, QVP_AE_MAX_EXP, QVP_AE_EXP_STEP}) {
        // ASSERT and not EXPECT, because the two variables live across the loop: after a failed
        // call the comparisons below could pass on the values left by the previous id.
        ASSERT_EQ(cam->GetParameterAttribute(&shortPeriod, id, QVA_MAX, &shortMax), QV_ERR_NONE);
        ASSERT_EQ(cam->GetParameterAttribute(&longPeriod, id, QVA_MAX, &longMax), QV_ERR_NONE);
        EXPECT_EQ(shortMax, cam->ComputeMaxExposure(&shortPeriod)) << id;
        EXPECT_EQ(longMax, cam->ComputeMaxExposure(&longPeriod)) << id;
        // The periods differ by 400'000 - 100'000 = 300'000 ns and the limits must differ by just
        // as much. Any fixed time that is taken off the period cancels out in the subtraction, so
        // the test need not know it.
        EXPECT_EQ(longMax - shortMax, 300'000u) << id;
    }
}

TEST(DefaultSettings, CopiedByteForByte) {
    auto cam = Open(kZ9);
    // Fills the record as raw bytes, so fields added to the structure later are covered without
    // touching the test.
    auto* bytes = reinterpret_cast<uint8_t*>(&cam->m_Settings.m_DefSettings);
    // The cast keeps the low eight bits: bytes 0, 1 and 2 become 1, 8 and 15, and byte 37 becomes
    // 4 (260 - 256). As 7 is odd, a value returns only after 256 bytes, so a copy shifted by a few
    // bytes would not match.
    for (size_t i = 0; i < sizeof(_CAMERA_SETTINGS); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    _CAMERA_SETTINGS copy;
    // Gives the target a known content; without it, bytes the driver failed to write would be
    // indeterminate and the comparison could not be relied on.
    memset(&copy, 0, sizeof copy);
    EXPECT_EQ(cam->GetDefaultSettings(&copy), QV_ERR_NONE);
    // Compares the full size, including any padding between members, so the driver has to copy the
    // record as a block.
    EXPECT_EQ(memcmp(&copy, bytes, sizeof copy), 0);
}

// The two words are repaired independently: a bad gamma leaves good levels alone and the reverse.
// Within a word, one bad half replaces both halves, with 10 and 10 for the gammas or 768 and 64
// for the levels. The gamma pair is not taken from the default record, whose second gamma is 12.
TEST(FixGammaValues, RepairsGammasAndLevels) {
    struct Case {
        // Each word packs two 16-bit values, the first in the low half: 0x0029000A is first gamma
        // 10 and second gamma 41. Gammas are valid from 1 to 40. Levels are valid when the low
        // half is from 1 to 1023 and the high half is not above it.
        uint32_t gamma, level, wantGamma, wantLevel;
    } const cases[] = {
        {0x0029000A, 0x00400300, 0x000A000A, 0x00400300},  // second gamma 41: both words
        {0x000A0000, 0x00400300, 0x000A000A, 0x00400300},  // first gamma 0
        {0x0014000F, 0x00100200, 0x0014000F, 0x00100200},  // both valid
        {0x00280001, 0x00400300, 0x00280001, 0x00400300},  // 4.0 and 0.1: the limits
        {0x0014000F, 0x03000040, 0x0014000F, 0x00400300},  // high level 768 above low 64
        {0x0014000F, 0x00000000, 0x0014000F, 0x00400300},  // no levels
        {0x0014000F, 0x00000400, 0x0014000F, 0x00400300},  // low level 1024
        {0x0014000F, 0x000003FF, 0x0014000F, 0x000003FF},  // low level 1023, high 0
        {0x0014000F, 0x01000100, 0x0014000F, 0x01000100},  // equal levels
    };
    auto cam = Open(kZ9);
    for (const auto& c : cases) {
        // FixGammaValues writes its repairs back through its arguments, so it gets copies and the
        // original words stay available for the failure message.
        uint32_t gamma = c.gamma, level = c.level;
        cam->FixGammaValues(gamma, level);
        EXPECT_EQ(gamma, c.wantGamma) << std::hex << c.gamma << " " << c.level;
        EXPECT_EQ(level, c.wantLevel) << std::hex << c.gamma << " " << c.level;
    }
}

// The camera variant: not real-size, colour, hardware 185, firmware up to 181,
// a clock above 100 MHz, and model 19, 23 or 25, or model 18 above sub-model 2.
Camera TnkCamera() { return {.model = 19, .firmware = 181, .hwVersion = 185}; }

// Sets the clock and the real-size flag once Open has finished, replacing its 100 MHz, which would
// fail the condition. FixTNK must therefore read both at the time of the call.
std::unique_ptr<COrvCamera> OpenTnk(const Camera& c, uint32_t clockHz = 150'000'000, uint32_t realSize = 0) {
    auto cam = Open(c);
    cam->m_Settings.m_CamFile.nClockHz = clockHz;
    cam->m_Settings.m_CamFile.bRealSize = realSize;
    return cam;
}

// FixTNK takes the new format first, then the old one, then the level by reference. Formats 0 and
// 1 are grey, 2 and 7 are colour, and 3 is neither. Going from colour to grey stores the level and
// sets it to 0; going from grey to colour brings the stored level back.
TEST(FixTNK, GreyFormatsSaveTheLevelAndColourFormatsRestoreIt) {
    for (uint32_t model : {19u, 23u, 25u}) {
        Camera c = TnkCamera();
        c.model = model;
        auto cam = OpenTnk(c);
        uint32_t level = 12;
        // From colour format 2 to grey format 0: the 12 moves into m_RawModeSave.nDynamicNr and
        // the level becomes 0.
        cam->FixTNK(0, 2, level);
        EXPECT_EQ(level, 0u) << model;
        EXPECT_EQ(cam->m_Settings.m_RawModeSave.nDynamicNr, 12u) << model;
        // A second save here would overwrite the stored 12 with the current 0, and the return to
        // colour below would then restore nothing.
        cam->FixTNK(1, 0, level);  // grey to grey: nothing
        EXPECT_EQ(level, 0u);
        cam->FixTNK(7, 1, level);
        EXPECT_EQ(level, 12u) << model;
        // A level unlike the stored 12, so a wrong restore in either of the next two calls would
        // show up as 12, and a wrong save as 0.
        level = 5;
        cam->FixTNK(2, 7, level);  // colour to colour: nothing
        cam->FixTNK(3, 2, level);  // a 32-bit format is neither
        EXPECT_EQ(level, 5u);
        // The second round must store the 5 in place of the earlier 12; the following call then
        // has to return 5, which proves that the saved level is renewed on each change to grey.
        cam->FixTNK(1, 7, level);
        EXPECT_EQ(level, 0u);
        cam->FixTNK(2, 1, level);
        EXPECT_EQ(level, 5u);
    }
    // Model 18 qualifies only above sub-model 2, so 3 is the lowest that does; sub-model 2 appears
    // among the refused cameras in the next test.
    auto p4 = OpenTnk({.model = 18, .subModel = 3, .firmware = 181, .hwVersion = 185});
    uint32_t level = 9;
    p4->FixTNK(0, 2, level);
    EXPECT_EQ(level, 0u);
}

// Each row breaks one of the conditions and meets the others, so a failure points to the check
// that was lost. The clock row shows that exactly 100 MHz is still too slow.
TEST(FixTNK, OtherCamerasNeverChangeTheLevel) {
    struct Case {
        const char* what;
        Camera camera;
        uint32_t clockHz, realSize;
    } const cases[] = {
        {"model 18 sub-model 2", {.model = 18, .subModel = 2, .firmware = 181, .hwVersion = 185}, 150'000'000, 0},
        {"model 20", {.model = 20, .firmware = 181, .hwVersion = 185}, 150'000'000, 0},
        {"firmware 182", {.model = 19, .firmware = 182, .hwVersion = 185}, 150'000'000, 0},
        {"hardware 186", {.model = 19, .firmware = 181, .hwVersion = 186}, 150'000'000, 0},
        {"monochrome", {.model = 19, .firmware = 181, .hwVersion = 185, .color = 0}, 150'000'000, 0},
        {"clock of 100 MHz", TnkCamera(), 100'000'000, 0},
        {"real size", TnkCamera(), 150'000'000, 1},
    };
    for (const auto& c : cases) {
        auto cam = OpenTnk(c.camera, c.clockHz, c.realSize);
        // A marker different from the level: a forbidden save would turn this 7 into 12, and a
        // forbidden restore would turn the level into 7.
        cam->m_Settings.m_RawModeSave.nDynamicNr = 7;
        uint32_t level = 12;
        cam->FixTNK(0, 2, level);
        EXPECT_EQ(level, 12u) << c.what;
        // The opposite direction, grey to colour, is tried on the same camera because a condition
        // could be missing in the restoring branch alone.
        cam->FixTNK(2, 0, level);
        EXPECT_EQ(level, 12u) << c.what;
        EXPECT_EQ(cam->m_Settings.m_RawModeSave.nDynamicNr, 7u) << c.what;
    }
}

}  // namespace
