// The camera model table: one row per model code (QV_MODEL) with every selector
// the driver's rules read, and the exceptions that depend on a camera's
// sub-model, sensor variant, hardware revision, firmware or generation as
// override rows. This is the one place that names model codes: a camera's traits
// are resolved from here once (model_traits.h), and a new model is one row here
// plus its overrides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "Pixform.h"
#include "camera/models/model_selectors.h"
#include "camera/models/sensor_types.h"

// Model codes 0..47; a code of 48 or more behaves as code 0.
inline constexpr uint32_t kModelCount = 48;

// What identifies a camera's traits.
struct CameraTraitsKey {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t sensorVariant = 0;  // camera file word nSensorVariant
    uint32_t hwRevision = 0;
    uint32_t firmware = 0;
    bool newGen = false;
    friend constexpr bool operator==(const CameraTraitsKey&, const CameraTraitsKey&) = default;
};

// ROI granularity of a model: position and size steps.
struct RoiSteps {
    uint32_t x, y, width, height;
    friend constexpr bool operator==(const RoiSteps&, const RoiSteps&) = default;
};

// Full sensor frame of the live-buffer computation: width, height and dark
// columns per row; 0 x 0 when the model has none.
struct SensorFrame {
    uint32_t width, height, darkColumns;
    bool ownDarkColumns;  // the camera's own dark-column count replaces darkColumns
    friend constexpr bool operator==(const SensorFrame&, const SensorFrame&) = default;
};

// The dark samples of a raster row that give the row's dark levels: where the
// first and the second group start, and their form. Twelve samples a group are
// two interleaved columns (a level for even and one for odd image columns);
// six samples a group give one level for both.
struct DarkLevelSamples {
    uint8_t first, second;
    bool twelve;
    friend constexpr bool operator==(const DarkLevelSamples&, const DarkLevelSamples&) = default;
};

// The rate formula of the text-protocol cameras reads the binned width in column
// groups and the binned height in lines of rows.
struct TextRate {
    uint8_t columnsPerGroup, rowsPerLine;
    friend constexpr bool operator==(const TextRate&, const TextRate&) = default;
};

// The sensor size the KF transport takes when the camera's size reply carries none.
struct KfSensorSize {
    uint16_t width, height;
    friend constexpr bool operator==(const KfSensorSize&, const KfSensorSize&) = default;
};

struct ModelRow {
    ModelGroup group = ModelGroup::Other;
    PortFamily port = PortFamily::Other;
    ReadOutVariant readOut = ReadOutVariant::Others;
    RoiFamily roiFamily = RoiFamily::None;
    FrameFamily frame = FrameFamily::Other;
    DefaultsRow defaults = DefaultsRow::Qv3;
    BinningRow binning = BinningRow::Other;  // binned maximum size (width and height rows may differ by overrides)
    RateRule rates = RateRule::None;
    LiveBuffer liveBuffer = LiveBuffer::Frames2;
    uint32_t sensorType = kSensorNone;  // a SensorType code
    uint32_t bayer = BAYER_GRBG;        // Bayer phase of the enumeration record
    uint32_t sensorBits = 10;           // bits per sample (QVI_SENSOR_BITS)
    BoardTemperature boardTemperature = BoardTemperature::None;
    TimingRule timing = TimingRule::Standard;
    RoiSteps roiSteps = {16, 8, 4, 8};
    SensorFrame sensorFrame = {0, 0, 0, false};
    bool trMini = false;              // TR-M: the mini resizer, its read-out and output window
    bool gainInCameraTables = false;  // the camera's own tone tables apply the digital gain (QVP_GAIN), so the
                                      // driver's tone table leaves it out
    bool hdResizer = false;           // the HD resizer: HD zoom mode and zoom centre
    bool withoutResizer = false;      // a model or sub-model that is never resized
    bool trmhVariant = false;         // the TRMH firmware (product code in firmware word 1) changes its rules
    bool selectableClock = false;     // the sensor clock speed is chosen per period
    bool irigSyncOffset = false;      // IRIG sync shortens the period by the sync correction
    bool rateRowMargins = false;      // new generation: the rate lookup adds the sensor's margin rows
    bool depthFrames = false;         // frames in camera memory follow the pixel depth
    bool j3ByHdRoi = false;           // every HD ROI index selects a J3 window, not only index 2
    bool expMode2Word = false;        // the identity record's exposure-mode-2 word counts
    TextRate textRate = {0, 0};
    uint32_t pciXRateFactor = 0;  // transfer rate factor of the PCI-X rate formula
    uint32_t trFrameRate = 0;     // frames per second of the TR-M period formula
    // How a settings write programs the camera.
    SettingsRoi settingsRoi = SettingsRoi::None;  // the window in sensor coordinates
    DacWords dacWords = DacWords::None;           // words of the port's DAC write
    ResizeRoute resizeRoute = ResizeRoute::Zoom;  // the resizer's input size
    ZoomAdjust zoomAdjust = ZoomAdjust::None;     // margins of the zoom route
    uint8_t bkgGainLevels = 0;                    // gain levels from 1 with a background gain of their own
    RegisterWordModel registerWords = RegisterWordModel::None;
    bool earlyQv3 = false;                  // the first QV3 hardware: first status reader and writer
    AdcTables adcTables = AdcTables::None;  // ADC offsets kept in the camera's memory
    TimeStamps stamps = TimeStamps::None;   // the time stamp of a frame
    uint32_t irigDeltaTNs = 20000;          // IRIG delta time at open
    uint8_t irigMarginPct = 125;            // IRIG sync margin, percent of the period's spare steps
    uint8_t sensorWord29 = 0;               // sensor register word 29 of the early new generation
    bool aeGrid16 = false;                  // AE and MT windows align to 16 columns, not 32
    // The line and the habits that the driver's rule tables key on.
    SensorLine line = SensorLine::None;
    LiveSecond liveSecond = LiveSecond::ByDepth;
    RawDrop rawDrop = RawDrop::Never;
    DownloadBytes downloadBytes = DownloadBytes::ByFormat;
    uint8_t hdRoiMax = 0;                   // highest HD ROI index (QVP_HD_ROI); 0: none
    bool firstQv = false;                   // the first QV cameras: IRIG and early-revision bits in flag word 2
    bool flagWordModes = false;             // record mode and trigger input are read from the flag words
    bool pixelGainInFlash = false;          // with flash the pixel gain is the flash's, not a parameter
    bool fourGainLevels = false;            // gain levels 0 to 3 besides the register-word cameras
    bool noPlus = false;                    // never in plus mode, whatever the identity record says
    bool noBinning = false;                 // QVP_BINNING absent, the full size kept
    bool noExposureModes = false;           // QVP_EXP_MODE absent
    bool uncompressed = false;              // no compression ratio below 100
    bool resetAtOpen = false;               // the open ends with a reset of the port
    bool revisionFrom0 = false;             // counts its hardware from revision 0; the others from 1
    bool periodRunsAhead = false;           // the period counter runs ahead by the read-out set-up
    bool extraExposureSteps = false;        // 40 more exposure steps at three period and exposure pairs
    bool recordMode0Grab = false;           // a synchronous grab switches the camera to record mode 0
    uint16_t syncOutOverrideHwVersion = 0;  // the one hardware build whose sync out is overridden; 0: none
    uint8_t param2002Default = 0;           // private parameter 2002 without a vendor value
    uint16_t pciXSpeedLimit = 1700;         // transfer speed limit of the PCI-X board
    // What the port plug-ins read.
    ToneGain toneGain = ToneGain::AsSet;                 // gain word of the new generation's tone curve
    uint8_t jSampleBits = 0;                             // bits per sample of an old-generation J transfer, 0: the
                                                         // pixel depth; the new generation sends 12 where this is 12,
                                                         // else 10 (formats above 8 bits)
    bool jDarkColumns = false;                           // a J transfer carries the dark columns with every row
    CameraMerges blocklessMerges = CameraMerges::None;   // what the camera merges without a firmware block
    bool jExpMode2Word = false;                          // the J transport: the identity record's exposure-mode-2
                                                         // word counts for this reported type
    bool zLossPipeline = false;                          // a Z-group camera that switches its pipeline after a loss
    bool lossDropsOverlay = false;                       // the loss pipeline also drops the overlay when none is shown
    bool noColumnChecksums = false;                      // the camera sends no column checksums
    DiscoveryList discovery = DiscoveryList::NotListed;  // the discovery that lists this reported type
    CalibrationLayout calibration = CalibrationLayout::Qv0;  // the calibration banks kept
    CurrentCalRow curCal = CurrentCalRow::Qv;  // the current-conditions calibration (camera/models/current_cal_rules.h)
    BackgroundPlan bkgPlan = BackgroundPlan::None;  // how the background bank is measured
    bool j5OwnPeriods = false;                      // the J5 body that calibrates at periods of its own
    bool diskFileSystem = false;               // the recorder disk lists its recordings in a file system of its own
    StepRoi stepRoi = StepRoi::None;           // how a step program's ROI goes to the camera and comes back
    KfSensorSize kfSensorSize = {1504, 1128};  // the KF transport's sensor size without one from the camera
    bool kfFrameSizeFlag = false;              // the KF frame-size texts (live, download) end in 01, not 00
    bool kfMapsLookupAlways = false;           // an 8-bit KF download goes through the border's table unless the camera
                                               // applied it, whatever the border's apply flag says
    char bnNamePrefix[5] = {};                 // the BN transport's name: "Cam_" + this + the serial (6 digits)
    // The dark-column correction.
    DarkLevelSamples darkLevels = {0, 8, false};   // the samples of a row's dark levels
    bool darkLevelsLastRowAbove = false;           // the last row's kept levels are those of two rows above it
    JHostRow jHost = JHostRow::None;               // the host pipeline's rules (camera/models/j_host_rules.h)
    PReadOutRow pReadOut = PReadOutRow::None;      // the old P read-out's rules (camera/models/p_readout_rules.h)
    QvReadOutRow qvReadOut = QvReadOutRow::Other;  // the QV read-outs' rules (camera/models/qv_readout_rules.h)
    // Frames the camera processed itself (camera/models/j_processed_rules.h).
    JProcessedRow jProcessed = JProcessedRow::Copy;  // how the image is cut out of the transfer
    JHeaderRows jHeaderRows = JHeaderRows::Pairs;    // how the rows that carried the header are repaired
    PciXRow pciX = PciXRow::None;                    // the PCI-X read-out's rules (camera/models/pcix_rules.h)
    DReadRow dRead = DReadRow::None;                 // the D-family read-out's rules (camera/models/d_read_rules.h)
    // How the CamCfg file travels to and from the camera's flash (camera/models/calibration_flash_rules.h).
    CalibrationFlash calFlash = CalibrationFlash::Directory;
    // The pixel-sensitivity levels (camera/models/sensitivity_rules.h).
    SensitivityRow sensitivity = SensitivityRow::Qv0;
    friend constexpr bool operator==(const ModelRow&, const ModelRow&) = default;
};

namespace models {

using G = ModelGroup;
using PF = PortFamily;
using RO = ReadOutVariant;
using RF = RoiFamily;
using FF = FrameFamily;
using DR = DefaultsRow;
using BR = BinningRow;
using RR = RateRule;
using LB = LiveBuffer;
using BT = BoardTemperature;
using TR = TimingRule;
using SR = SettingsRoi;
using DW = DacWords;
using RZ = ResizeRoute;
using ZA = ZoomAdjust;
using TS = TimeStamps;
using SL = SensorLine;
using LS = LiveSecond;
using RD = RawDrop;
using DB = DownloadBytes;
using DL = DiscoveryList;
using CL = CalibrationLayout;
using CC = CurrentCalRow;
using BP = BackgroundPlan;
using JH = JHostRow;
using PR = PReadOutRow;
using QR = QvReadOutRow;
using JP = JProcessedRow;
using HR = JHeaderRows;
using CF = CalibrationFlash;
using SV = SensitivityRow;

inline constexpr RoiSteps kStepsWide = {32, 8, 32, 8};
inline constexpr SensorFrame kFrame1024 = {1024, 1024, 32, false};
inline constexpr SensorFrame kFrameZ10 = {2560, 1608, 32, false};
inline constexpr SensorFrame kFrameZ7 = {1280, 864, 32, false};
inline constexpr SensorFrame kFrameZ9 = {1920, 1080, 32, false};
inline constexpr SensorFrame kFrameTR7M = {1280, 864, 0, true};
inline constexpr SensorFrame kFrameTR9M = {1920, 1080, 0, true};
inline constexpr TextRate kTextRateBn = {8, 2};
// Dark samples of a row's levels (DarkLevelSamples).
inline constexpr DarkLevelSamples kDarkTwelve = {0, 12, true};
inline constexpr DarkLevelSamples kDarkSixAt1 = {1, 9, false};
inline constexpr DarkLevelSamples kDarkSixAt2 = {2, 20, false};
inline constexpr DarkLevelSamples kDarkSixAt3 = {3, 23, false};
inline constexpr DarkLevelSamples kDarkSixAt3Wide = {3, 55, false};

// clang-format off
inline constexpr ModelRow kModelTable[] = {
    /* 0: QV3-class defaults */
    {.flagWordModes = true},
    /* 1: QV3 */
    {.group = G::RegisterWord, .readOut = RO::Qv3, .rates = RR::Qv3, .liveBuffer = LB::Frames4,
     .sensorType = kSensorQv3, .bayer = BAYER_BGGR,
     .registerWords = RegisterWordModel::Qv3, .stamps = TimeStamps::IrigBits,
     .line = SL::Qv3, .firstQv = true, .flagWordModes = true, .revisionFrom0 = true, .calibration = CL::Qv3, .curCal = CC::Qv3, .bkgPlan = BP::Qv3GainSteps,
     .qvReadOut = QR::Qv3,
     .sensitivity = SV::Qv3},
    /* 2: QV4 */
    {.group = G::RegisterWord, .defaults = DR::Qv4, .binning = BR::Qv4, .rates = RR::Qv4, .liveBuffer = LB::Frames8,
     .sensorType = kSensorQv4, .sensorBits = 8,
     .registerWords = RegisterWordModel::Qv4, .adcTables = AdcTables::Double, .stamps = TimeStamps::IrigBits,
     .line = SL::Qv4, .firstQv = true, .flagWordModes = true, .pixelGainInFlash = true, .calibration = CL::Qv4, .curCal = CC::Qv4, .bkgPlan = BP::Qv4,
     .qvReadOut = QR::Qv4,
     .sensitivity = SV::Qv4},
    /* 3: QV5 */
    {.group = G::RegisterWord, .defaults = DR::Qv5, .rates = RR::Qv5, .sensorType = kSensorQv5, .bayer = BAYER_BGGR,
     .sensorBits = 8,
     .registerWords = RegisterWordModel::Qv5, .adcTables = AdcTables::Single, .stamps = TimeStamps::IrigBits,
     .line = SL::Qv5, .firstQv = true, .flagWordModes = true, .pixelGainInFlash = true, .calibration = CL::Qv5, .curCal = CC::Qv5, .bkgPlan = BP::Qv5,
     .qvReadOut = QR::Qv5,
     .sensitivity = SV::Qv5},
    /* 4: QV6 */
    {.group = G::RegisterWord, .defaults = DR::Qv6, .binning = BR::P5, .rates = RR::Qv6, .liveBuffer = LB::Frames8,
     .sensorType = kSensorQv6, .sensorBits = 8, .timing = TR::Qv6, .roiSteps = kStepsWide,
     .registerWords = RegisterWordModel::Qv6, .stamps = TimeStamps::IrigBits,
     .line = SL::Qv6, .firstQv = true, .flagWordModes = true, .pixelGainInFlash = true, .calibration = CL::Qv6, .curCal = CC::Qv6, .bkgPlan = BP::Qv6,
     .qvReadOut = QR::Qv6,
     .sensitivity = SV::Qv6},
    /* 5: QV7 */
    {.group = G::RegisterWord, .defaults = DR::Qv7, .rates = RR::Qv7, .sensorType = kSensorQv5, .bayer = BAYER_BGGR,
     .sensorBits = 8,
     .registerWords = RegisterWordModel::Qv7, .stamps = TimeStamps::IrigBits,
     .line = SL::Qv7, .firstQv = true, .flagWordModes = true, .pixelGainInFlash = true, .calibration = CL::Qv7, .bkgPlan = BP::Qv7,
     .qvReadOut = QR::Qv7,
     .sensitivity = SV::Qv5},
    /* 6: D3 */
    {.group = G::RegisterWord, .port = PF::Grabber, .readOut = RO::D, .defaults = DR::D3, .rates = RR::D3,
     .liveBuffer = LB::None, .sensorType = kSensorQv5, .bayer = BAYER_BGGR, .sensorBits = 8, .timing = TR::D,
     .bkgGainLevels = 3, .registerWords = RegisterWordModel::D3, .adcTables = AdcTables::Single,
     .line = SL::D3, .flagWordModes = true, .calibration = CL::D3, .curCal = CC::D3, .bkgPlan = BP::D3,
     .dRead = DReadRow::D3,
     .sensitivity = SV::D3},
    /* 7: D */
    {.group = G::RegisterWord, .port = PF::Grabber, .readOut = RO::D, .liveBuffer = LB::None, .bayer = BAYER_GBRG,
     .sensorBits = 8, .timing = TR::D,
     .registerWords = RegisterWordModel::D,
     .flagWordModes = true, .periodRunsAhead = true, .calibration = CL::D, .curCal = CC::D,
     .dRead = DReadRow::D},
    /* 8: D5 */
    {.group = G::RegisterWord, .port = PF::Grabber, .readOut = RO::D, .defaults = DR::D5, .binning = BR::D5,
     .rates = RR::D5, .liveBuffer = LB::None, .sensorType = kSensorQv6, .sensorBits = 8, .timing = TR::D,
     .roiSteps = kStepsWide,
     .registerWords = RegisterWordModel::D5,
     .line = SL::D5, .flagWordModes = true, .periodRunsAhead = true, .calibration = CL::D5, .curCal = CC::D5, .bkgPlan = BP::D5,
     .dRead = DReadRow::D5,
     .sensitivity = SV::D5},
    /* 9: J3 (sub-models 0 and 3), J4 (1 and 2) */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::J3, .frame = FF::J3, .defaults = DR::J3,
     .binning = BR::J3, .rates = RR::J3, .liveBuffer = LB::Frames12, .sensorType = kSensorQv5, .bayer = BAYER_BGGR,
     .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide,
     .settingsRoi = SR::J3, .dacWords = DW::Words10, .resizeRoute = RZ::Index2, .adcTables = AdcTables::Single,
     .stamps = TS::Binary, .sensorWord29 = 8, .aeGrid16 = true,
     .flagWordModes = true, .fourGainLevels = true,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .jSampleBits = 10, .blocklessMerges = CameraMerges::Pairs,
     .discovery = DL::J, .calibration = CL::J3, .curCal = CC::J, .bkgPlan = BP::J4Periods, .jHost = JH::J3,
     .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe84, .sensitivity = SV::J3},
    /* 10: J4 */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::J4, .frame = FF::J4, .defaults = DR::J4,
     .binning = BR::J4, .rates = RR::J4, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide, .rateRowMargins = true,
     .settingsRoi = SR::J4, .dacWords = DW::Words17, .resizeRoute = RZ::Super1024, .zoomAdjust = ZA::J4Delta,
     .stamps = TS::Binary, .sensorWord29 = 10,
     .line = SL::J4, .liveSecond = LS::J4, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::NewGen10,
     .syncOutOverrideHwVersion = 105,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .jDarkColumns = true, .blocklessMerges = CameraMerges::PairsAndFrames,
     .jExpMode2Word = true, .discovery = DL::J, .calibration = CL::J4, .curCal = CC::J4, .bkgPlan = BP::J4Periods, .jHost = JH::J4,
     .jProcessed = JP::J4, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep8},
    /* 11: J5 */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::P5, .frame = FF::P5, .defaults = DR::P5,
     .binning = BR::P5, .rates = RR::J5, .liveBuffer = LB::Frames12, .sensorType = kSensorQv6,
     .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide, .selectableClock = true, .irigSyncOffset = true,
     .settingsRoi = SR::P5, .dacWords = DW::Words16Or19, .resizeRoute = RZ::NewGenIndex, .stamps = TS::Binary,
     .irigDeltaTNs = 21000, .aeGrid16 = true,
     .line = SL::J5, .liveSecond = LS::P5, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Packed10,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .jSampleBits = 10, .blocklessMerges = CameraMerges::Pairs,
     .discovery = DL::J, .calibration = CL::J5, .curCal = CC::J, .bkgPlan = BP::J5GainSteps,
     .darkLevels = kDarkTwelve, .darkLevelsLastRowAbove = true, .jHost = JH::J5,
     .jProcessed = JP::P5, .jHeaderRows = HR::CascadeHdRoiExempt,
     .calFlash = CF::Pipe84, .sensitivity = SV::J5},
    /* 12: KF */
    {.group = G::KF, .port = PF::KF, .readOut = RO::KF, .defaults = DR::KF12, .binning = BR::KF12,
     .liveBuffer = LB::None, .sensorType = kSensorKf, .bayer = BAYER_GBRG, .sensorBits = 8,
     .boardTemperature = BT::WholeDegrees, .roiSteps = {32, 16, 32, 8}, .textRate = {8, 4},
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .kfFrameSizeFlag = true,
     .sensitivity = SV::Text},
    /* 13: KF */
    {.group = G::KF, .port = PF::KF, .readOut = RO::KF, .defaults = DR::KF13, .binning = BR::KF13,
     .liveBuffer = LB::None, .sensorType = kSensorKf, .bayer = BAYER_GBRG, .sensorBits = 8,
     .boardTemperature = BT::WholeDegrees, .roiSteps = {32, 16, 16, 8}, .textRate = {4, 4},
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .kfSensorSize = {752, 1128},
     .sensitivity = SV::Text},
    /* 14: KF */
    {.group = G::KF, .port = PF::KF, .readOut = RO::KF, .defaults = DR::KF14, .binning = BR::KF14,
     .liveBuffer = LB::None, .sensorType = kSensorKf, .bayer = BAYER_GBRG, .sensorBits = 8,
     .boardTemperature = BT::WholeDegrees, .roiSteps = {32, 16, 16, 4}, .textRate = {8, 2},
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .kfSensorSize = {752, 564}, .kfMapsLookupAlways = true,
     .sensitivity = SV::Text},
    /* 15: BN */
    {.group = G::BN, .port = PF::BN, .readOut = RO::KF, .defaults = DR::BN, .binning = BR::BN, .liveBuffer = LB::None,
     .sensorType = kSensorBn, .sensorBits = 8, .boardTemperature = BT::WholeDegrees, .roiSteps = {512, 144, 512, 144},
     .textRate = kTextRateBn,
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .bnNamePrefix = "KF2K",
     .sensitivity = SV::Text},
    /* 16: BN */
    {.group = G::BN, .port = PF::BN, .readOut = RO::KF, .defaults = DR::BN, .binning = BR::BN, .liveBuffer = LB::None,
     .sensorType = kSensorBn, .sensorBits = 8, .boardTemperature = BT::WholeDegrees, .roiSteps = {512, 144, 512, 144},
     .textRate = kTextRateBn,
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .bnNamePrefix = "MV2K",
     .sensitivity = SV::Text},
    /* 17: BN */
    {.group = G::BN, .port = PF::BN, .readOut = RO::KF, .defaults = DR::BN, .binning = BR::BN, .liveBuffer = LB::None,
     .sensorType = kSensorBn, .sensorBits = 8, .boardTemperature = BT::WholeDegrees, .roiSteps = {512, 144, 512, 144},
     .textRate = kTextRateBn,
     .stamps = TS::Border,
     .line = SL::Text, .calibration = CL::Text, .curCal = CC::Text, .bnNamePrefix = "LC2K",
     .sensitivity = SV::Text},
    /* 18: P3 (sub-models 0-2), P4 (above 2) */
    {.group = G::P, .port = PF::P, .readOut = RO::P, .roiFamily = RF::J3, .frame = FF::J3, .defaults = DR::P3,
     .binning = BR::J3, .rates = RR::P3, .liveBuffer = LB::Frames12, .sensorType = kSensorQv5, .bayer = BAYER_BGGR,
     .roiSteps = kStepsWide,
     .settingsRoi = SR::J3, .dacWords = DW::Words10, .resizeRoute = RZ::Index2, .adcTables = AdcTables::Single,
     .stamps = TS::Binary, .irigMarginPct = 185, .sensorWord29 = 6, .aeGrid16 = true,
     .line = SL::P3, .liveSecond = LS::J3Early, .rawDrop = RD::HdRoi2, .downloadBytes = DB::Packed10,
     .fourGainLevels = true, .syncOutOverrideHwVersion = 90,
     .discovery = DL::P, .calibration = CL::P3, .curCal = CC::P, .bkgPlan = BP::P3Pairs, .jHost = JH::P3, .pReadOut = PR::P3,
     .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe80, .sensitivity = SV::P3},
    /* 19: P4 */
    {.group = G::P, .port = PF::P, .readOut = RO::P, .roiFamily = RF::J4, .frame = FF::J4, .defaults = DR::P4,
     .binning = BR::P4, .rates = RR::P4, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .roiSteps = kStepsWide, .expMode2Word = true,
     .settingsRoi = SR::J4Later, .dacWords = DW::Words17, .resizeRoute = RZ::Super1024, .zoomAdjust = ZA::J4Delta,
     .stamps = TS::Binary, .sensorWord29 = 10,
     .line = SL::P4, .liveSecond = LS::NewGenP4, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::NewGen10,
     .uncompressed = true, .syncOutOverrideHwVersion = 127,
     .lossDropsOverlay = true, .noColumnChecksums = true, .discovery = DL::P, .calibration = CL::P4, .curCal = CC::P4, .bkgPlan = BP::P4Periods, .jHost = JH::P4,
     .pReadOut = PR::P4, .jProcessed = JP::J4, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe80, .sensitivity = SV::Deep},
    /* 20: P5 */
    {.group = G::P, .port = PF::P, .readOut = RO::P, .roiFamily = RF::P5, .frame = FF::P5, .defaults = DR::P5,
     .binning = BR::P5, .rates = RR::P5, .liveBuffer = LB::Frames12, .sensorType = kSensorQv6, .roiSteps = kStepsWide,
     .irigSyncOffset = true,
     .settingsRoi = SR::P5, .dacWords = DW::Words16Or19, .resizeRoute = RZ::NewGenIndex, .stamps = TS::Binary,
     .aeGrid16 = true,
     .line = SL::P5, .liveSecond = LS::P5, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Packed10,
     .discovery = DL::P, .calibration = CL::P5, .curCal = CC::P, .bkgPlan = BP::P5GainSteps,
     .darkLevels = kDarkTwelve, .darkLevelsLastRowAbove = true, .jHost = JH::P5, .pReadOut = PR::P5,
     .jProcessed = JP::P5, .jHeaderRows = HR::CascadeHdRoiExemptExtra,
     .calFlash = CF::Pipe80, .sensitivity = SV::P5},
    /* 21: J6 */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::J6, .frame = FF::J6, .defaults = DR::J6,
     .binning = BR::KF12, .rates = RR::J6, .liveBuffer = LB::Frames12, .sensorType = kSensorJ6, .bayer = BAYER_GBRG,
     .sensorBits = 12, .boardTemperature = BT::QuarterDegrees, .timing = TR::J6, .roiSteps = {32, 8, 16, 8},
     .settingsRoi = SR::J6, .dacWords = DW::Words24, .resizeRoute = RZ::NewGenIndex, .zoomAdjust = ZA::J6Dark,
     .stamps = TS::Binary, .irigDeltaTNs = 10000,
     .line = SL::J6, .rawDrop = RD::HdRoiAbove1, .downloadBytes = DB::Twelve, .noPlus = true, .noExposureModes = true,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .jSampleBits = 12, .discovery = DL::J, .calibration = CL::J6, .curCal = CC::J6, .bkgPlan = BP::J6Windows, .jHost = JH::J6,
     .jProcessed = JP::J6, .jHeaderRows = HR::Cascade,
     .calFlash = CF::J6, .sensitivity = SV::J6},
    /* 22: J7 */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::J7, .frame = FF::J3SOrHd, .defaults = DR::J7,
     .binning = BR::J7, .rates = RR::J4, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide, .hdResizer = true,
     .settingsRoi = SR::J7, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::J4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::Hd10,
     .hdRoiMax = 2, .noPlus = true,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .blocklessMerges = CameraMerges::PairsAndFrames, .calibration = CL::J4, .curCal = CC::J, .bkgPlan = BP::J4Periods, .jHost = JH::J7,
     .jProcessed = JP::Hd, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 23: P7 */
    {.group = G::P, .port = PF::P, .readOut = RO::P, .roiFamily = RF::J7, .frame = FF::J3SOrHd, .defaults = DR::J7,
     .binning = BR::J7, .rates = RR::P7, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .roiSteps = kStepsWide, .hdResizer = true,
     .settingsRoi = SR::J7, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::P4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::Hd10,
     .hdRoiMax = 2, .noPlus = true,
     .lossDropsOverlay = true, .calibration = CL::P4, .curCal = CC::P, .jHost = JH::P7, .pReadOut = PR::Plain,
     .jProcessed = JP::Hd, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe80, .sensitivity = SV::Deep},
    /* 24: J8 */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .roiFamily = RF::J8, .frame = FF::J3SOrHd, .defaults = DR::J8,
     .binning = BR::J4, .rates = RR::J4, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide, .hdResizer = true,
     .settingsRoi = SR::J8, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::J4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::Hd10,
     .hdRoiMax = 2, .noPlus = true, .noBinning = true,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .blocklessMerges = CameraMerges::PairsAndFrames, .calibration = CL::J4, .curCal = CC::J, .bkgPlan = BP::J4Periods, .jHost = JH::J8,
     .jProcessed = JP::Hd, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 25: P8 */
    {.group = G::P, .port = PF::P, .readOut = RO::P, .roiFamily = RF::J8, .frame = FF::J3SOrHd, .defaults = DR::J8,
     .binning = BR::J4, .rates = RR::P8, .liveBuffer = LB::Frames12, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .roiSteps = kStepsWide, .hdResizer = true,
     .settingsRoi = SR::J8, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::P4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::Hd10,
     .hdRoiMax = 2, .noPlus = true, .noBinning = true,
     .lossDropsOverlay = true, .calibration = CL::P4, .curCal = CC::P, .jHost = JH::P8, .pReadOut = PR::Plain,
     .jProcessed = JP::Hd, .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe80, .sensitivity = SV::Deep},
    /* 26: J with the Z10 sensor */
    {.group = G::J, .port = PF::J, .readOut = RO::J, .defaults = DR::J10, .liveBuffer = LB::Frames12,
     .sensorType = kSensorZ10, .bayer = BAYER_RGGB, .boardTemperature = BT::QuarterDegrees, .roiSteps = kStepsWide,
     .depthFrames = true,
     .dacWords = DW::Words10, .stamps = TS::Binary,
     .toneGain = ToneGain::ExtraStepAbove230MHz, .jDarkColumns = true, .jExpMode2Word = true, .discovery = DL::J, .calibration = CL::J10, .curCal = CC::J, .jHost = JH::JZ10,
     .jHeaderRows = HR::Cascade,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 27: Z9 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::Z9, .frame = FF::Z9, .defaults = DR::Z9,
     .binning = BR::Z9, .rates = RR::Z9, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ9,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ9,
     .settingsRoi = SR::Z9, .dacWords = DW::Words25Or27, .resizeRoute = RZ::Resized, .bkgGainLevels = 2,
     .stamps = TS::Binary,
     .line = SL::Z9, .liveSecond = LS::Z9, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Hd10, .resetAtOpen = true,
     .toneGain = ToneGain::Zero, .discovery = DL::PWithLinkKind, .calibration = CL::Z9, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::Z9,
     .darkLevels = kDarkSixAt3, .jHost = JH::Z9,
     .jProcessed = JP::Z9,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 28: Z4 class */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::J4, .frame = FF::J4, .defaults = DR::P4,
     .binning = BR::P4, .rates = RR::Z4, .liveBuffer = LB::SensorFrames, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrame1024,
     .settingsRoi = SR::J4Later, .dacWords = DW::Words17, .resizeRoute = RZ::Super1024, .zoomAdjust = ZA::J4Delta,
     .stamps = TS::Binary, .sensorWord29 = 10,
     .line = SL::P4, .liveSecond = LS::NewGenP4, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::NewGen10,
     .toneGain = ToneGain::ExtraStepAbove200MHz, .discovery = DL::PWithLinkKind, .calibration = CL::Z4, .curCal = CC::Z4Pad, .bkgPlan = BP::P4Steps,
     .diskFileSystem = true, .stepRoi = StepRoi::J4Class, .jHost = JH::Z4,
     .jProcessed = JP::J4,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 29: Z5 (sub-model 0 as P5) */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::P5, .frame = FF::P5, .defaults = DR::Z5P5,
     .binning = BR::P5, .rates = RR::P5, .liveBuffer = LB::SensorFrames, .sensorType = kSensorQv6,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = {2336, 1728, 32, false},
     .irigSyncOffset = true,
     .settingsRoi = SR::P5, .dacWords = DW::Words16Or19, .resizeRoute = RZ::IndexAbove1, .zoomAdjust = ZA::Dark32,
     .stamps = TS::Binary, .aeGrid16 = true,
     .line = SL::P5, .liveSecond = LS::P5, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Packed10, .hdRoiMax = 4,
     .discovery = DL::PWithLinkKind, .calibration = CL::Z5, .curCal = CC::J, .stepRoi = StepRoi::P5,
     .darkLevels = kDarkTwelve, .jHost = JH::Z5P5,
     .jProcessed = JP::Z5P5,
     .calFlash = CF::Pipe84, .sensitivity = SV::Z5},
    /* 30: Z10 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::J10, .frame = FF::Z10, .defaults = DR::J10,
     .binning = BR::J10, .rates = RR::Z10, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ10,
     .bayer = BAYER_RGGB, .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ10,
     .settingsRoi = SR::J10, .dacWords = DW::Words25Or27, .resizeRoute = RZ::Resized, .zoomAdjust = ZA::DarkRowsCols,
     .bkgGainLevels = 2, .stamps = TS::Binary,
     .line = SL::Z10, .liveSecond = LS::J10, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Hd10, .resetAtOpen = true,
     .param2002Default = 3,
     .toneGain = ToneGain::ZeroAbove170WithReg1111Clear, .discovery = DL::PWithLinkKind, .calibration = CL::Z10, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::J10Indexed,
     .darkLevels = kDarkSixAt2, .jHost = JH::Z10,
     .jProcessed = JP::J10Window,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 31: Z7 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::Z7, .frame = FF::Z7, .defaults = DR::Z7,
     .binning = BR::Z7, .rates = RR::Z7, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ7, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ7,
     .settingsRoi = SR::Z7, .dacWords = DW::Words25Or27, .resizeRoute = RZ::Resized, .bkgGainLevels = 2,
     .stamps = TS::Binary,
     .line = SL::Z7, .liveSecond = LS::Z7, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Hd10, .resetAtOpen = true,
     .param2002Default = 3,
     .toneGain = ToneGain::ZeroAbove170WithReg1111Clear, .discovery = DL::PWithLinkKind, .calibration = CL::Z7, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::Z7,
     .darkLevels = kDarkSixAt1, .jHost = JH::Z7,
     .jProcessed = JP::Z7,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 32: Z8 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::J8, .frame = FF::J3SOrHd, .defaults = DR::J8,
     .binning = BR::Z8, .rates = RR::Z8, .liveBuffer = LB::SensorFrames, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrame1024, .hdResizer = true,
     .settingsRoi = SR::J8, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::P4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::Hd10,
     .hdRoiMax = 2, .noPlus = true,
     .toneGain = ToneGain::ExtraStepAbove200MHz, .zLossPipeline = true, .discovery = DL::PWithLinkKind, .calibration = CL::Z4, .curCal = CC::J, .bkgPlan = BP::P4Steps, .stepRoi = StepRoi::J8, .jHost = JH::Z8,
     .jProcessed = JP::Hd,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 33: P4 class, new generation */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::J4, .frame = FF::J4, .defaults = DR::P4,
     .binning = BR::P4, .rates = RR::J4, .liveBuffer = LB::SensorFrames, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrame1024,
     .settingsRoi = SR::J4Later, .dacWords = DW::Words17, .resizeRoute = RZ::Super1024, .zoomAdjust = ZA::J4Delta,
     .stamps = TS::Binary, .sensorWord29 = 10,
     .line = SL::P4, .liveSecond = LS::NewGenP4, .rawDrop = RD::KeepZoomAndSuper1024, .downloadBytes = DB::NewGen10,
     .discovery = DL::PWithLinkKind, .calibration = CL::Z4, .curCal = CC::Z4Pad, .bkgPlan = BP::P4Steps, .stepRoi = StepRoi::J4Class, .jHost = JH::P4New,
     .jProcessed = JP::J4,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 34: TR7 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::TR7, .frame = FF::Z7, .defaults = DR::TR7,
     .binning = BR::TR7, .rates = RR::Z7, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ7, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ7,
     .settingsRoi = SR::TR7, .dacWords = DW::Words25Or27, .resizeRoute = RZ::Resized, .bkgGainLevels = 2,
     .stamps = TS::Binary,
     .line = SL::Z7, .liveSecond = LS::Z7, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Hd10, .resetAtOpen = true,
     .extraExposureSteps = true, .param2002Default = 3,
     .toneGain = ToneGain::ZeroAbove170WithReg1111Clear, .discovery = DL::PWithLinkKind, .calibration = CL::TR7, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR7,
     .darkLevels = kDarkSixAt1, .jHost = JH::TR7,
     .jProcessed = JP::TR7,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 35: TR7 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::TR7, .frame = FF::Z7, .defaults = DR::TR7,
     .binning = BR::TR7, .rates = RR::Z7, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ7, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ7,
     .settingsRoi = SR::TR7, .dacWords = DW::Words25Or27, .resizeRoute = RZ::Resized, .bkgGainLevels = 2,
     .stamps = TS::Binary,
     .line = SL::Z7, .liveSecond = LS::Z7, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Hd10, .resetAtOpen = true,
     .param2002Default = 3,
     .toneGain = ToneGain::ZeroAbove170WithReg1111Clear, .discovery = DL::PWithLinkKind, .calibration = CL::TR7, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR7,
     .darkLevels = kDarkSixAt1, .jHost = JH::TR7,
     .jProcessed = JP::TR7,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 36: Z10 without resizer */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .frame = FF::Z10Fixed, .defaults = DR::J10Fixed,
     .binning = BR::J10Fixed, .rates = RR::Z10, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ10,
     .bayer = BAYER_RGGB, .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameZ10,
     .withoutResizer = true,
     .settingsRoi = SR::DarkRows, .dacWords = DW::Words25Or27, .zoomAdjust = ZA::DarkRowsCols, .bkgGainLevels = 2,
     .stamps = TS::Binary,
     .line = SL::Z10, .liveSecond = LS::J10, .rawDrop = RD::KeepZoom, .downloadBytes = DB::Packed10,
     .resetAtOpen = true, .param2002Default = 3,
     .toneGain = ToneGain::ZeroAbove170WithReg1111Clear, .discovery = DL::PWithLinkKind, .calibration = CL::Z10, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::J10Plain,
     .darkLevels = kDarkSixAt2, .jHost = JH::Z10Fixed,
     .jProcessed = JP::J10,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 37: TR7M */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .roiFamily = RF::TR7M, .frame = FF::Z7, .defaults = DR::TR7M,
     .binning = BR::TR7, .rates = RR::TR7M10, .liveBuffer = LB::TrMini, .sensorType = kSensorZ7, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR7M, .trMini = true,
     .gainInCameraTables = true, .trFrameRate = 24,
     .settingsRoi = SR::TR7M, .dacWords = DW::Words18, .resizeRoute = RZ::Resized, .zoomAdjust = ZA::TrMini,
     .stamps = TS::Binary,
     .line = SL::TR7M, .liveSecond = LS::TrMini, .resetAtOpen = true, .param2002Default = 3,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR7M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR7M,
     .darkLevels = kDarkSixAt1, .jHost = JH::TR7,
     .jProcessed = JP::TR7,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 38: Z9 without resizer */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .frame = FF::Z9, .defaults = DR::Z9Fixed, .binning = BR::Z9Fixed,
     .rates = RR::Z9, .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ9, .boardTemperature = BT::Hundredths,
     .roiSteps = kStepsWide, .sensorFrame = kFrameZ9, .withoutResizer = true,
     .settingsRoi = SR::ShutterOnly, .dacWords = DW::Words25Or27, .bkgGainLevels = 2, .stamps = TS::Binary,
     .line = SL::Z9, .liveSecond = LS::Z9, .downloadBytes = DB::Packed10, .resetAtOpen = true,
     .toneGain = ToneGain::Zero, .discovery = DL::PWithLinkKind, .calibration = CL::Z9, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::Plain,
     .darkLevels = kDarkSixAt3, .jHost = JH::TR9M,
     .jProcessed = JP::Z9Fixed,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 39: Z16 */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .frame = FF::Z16, .defaults = DR::Z16, .binning = BR::Z16,
     .liveBuffer = LB::SensorFrames, .sensorType = kSensorZ16, .bayer = BAYER_RGGB, .boardTemperature = BT::Hundredths,
     .roiSteps = kStepsWide, .sensorFrame = {4704, 3456, 32, false},
     .settingsRoi = SR::ShutterOnly, .dacWords = DW::Words25Or27, .bkgGainLevels = 2, .stamps = TS::Binary,
     .line = SL::Z16, .liveSecond = LS::Z9, .downloadBytes = DB::Packed10, .resetAtOpen = true,
     .discovery = DL::PWithLinkKind, .calibration = CL::Z16, .curCal = CC::J, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::Plain,
     .darkLevels = kDarkSixAt2, .jHost = JH::Z16,
     .jProcessed = JP::Z16,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 40: J3S */
    {.group = G::Z, .port = PF::P, .readOut = RO::J, .roiFamily = RF::J3S, .frame = FF::J3SOrHd, .defaults = DR::J3S,
     .binning = BR::J3, .rates = RR::Z4, .liveBuffer = LB::SensorFrames, .sensorType = kSensorJ4, .bayer = BAYER_GBRG,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrame1024,
     .settingsRoi = SR::J3S, .dacWords = DW::Words17, .resizeRoute = RZ::Resized, .stamps = TS::Binary,
     .line = SL::P4, .liveSecond = LS::Resized10, .rawDrop = RD::KeepZoomOrNoSuper1024, .downloadBytes = DB::NewGen10,
     .discovery = DL::PWithLinkKind, .calibration = CL::Z4, .curCal = CC::J, .stepRoi = StepRoi::J3S, .jHost = JH::J3SNew,
     .jProcessed = JP::J3Wide,
     .calFlash = CF::Pipe84, .sensitivity = SV::Deep},
    /* 41: TR7M */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .roiFamily = RF::TR7M, .frame = FF::Z7, .defaults = DR::TR7M,
     .binning = BR::TR7, .rates = RR::TR7M20, .liveBuffer = LB::TrMini, .sensorType = kSensorZ7, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR7M, .trMini = true,
     .gainInCameraTables = true, .trFrameRate = 24,
     .settingsRoi = SR::TR7M, .dacWords = DW::Words18, .resizeRoute = RZ::Resized, .zoomAdjust = ZA::TrMini,
     .stamps = TS::Binary,
     .line = SL::TR7M, .liveSecond = LS::TrMini, .resetAtOpen = true, .param2002Default = 3,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR7M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR7M,
     .darkLevels = kDarkSixAt1, .jHost = JH::TR7,
     .jProcessed = JP::TR7,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 42: TR9M */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .roiFamily = RF::TR9M, .frame = FF::Z9, .defaults = DR::TR9M,
     .binning = BR::Z9, .rates = RR::TR9M10, .liveBuffer = LB::TrMini, .sensorType = kSensorZ9, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR9M, .trMini = true,
     .gainInCameraTables = true, .trFrameRate = 24,
     .settingsRoi = SR::Z9, .dacWords = DW::Words18, .stamps = TS::Binary,
     .line = SL::TR9M, .liveSecond = LS::TrMini, .resetAtOpen = true,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR9M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR9M,
     .darkLevels = kDarkSixAt3Wide, .jHost = JH::TR9M,
     .jProcessed = JP::Z9Fixed,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 43: TR9M, the TRMH firmware variant */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .frame = FF::Z9, .defaults = DR::TR9MH, .binning = BR::Z9Fixed,
     .rates = RR::TR9M10, .liveBuffer = LB::TrMini, .sensorType = kSensorZ9, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR9M, .trMini = true,
     .gainInCameraTables = true, .trmhVariant = true, .trFrameRate = 24,
     .settingsRoi = SR::ShutterOnly, .dacWords = DW::Words18, .stamps = TS::Binary,
     .line = SL::TR9M, .liveSecond = LS::TrMini,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR9M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::Plain,
     .darkLevels = kDarkSixAt3Wide, .jHost = JH::TR9M,
     .jProcessed = JP::Z9Fixed,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 44: TR7M */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .roiFamily = RF::TR7M, .frame = FF::Z7, .defaults = DR::TR7M,
     .binning = BR::TR7, .rates = RR::TR7M40, .liveBuffer = LB::TrMini, .sensorType = kSensorZ7, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR7M, .trMini = true,
     .gainInCameraTables = true, .trFrameRate = 60,
     .settingsRoi = SR::TR7M, .dacWords = DW::Words18, .resizeRoute = RZ::Resized, .zoomAdjust = ZA::TrMini,
     .stamps = TS::Binary,
     .line = SL::TR7M, .liveSecond = LS::TrMini, .resetAtOpen = true, .param2002Default = 3,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR7M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR7M,
     .darkLevels = kDarkSixAt1, .jHost = JH::TR7,
     .jProcessed = JP::TR7,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 45: TR9M */
    {.group = G::Z, .port = PF::P, .readOut = RO::TRM, .roiFamily = RF::TR9M, .frame = FF::Z9, .defaults = DR::TR9M,
     .binning = BR::Z9, .rates = RR::TR9M25, .liveBuffer = LB::TrMini, .sensorType = kSensorZ9, .sensorBits = 12,
     .boardTemperature = BT::Hundredths, .roiSteps = kStepsWide, .sensorFrame = kFrameTR9M, .trMini = true,
     .gainInCameraTables = true, .trFrameRate = 60,
     .settingsRoi = SR::Z9, .dacWords = DW::Words18, .stamps = TS::Binary,
     .line = SL::TR9M, .liveSecond = LS::TrMini, .resetAtOpen = true,
     .discovery = DL::PWithLinkKind, .calibration = CL::TR9M, .curCal = CC::Mini, .bkgPlan = BP::CurrentSettings, .stepRoi = StepRoi::TR9M,
     .darkLevels = kDarkSixAt3Wide, .jHost = JH::TR9M,
     .jProcessed = JP::Z9Fixed,
     .calFlash = CF::Pipe64, .sensitivity = SV::Deep},
    /* 46: W7 */
    {.group = G::PciX, .readOut = RO::PciX, .defaults = DR::W7, .binning = BR::W7, .liveBuffer = LB::None,
     .sensorType = kSensorZ7, .bayer = BAYER_GBRG, .roiSteps = {16, 4, 16, 4}, .pciXRateFactor = 944640,
     .dacWords = DW::Words20, .bkgGainLevels = 2,
     .line = SL::W7,
     .discovery = DL::PWithLinkKind, .calibration = CL::PciX, .curCal = CC::PciX, .bkgPlan = BP::PciX,
     .pciX = PciXRow::W7,
     .calFlash = CF::PciX, .sensitivity = SV::PciX},
    /* 47: W14 */
    {.group = G::PciX, .readOut = RO::PciX, .defaults = DR::W14, .binning = BR::Z9, .liveBuffer = LB::None,
     .sensorType = kSensorZ10, .bayer = BAYER_RGGB, .roiSteps = {16, 4, 16, 4}, .pciXRateFactor = 3732480,
     .dacWords = DW::Words20, .bkgGainLevels = 2,
     .line = SL::W14, .pciXSpeedLimit = 420, .calibration = CL::PciX, .curCal = CC::PciX, .bkgPlan = BP::PciX,
     .pciX = PciXRow::W14,
     .calFlash = CF::PciX, .sensitivity = SV::PciX},
};
// clang-format on
static_assert(std::size(kModelTable) == kModelCount);

}  // namespace models

// The row of a model code; a code of 48 or more reads as code 0.
constexpr const ModelRow& ModelRowOf(uint32_t model) { return models::kModelTable[model < kModelCount ? model : 0]; }

// --- Exceptions to a row -------------------------------------------------------

// When an override row applies to a camera of one of its models.
enum class Choice : uint8_t {
    Always,
    Variant,          // a non-zero sensor variant
    VariantAtLeast2,  // a sensor variant of 2 or more
    SubModel0,
    SubModel2,
    SubModel3,
    SubModel0or3,
    SubModel5,
    SubModelNot0,
    SubModel1or2,
    SubModel3or4,
    SubModelAbove2,
    SubModelAbove3,
    SubModelAbove4,
    SubModel0UpToFirmware66,  // sub-model 0 on the early firmware that stores frames by pixel depth
    FirmwareBelow82,          // firmware without the board temperature
    FirmwareAbove195,         // firmware that delivers the GBRG Bayer phase
    FirmwareUpTo100,          // J3 firmware that leaves its sensor registers as they are
    HwRevision0,
    HwRevisionUpTo1,
    HwRevisionUpTo3,
    HwRevisionAbove1,
    OldGeneration,  // not of the new generation
    NewGeneration,
    NoVariant,  // the sensor variant is 0
    SubModel1,
    SubModel4,
    SubModelUpTo2,
    SubModelUpTo4,
    SubModelAbove5,
    SubModelNot1,
    HwRevision2,
    FirmwareUpTo56,             // J3 bodies that take a synchronous grab in record mode 0
    FirmwareAbove100,           // the J6's second rate tables
    FirmwareAbove107,           // HD ROI windows
    SubModel0FirmwareAbove107,  // HD ROI windows of the first J3 body
    FirmwareAbove111,           // J3 firmware that shares its first DAC set among the tables
    FirmwareBelow122,           // P3 firmware whose processed frames carry the header over the first row
    FirmwareAbove157,           // J3 and J4 firmware that measures its background in sensor bands
    FirmwareAbove176,           // Z4-class firmware that measures its background in sensor bands
    OldGenSubModelAbove2,       // a P3 body with the P4 sensor, not of the new generation
};

inline constexpr uint32_t kDepthFramesLastFirmware = 66;      // J3 firmware up to 66 stores frames by pixel depth
inline constexpr uint32_t kBoardTemperatureFirmware = 82;     // J firmware from 82 reports the board temperature
inline constexpr uint32_t kGrbgBayerLastFirmware = 195;       // Z9 firmware up to 195 delivers the GRBG phase
inline constexpr uint32_t kSensorWord29LastFirmware = 100;    // J3 firmware up to 100 keeps its sensor registers
inline constexpr uint32_t kGrabRecordMode0LastFirmware = 56;  // J3 firmware up to 56 grabs in record mode 0
inline constexpr uint32_t kJ6FirstRatesLastFirmware = 100;    // J6 firmware above 100 takes the second rate tables
inline constexpr uint32_t kHdRoiFirmware = 107;               // HD ROI windows from above this firmware
inline constexpr uint32_t kDacSpreadLastFirmware = 111;       // J3 firmware up to 111 keeps a DAC set per table
inline constexpr uint32_t kWholeHeaderRowFirmware = 122;      // P3 firmware below 122: the header spans row 0
inline constexpr uint32_t kBkgBandsJ4Firmware = 157;          // J3 and J4 background in bands above this firmware
inline constexpr uint32_t kBkgBandsZ4Firmware = 176;          // Z4-class background in bands above this firmware

// sensorWord29 of a camera whose open-time register corrections end at once.
inline constexpr uint8_t kSensorWord29Stop = 0xFF;

constexpr bool Holds(Choice choice, const CameraTraitsKey& key) {
    const uint32_t sub = key.subModel;
    switch (choice) {
    case Choice::Variant: return key.sensorVariant != 0;
    case Choice::VariantAtLeast2: return key.sensorVariant >= 2;
    case Choice::SubModel0: return sub == 0;
    case Choice::SubModel2: return sub == 2;
    case Choice::SubModel3: return sub == 3;
    case Choice::SubModel0or3: return sub == 0 || sub == 3;
    case Choice::SubModel5: return sub == 5;
    case Choice::SubModelNot0: return sub != 0;
    case Choice::SubModel1or2: return sub == 1 || sub == 2;
    case Choice::SubModel3or4: return sub == 3 || sub == 4;
    case Choice::SubModelAbove2: return sub > 2;
    case Choice::SubModelAbove3: return sub > 3;
    case Choice::SubModelAbove4: return sub > 4;
    case Choice::SubModel0UpToFirmware66: return sub == 0 && key.firmware <= kDepthFramesLastFirmware;
    case Choice::FirmwareBelow82: return key.firmware < kBoardTemperatureFirmware;
    case Choice::FirmwareAbove195: return key.firmware > kGrbgBayerLastFirmware;
    case Choice::FirmwareUpTo100: return key.firmware <= kSensorWord29LastFirmware;
    case Choice::HwRevision0: return key.hwRevision == 0;
    case Choice::HwRevisionUpTo1: return key.hwRevision <= 1;
    case Choice::HwRevisionUpTo3: return key.hwRevision <= 3;
    case Choice::HwRevisionAbove1: return key.hwRevision > 1;
    case Choice::OldGeneration: return !key.newGen;
    case Choice::Always: return true;
    case Choice::NewGeneration: return key.newGen;
    case Choice::NoVariant: return key.sensorVariant == 0;
    case Choice::SubModel1: return sub == 1;
    case Choice::SubModel4: return sub == 4;
    case Choice::SubModelUpTo2: return sub <= 2;
    case Choice::SubModelUpTo4: return sub <= 4;
    case Choice::SubModelAbove5: return sub > 5;
    case Choice::SubModelNot1: return sub != 1;
    case Choice::HwRevision2: return key.hwRevision == 2;
    case Choice::FirmwareUpTo56: return key.firmware <= kGrabRecordMode0LastFirmware;
    case Choice::FirmwareAbove100: return key.firmware > kJ6FirstRatesLastFirmware;
    case Choice::FirmwareAbove107: return key.firmware > kHdRoiFirmware;
    case Choice::SubModel0FirmwareAbove107: return sub == 0 && key.firmware > kHdRoiFirmware;
    case Choice::FirmwareAbove111: return key.firmware > kDacSpreadLastFirmware;
    case Choice::FirmwareBelow122: return key.firmware < kWholeHeaderRowFirmware;
    case Choice::FirmwareAbove157: return key.firmware > kBkgBandsJ4Firmware;
    case Choice::FirmwareAbove176: return key.firmware > kBkgBandsZ4Firmware;
    case Choice::OldGenSubModelAbove2: return !key.newGen && sub > 2;
    }
    return false;
}

// A set of model codes, one bit each.
constexpr uint64_t Models(std::initializer_list<uint32_t> codes) {
    uint64_t mask = 0;
    for (uint32_t code : codes) mask |= uint64_t{1} << code;
    return mask;
}

// Whether a model code is in a set of Models({...}); codes beyond the set are in none.
constexpr bool IsOneOf(uint64_t models, uint32_t model) { return model < 64 && ((models >> model) & 1u) != 0; }

// An exception to one column: the models it applies to, when, and the value.
template <typename T>
struct Override {
    uint64_t models;
    Choice when;
    T value;
};

namespace models {

inline constexpr uint64_t kJGroup = Models({9, 10, 11, 21, 22, 24, 26});
inline constexpr uint64_t kEarlyRegisterWord = Models({1, 2, 3, 4, 5});
inline constexpr uint64_t kJ4Columns = Models({10, 24, 25});  // the 1024-wide binning column

// The first row of a column that applies wins.
// clang-format off
inline constexpr Override<RoiFamily> kRoiFamilyOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   RF::J3S},
    {Models({9}),  Choice::SubModelAbove3, RF::None},
    {Models({18}), Choice::SubModelAbove2, RF::J3S},
    {Models({29}), Choice::SubModelNot0,   RF::Z5},
    {Models({30}), Choice::SubModelAbove4, RF::None},
};
inline constexpr Override<FrameFamily> kFrameOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   FF::J3SOrHd},
    {Models({9}),  Choice::SubModelAbove3, FF::Other},
    {Models({18}), Choice::SubModelAbove2, FF::J3SOrHd},
    {Models({29}), Choice::SubModelNot0,   FF::Z5},
};
inline constexpr Override<DefaultsRow> kDefaultsOverrides[] = {
    {Models({9}),  Choice::SubModel3,      DR::J3Hd},
    {Models({9}),  Choice::SubModelNot0,   DR::J3Sub},
    {Models({18}), Choice::SubModelAbove2, DR::J3S},
    {Models({29}), Choice::SubModelNot0,   DR::Z5},
    {Models({30}), Choice::SubModel5,      DR::J10Fixed},
};
inline constexpr Override<BinningRow> kBinWidthOverrides[] = {
    {Models({29}), Choice::SubModelNot0, BR::Z5},
    {Models({30}), Choice::SubModel5,    BR::J10Fixed},
    {kJ4Columns,   Choice::Variant,      BR::P4},
};
inline constexpr Override<BinningRow> kBinHeightOverrides[] = {
    {Models({29}), Choice::SubModelNot0,    BR::Z5},
    {Models({30}), Choice::SubModel5,       BR::J10Fixed},
    {kJ4Columns,   Choice::VariantAtLeast2, BR::P4},
};
inline constexpr Override<uint32_t> kSensorTypeOverrides[] = {
    {Models({4, 8, 11, 20, 29}),                      Choice::Variant,      kSensorQv6Variant},
    {Models({9}),                                     Choice::SubModel1or2, kSensorJ4Variant},
    {Models({10, 19, 22, 23, 24, 25, 28, 32, 33, 40}), Choice::Variant,      kSensorJ4Variant},
    {Models({18}),                                    Choice::SubModel3or4, kSensorJ4Variant},
};
inline constexpr Override<uint32_t> kBayerOverrides[] = {
    {Models({9}),      Choice::SubModel1or2,     BAYER_GBRG},
    {Models({18}),     Choice::SubModelAbove2,   BAYER_GBRG},
    {Models({27, 38}), Choice::FirmwareAbove195, BAYER_GBRG},
};
inline constexpr Override<uint32_t> kSensorBitsOverrides[] = {
    {Models({9}),  Choice::SubModel0UpToFirmware66, 8},
    {Models({10}), Choice::OldGeneration,           8},
};
inline constexpr Override<bool> kDepthFramesOverrides[] = {
    {Models({9}), Choice::SubModelAbove3,          true},
    {Models({9}), Choice::SubModel0UpToFirmware66, true},
};
inline constexpr Override<bool> kWithoutResizerOverrides[] = {
    {Models({30}), Choice::SubModel5, true},
};
inline constexpr Override<bool> kJ3ByHdRoiOverrides[] = {
    {Models({9}), Choice::SubModel3, true},
};
inline constexpr Override<ReadOutVariant> kReadOutOverrides[] = {
    {Models({1}), Choice::HwRevisionAbove1, RO::Qv3C},
};
inline constexpr Override<BoardTemperature> kBoardTemperatureOverrides[] = {
    {kJGroup,      Choice::FirmwareBelow82, BT::None},
    {Models({21}), Choice::OldGeneration,   BT::Thermistor},
};
inline constexpr Override<SettingsRoi> kSettingsRoiOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   SR::J3S},
    {Models({9}),  Choice::SubModelAbove3, SR::None},
    {Models({18}), Choice::SubModelAbove2, SR::J3S},
    {Models({29}), Choice::SubModelNot0,   SR::Z5},
    {Models({30}), Choice::SubModelAbove4, SR::DarkRows},
};
inline constexpr Override<DacWords> kDacWordsOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   DW::Words17},
    {Models({9}),  Choice::SubModel0or3,   DW::Words10Or16},
    {Models({18}), Choice::SubModelAbove2, DW::Words17},
};
inline constexpr Override<ResizeRoute> kResizeRouteOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   RZ::Resized},
    {Models({9}),  Choice::SubModel3,      RZ::Resized},
    {Models({18}), Choice::SubModelAbove2, RZ::Resized},
    {Models({29}), Choice::SubModelNot0,   RZ::Resized},
    {Models({30}), Choice::SubModelAbove4, RZ::Zoom},
};
inline constexpr Override<bool> kEarlyQv3Overrides[] = {
    {Models({1}), Choice::HwRevisionUpTo1, true},
};
inline constexpr Override<AdcTables> kAdcTablesOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   AdcTables::None},
    {Models({9}),  Choice::SubModelAbove3, AdcTables::None},
    {Models({18}), Choice::SubModelAbove2, AdcTables::None},
};
inline constexpr Override<uint8_t> kIrigMarginOverrides[] = {
    {Models({18}), Choice::SubModelAbove2, 125},
};
inline constexpr Override<uint8_t> kSensorWord29Overrides[] = {
    {Models({9}),  Choice::FirmwareUpTo100, kSensorWord29Stop},
    {Models({10}), Choice::SubModel2,       12},
    {Models({18}), Choice::SubModelAbove2,  0},
};
inline constexpr Override<bool> kAeGrid16Overrides[] = {
    {Models({9}),  Choice::SubModel1or2,   false},
    {Models({9}),  Choice::SubModelAbove3, false},
    {Models({18}), Choice::SubModelAbove2, false},
};
inline constexpr Override<SensorLine> kLineOverrides[] = {
    {Models({9}),  Choice::SubModel0or3,   SL::J3},
    {Models({9}),  Choice::SubModel1or2,   SL::J4},
    {Models({18}), Choice::SubModelAbove2, SL::P4},
};
inline constexpr Override<LiveSecond> kLiveSecondOverrides[] = {
    // The old-generation P cameras find it in their address list.
    {Models({19, 20}),     Choice::OldGeneration,           LS::AddressListEntry7},
    {Models({18, 23, 25}), Choice::OldGeneration,           LS::AddressListEntry3},
    {Models({28, 33}),     Choice::OldGeneration,           LS::ByDepth},
    {Models({9}),          Choice::SubModel0UpToFirmware66, LS::ByDepth},
    {Models({9}),          Choice::SubModel0,               LS::J3Early},
    {Models({9}),          Choice::SubModel3,               LS::J3Window},
    {Models({9}),          Choice::SubModel1or2,            LS::Resized10},
    {Models({18}),         Choice::SubModelAbove2,          LS::Resized10},
    {Models({29}),         Choice::SubModelNot0,            LS::Z5},
};
inline constexpr Override<RawDrop> kRawDropOverrides[] = {
    {Models({9}),  Choice::SubModel3,      RD::Always},
    {Models({9}),  Choice::SubModel0,      RD::HdRoi2},
    {Models({9}),  Choice::SubModel1or2,   RD::KeepZoomOrNoSuper1024},
    {Models({18}), Choice::SubModelAbove2, RD::KeepZoomOrNoSuper1024},
};
// The J3 body with the J4 sensor (sub-models 1 and 2) sends 10-bit samples in
// either generation: unlike the J4-class cameras, no 8-bit frames.
inline constexpr Override<DownloadBytes> kDownloadBytesOverrides[] = {
    {Models({9}),  Choice::SubModel0,      DB::J3Early},
    {Models({9}),  Choice::SubModel3,      DB::Packed10},
    {Models({9}),  Choice::SubModel1or2,   DB::Packed10},
    {Models({18}), Choice::SubModelAbove2, DB::NewGen10},
    {Models({30}), Choice::SubModel5,      DB::Packed10},
    {Models({30}), Choice::SubModelAbove5, DB::ByFormat},
};
inline constexpr Override<uint8_t> kHdRoiMaxOverrides[] = {
    {Models({9}),      Choice::SubModel3,                 1},
    {Models({9}),      Choice::SubModel0FirmwareAbove107, 2},
    {Models({11, 20}), Choice::FirmwareAbove107,          4},
    {Models({18}),     Choice::SubModelUpTo2,             2},
    {Models({21}),     Choice::NewGeneration,             3},
    {Models({30}),     Choice::SubModelUpTo4,             5},
};
inline constexpr Override<bool> kNoPlusOverrides[] = {
    {Models({9}), Choice::SubModel3, true},
};
inline constexpr Override<bool> kNoBinningOverrides[] = {
    {Models({9}), Choice::SubModel3, true},
};
inline constexpr Override<bool> kRecordMode0GrabOverrides[] = {
    {Models({9}), Choice::FirmwareUpTo56, true},
};
inline constexpr Override<uint16_t> kSyncOutOverrideOverrides[] = {
    {Models({18}), Choice::SubModelAbove2, 0},
};
inline constexpr Override<RegisterRevision> kRevisionOverrides[] = {
    {kEarlyRegisterWord, Choice::HwRevision0,     RegisterRevision::First},
    {kEarlyRegisterWord, Choice::HwRevisionUpTo3, RegisterRevision::Early},
};
inline constexpr Override<ToneGain> kToneGainOverrides[] = {
    {Models({11}), Choice::NoVariant, ToneGain::Zero},
};
inline constexpr Override<CameraMerges> kBlocklessMergesOverrides[] = {
    {Models({9}), Choice::SubModel1or2, CameraMerges::PairsAndFrames},
};
inline constexpr Override<StepRoi> kStepRoiOverrides[] = {
    {Models({29}), Choice::SubModelNot0,   StepRoi::Z5},
    {Models({30}), Choice::SubModelAbove4, StepRoi::J10Plain},
};
inline constexpr Override<JHostRow> kJHostOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   JH::J3S},
    {Models({9}),  Choice::SubModel3,      JH::J3Hd},
    {Models({18}), Choice::SubModelAbove2, JH::P4S},
    {Models({29}), Choice::SubModelNot0,   JH::Z5},
    {Models({30}), Choice::SubModel5,      JH::Z10Fixed},
};
inline constexpr Override<JProcessedRow> kJProcessedOverrides[] = {
    {Models({9}),  Choice::SubModel1or2,   JP::J3Wide},
    {Models({18}), Choice::SubModelAbove2, JP::J3Wide},
    {Models({29}), Choice::SubModelNot0,   JP::Z5},
    {Models({30}), Choice::SubModel5,      JP::J10},
    {Models({30}), Choice::SubModelAbove5, JP::J10NativeOnly},
};
inline constexpr Override<JHeaderRows> kJHeaderRowsOverrides[] = {
    {Models({18}), Choice::FirmwareBelow122, HR::CascadeWholeRow},
    {Models({18}), Choice::SubModelUpTo2,    HR::CascadeExtra},
};
inline constexpr Override<SensitivityRow> kSensitivityOverrides[] = {
    {Models({1}),  Choice::HwRevisionUpTo1, SV::Qv3Single},
    {Models({9}),  Choice::SubModelNot0,    SV::Deep},
    {Models({10}), Choice::NewGeneration,   SV::Deep},
    {Models({11}), Choice::Variant,         SV::J5Clocks},
    {Models({18}), Choice::NewGeneration,   SV::P3Tables},
    {Models({20}), Choice::Variant,         SV::P5Tables},
    {Models({29}), Choice::Variant,         SV::Z5Tables},
};
// The J3 body with the J4 sensor measures as the J4 (sub-models 1 and 2), the
// first J3 body by gain levels; the new generation of the P lines measures by
// its own tables.
inline constexpr Override<BackgroundPlan> kBkgPlanOverrides[] = {
    {Models({9}),              Choice::SubModel0,            BP::J3GainSteps},
    {Models({9}),              Choice::SubModelAbove2,       BP::None},
    {Models({9, 10, 22, 24}),  Choice::FirmwareAbove157,     BP::J4Bands},
    {Models({11}),             Choice::Variant,              BP::J5ClockSpeeds},
    {Models({18}),             Choice::OldGenSubModelAbove2, BP::None},
    {Models({18}),             Choice::OldGeneration,        BP::P3GainSteps},
    {Models({18}),             Choice::SubModelAbove2,       BP::P4Steps},
    {Models({19, 23, 25}),     Choice::NewGeneration,        BP::P4Steps},
    {Models({20, 29}),         Choice::NewGeneration,        BP::P5Periods},
    {Models({28, 32, 33, 40}), Choice::FirmwareAbove176,     BP::Z4Bands},
};
inline constexpr Override<bool> kJ5OwnPeriodsOverrides[] = {
    {Models({11}), Choice::SubModel1, true},
};
inline constexpr Override<bool> kLossDropsOverlayOverrides[] = {
    {Models({18}), Choice::SubModelAbove2, true},
};
// clang-format on

}  // namespace models

// The value of a column for a camera: the first override row that names the
// camera's model and applies, else the row's own value. Codes of 48 and more
// read as code 0 here too.
template <typename T, size_t N>
constexpr T Resolve(T rowValue, const Override<T> (&rows)[N], const CameraTraitsKey& key) {
    const uint32_t model = key.model < kModelCount ? key.model : 0;
    for (const Override<T>& row : rows)
        if (((row.models >> model) & 1u) != 0 && Holds(row.when, key)) return row.value;
    return rowValue;
}
