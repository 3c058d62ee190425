// The value types of the model table's columns: each names what the driver's
// rules select for a camera model. The table (model_table.h) says which model
// takes which value; code elsewhere switches on these values, never on model
// codes.
#pragma once

#include <cstdint>

// Which command set and rule group a model follows.
enum class ModelGroup : uint8_t {
    Other,         // 0 and unknown codes: the QV3-class defaults
    RegisterWord,  // settings written as sensor register words (QV and D cameras)
    J,             // new families, J group
    P,             // new families, P group
    Z,             // new families, Z group (the TR-M models among them)
    KF,            // text protocol
    BN,            // text protocol
    PciX,          // frame-grabber board cameras
};

// Which port plug-in family serves the model (with the link, driver/plugin_choice.cpp).
enum class PortFamily : uint8_t {
    Other,    // the oldest families and the PCI-X board, served by the plug-ins of their link
    Grabber,  // Camera Link cameras behind a frame grabber
    KF,
    BN,
    J,  // binary protocol on USB or Gigabit Ethernet
    P,  // binary protocol on Gigabit Ethernet
};

// The frame read-out variant that the read-out dispatcher selects.
enum class ReadOutVariant : uint8_t {
    Others,  // the QV cameras but the QV3, and unknown codes
    Qv3,
    Qv3C,  // the QV3 from hardware revision 2
    D,
    J,    // every newer camera but the P and TR-M ones
    KF,   // the KF and BN cameras
    P,    // hands new-generation cameras on to the J read-out
    TRM,  // the TR-M cameras
    PciX,
};

// The sensor family whose conversions between output (resized) and sensor (real)
// coordinates serve the model; None where sizes are never converted.
enum class RoiFamily : uint8_t {
    None,
    J6,    // predefined windows
    J3,    // windows by index
    J8,    // output class and zoom index
    J7,    // as J8 with the 1920-wide classes
    P5,    // windows by index
    J3S,   // ratio 128/101
    J4,    // about 2 % resizer margin
    Z5,    // ratio 120/69, windows by index
    J10,   // ratio 15/10, windows by index
    Z7,    // ratio 15/10
    TR7,   // ratio 45/38
    TR7M,  // TR7 with the mini height rule
    Z9,    // ratio 4/3
    TR9M,  // Z9 with extra margins
};

// How a step program's ROI goes to the camera (sensor window, resolution index,
// dark rows) and how the camera's answer comes back to the application's view;
// the rows are in step_rules.h.
// The J-family host pipeline's rules of a model (camera/models/j_host_rules.h):
// one value per line whose calibration choice, dark-column stage, gains and
// output differ from every other's.
enum class JHostRow : uint8_t {
    None,  // no host pipeline
    J3,    // J3, the first body
    J3Hd,  // J3 with HD windows
    J3S,   // J3 bodies with the J4 sensor
    J4,
    J5,
    P3,
    P4S,  // P3 bodies with the J4 sensor
    P4,
    P5,
    J6,
    J7,
    P7,
    J8,
    P8,
    JZ10,  // J with the Z10 sensor
    Z9,
    Z4,
    Z5P5,  // the Z5 body as P5
    Z5,
    Z10,
    Z10Fixed,  // Z10 without resizer
    Z7,
    Z8,
    P4New,  // P4 class, new generation
    TR7,    // TR7 and TR7M
    TR9M,   // TR9M and Z9 without resizer
    Z16,
    J3SNew,  // the J3S line of its own
};

// The old-generation P read-out's rules of a model (camera/models/p_readout_rules.h).
// They follow the model code, not the line: a P3 body with the P4 sensor reads
// as a P3.
enum class PReadOutRow : uint8_t {
    None,  // not a P camera
    P3,
    P4,
    P5,
    Plain,  // the later P bodies: no repair, calibration slot 0
};

// The QV read-outs' rules of a model (camera/models/qv_readout_rules.h): the
// byte-order repairs, time-code bits and calibration indices of the oldest
// cameras. Other is also what a model no read-out claims takes.
enum class QvReadOutRow : uint8_t {
    Other,
    Qv3,
    Qv4,
    Qv5,
    Qv6,
    Qv7,
};

enum class StepRoi : uint8_t {
    None,        // no recorder
    Z9,          // Z9 ratio both ways
    TR9M,        // Z9 ratio out, the sensor window back
    J4Class,     // a width of 1016 goes out as 1024; the sensor window back
    P5,          // windows by index, else the window as it is
    Z5,          // windows by index, else the Z5 ratio; the AE window converted back
    J10Indexed,  // windows by index, else the J10 ratio; with the dark rows
    J10Plain,    // the window as it is with the dark rows; windows by index back
    Z7,          // Z7 ratio
    J8,          // output class, size selector and positions
    TR7,         // TR7 ratio
    TR7M,        // TR7M ratio out, TR7 ratio back
    Plain,       // the window as it is
    J3S,         // J3S ratio with the dark rows out, the application's window back
};

// How the rules of frame sizes, sensor windows and row counts group the model:
// by its sensor and the way the camera stores a frame.
enum class FrameFamily : uint8_t {
    Other,     // the oldest, text-protocol and PCI-X families (their group's rules),
               // and J-group cameras whose frames follow the pixel depth
    J3,        // J3 windows by index
    J3SOrHd,   // the J3S sensor and the HD resizers (J7, J8)
    J4,        // the 1024 x 1024 sensors
    J6,        // predefined windows of 1504 x 1128
    P5,        // 2336 x 1728 windows by index
    Z5,        // 2336 x 1728 resized to 3840 x 2160
    Z10,       // 2560 x 1600, resized or by index
    Z10Fixed,  // 2560 x 1600 without a resizer
    Z7,        // 1280 x 864 sensors: Z7, TR7 and TR7M
    Z9,        // 1920 x 1080 sensors: Z9 and TR9M, resized or not
    Z16,       // 4704 x 3456
};

// Rows of the per-model defaults table (sensor_defaults.cpp), one per line of the
// defaults table; lines whose maximum size depends on the code or the sub-model
// are split so that a row holds plain values.
enum class DefaultsRow : uint8_t {
    Qv3,
    Qv4,
    Qv5,
    Qv7,
    Qv6,
    D3,
    D5,
    J3,
    J3Hd,
    J3Sub,
    J4,
    P5,
    KF12,
    KF13,
    KF14,
    BN,
    J3S,
    P3,
    P4,
    J6,
    J7,
    J8,
    J10,
    J10Fixed,  // never resized
    Z9,
    Z9Fixed,  // never resized
    TR9M,
    TR9MH,  // never resized
    Z5,
    Z5P5,
    Z7,
    TR7,
    TR7M,
    Z16,
    W7,
    W14,
    Count
};

// Rows of the maximum-size-after-binning table (sensor_constants.cpp).
enum class BinningRow : uint8_t {
    Qv4,
    P5,
    D5,
    J3,
    J4,
    P4,
    KF12,
    KF13,
    KF14,
    BN,
    J7,
    Z9,
    Z5,
    J10,
    J10Fixed,
    Z7,
    Z8,
    TR7,
    Z9Fixed,
    Z16,
    W7,
    Other,
    Count
};

// Which rows of the frame-rate choice (camera/rate_choice.cpp) pick the table of
// the minimum period; None: the model's period formula.
enum class RateRule : uint8_t {
    None,
    Qv3,
    Qv4,
    Qv5,
    Qv6,
    Qv7,
    D3,
    D5,
    J3,
    J4,
    J5,
    P3,
    P4,
    P5,
    J6,
    P7,
    P8,
    Z9,
    Z4,
    Z10,
    Z7,
    Z8,
    TR7M10,  // TR10, or TRM11 by a firmware-information bit
    TR7M20,
    TR7M40,
    TR9M10,  // TR10, or TR10pov on the TRMH firmware
    TR9M25,
};

// The live-view ring the camera keeps ahead of the recording area, in frames
// (F: the frame size at the maximum size) or sensor frames (S).
enum class LiveBuffer : uint8_t {
    None,
    Frames2,
    Frames4,
    Frames8,
    Frames12,
    SensorFrames,  // 12 S, or 18 S in 16 KiB blocks from firmware 154
    TrMini,        // 150 S; a fixed 24 MiB on the TRMH firmware
};

// How the camera reports its board temperature (driver parameter QVP_BOARD_TEMP).
enum class BoardTemperature : uint8_t {
    None,            // not available
    QuarterDegrees,  // parameter 69, 10-bit two's complement in quarter degrees
    Thermistor,      // parameter 1052 through the board thermistor table
    WholeDegrees,    // parameter 69 in degrees
    Hundredths,      // parameter 69 as it is, when the firmware-information variant byte is above 4
};

// Period and exposure rules of a few cameras of their own.
enum class TimingRule : uint8_t {
    Standard,
    Qv6,  // 1000 ns exposure margin, exposures in blocks of 19 steps
    D,    // 0.5 % read-out margin, own external-sync period
    J6,   // exposure margin of five row times
};

// Register-word cameras of the first hardware revisions.
enum class RegisterRevision : uint8_t {
    Later,
    Early,  // hardware revision up to 3: own sync-in flags
    First,  // hardware revision 0 (also Early): the exposure limit counts the rows
};

// --- How a settings write programs the camera ---------------------------------

// How the settings write of the binary-protocol cameras turns the record's
// window into sensor coordinates before the record goes out.
enum class SettingsRoi : uint8_t {
    None,         // the window goes out as it is
    J4,           // the J-group J4 camera: old-generation format, sensor variant and super-1024 rules
    J4Later,      // the later J4 cameras: the J4 rules of the new generation only
    J3S,          // scaled by the J3S ratio
    J3,           // a J3 window by HD ROI index
    J7,           // an HD class with its zoom
    J8,           // as J7 with the J8 classes
    J6,           // a predefined window of the J6 sensor
    P5,           // a P5 window by HD ROI index
    Z5,           // scaled by the Z5 ratio, or a Z5 window by index
    Z7,           // scaled by the Z7 ratio
    TR7,          // scaled by the TR7 ratio
    TR7M,         // TR7 with the mini height rule
    Z9,           // scaled by the Z9 ratio
    J10,          // scaled by the J10 ratio, or a J10 window by index
    ShutterOnly,  // no resizer: only the shutter line in real-size mode
    DarkRows,     // no resizer: the dark rows are added to the height
};

// How many DAC words a DAC set has on the port's DAC write.
enum class DacWords : uint8_t {
    None,         // no port DAC write (register-word, text-protocol cameras)
    Words10,      // 10
    Words17,      // 17
    Words10Or16,  // 10 with a sensor variant below 2, else 16
    Words16Or19,  // 19 with a sensor variant, else 16
    Words24,      // 24
    Words25Or27,  // 25 up to firmware 170 or with all gain sets equal, else 27
    Words18,      // 18
    Words20,      // 20
};

// Which size the resizer registers are computed from after a settings write.
enum class ResizeRoute : uint8_t {
    Zoom,         // the sensor window with the zoom route's margins
    Resized,      // the output window with the family's resizer margins
    Super1024,    // resized in super-1024 mode, else zoom
    NewGenIndex,  // resized on the new generation with an HD ROI index above 1, else zoom
    IndexAbove1,  // resized with an HD ROI index above 1, else zoom
    Index2,       // resized for HD ROI index 2, else zoom
};

// The margins the zoom route adds to the sensor window.
enum class ZoomAdjust : uint8_t {
    None,
    J4Delta,       // the J4 real-size margins
    J6Dark,        // 32 dark columns outside the predefined windows
    Dark32,        // 32 dark columns without dark-column correction
    DarkRowsCols,  // the dark rows, and 32 dark columns without dark-column correction
    TrMini,        // 24 columns
};

// The register-word cameras: each programs its registers its own way.
enum class RegisterWordModel : uint8_t { None, Qv3, Qv4, Qv5, Qv6, Qv7, D3, D, D5 };

// The ADC offset tables a camera keeps in its memory.
enum class AdcTables : uint8_t {
    None,
    Single,  // one byte per column of the maximum width
    Double,  // two bytes per column
};

// The calibration banks a model keeps: how many background, single-point and
// multi-point frames, their sample size, depth, ADC offset rows, second bank and
// native sensor size (calibration/calibration_layout.cpp holds the rows).
enum class CalibrationLayout : uint8_t {
    Qv0,
    Qv3,
    Qv4,
    Qv5,
    Qv6,
    Qv7,
    D3,
    D,
    D5,
    J3,
    J4,
    J5,
    Text,
    P3,
    P4,
    P5,
    J6,
    J10,
    Z9,
    Z4,
    Z5,
    Z10,
    Z7,
    TR7,
    TR7M,
    Z16,
    TR9M,
    PciX,
};

// How a camera keeps a copy of its CamCfg file in its flash: the oldest
// families' record directory of 512-byte blocks, the PCI-X board's image
// behind its own header, or the image of the binary-protocol families, packed
// for the camera's loader in one of its word layouts or in the J6 packs.
enum class CalibrationFlash : uint8_t { Directory, PciX, Pipe80, Pipe84, Pipe64, J6 };

// How a camera measures its background (dark-frame) bank: one value per way
// of stepping through exposures, periods, gain levels or sensor bands, split
// where the numbers of one way differ by line
// (camera/models/background_plan_rules.h holds them). None: the camera has
// nothing to measure on the host.
enum class BackgroundPlan : uint8_t {
    None,
    Qv3GainSteps,  // four gain levels, two period steps each
    Qv4,           // single-frame recordings and two steps per gain level, with and without exposure mode
    J4Periods,     // a list of periods at the shortest exposure
    J4Bands,       // one horizontal sensor band per slot
    J6Windows,     // the predefined windows, three periods each
    J3GainSteps,   // gain levels with two period steps each
    J5GainSteps,
    J5ClockSpeeds,    // the sensor clock speeds with their periods
    P3Pairs,          // the two period and exposure pairs of the P3 tables
    P5Periods,        // the P5 tables from an index chosen by the master clock
    CurrentSettings,  // one frame at the current exposure and period
    Z4Bands,          // sensor bands, each at a list of period and exposure steps
    P4Steps,          // a list of period and exposure pairs
    P4Periods,        // a list of periods read by the camera's address list
    P3GainSteps,      // gain levels with two period steps, then again in exposure mode
    P5GainSteps,
    Qv5,  // pixel gains, gain levels and two steps, with and without exposure mode
    Qv7,
    Qv6,
    D3,  // recordings bracketed by grabs
    D5,  // pixel gains and gain levels
    PciX,
};

// Where the time stamp of a frame comes from.
enum class TimeStamps : uint8_t {
    None,
    IrigBits,  // IRIG-B bits, one header byte per bit
    Binary,    // the frame header of the binary-protocol cameras: 1588, a time-code text
    Border,    // the per-frame metadata block of the text-protocol cameras
};

// --- Rows of the rule tables that key on a camera's line -------------------------

// The sensor line of a camera: which DAC tables and factory defaults it takes
// at open (driver/camera_object/default_settings.cpp), which DAC check runs
// before its recordings (camera/acquisition_rules.h), and the few habits of
// one body that the rules name (the J6's pipeline bits, the QV4's frame count).
enum class SensorLine : uint8_t {
    None,  // code 0, the D camera, the J camera with the Z10 sensor, J3 bodies of sub-models above 3
    Qv3,
    Qv4,
    Qv5,
    Qv6,
    Qv7,
    D3,
    D5,
    J3,
    J4,
    J5,
    J6,
    P3,
    P4,
    P5,
    Z7,
    TR7M,
    Z9,
    TR9M,
    Z10,
    Z16,
    W7,
    W14,
    Text,  // the KF and BN cameras
};

// How the live buffer's second image is found (COrvCamera::LiveSecondImageAddress),
// one rule per sensor layout.
enum class LiveSecond : uint8_t {
    ByDepth,            // the region at its pixel depth, three frames
    AddressListEntry3,  // the old P family: entry 3 of the camera's address list
    AddressListEntry7,  // the old P family: entry 7
    J3Window,           // pack10 of the J3 window, x7 / x3
    J3Early,            // pack10 of the region or the J3 window of HD ROI 2, x7 / x3
    P5,                 // pack10 of the P5 window plus dark columns, x7 / x3
    Z5,
    J10,  // 5/4 with dark rows and columns, x7 / x5
    Z7,
    TrMini,     // pack10 (+ 128 from firmware 197), x7
    Z9,         // pack10, x7
    J4,         // the J4 body's rules, x7 / x5
    NewGenP4,   // pack10 with dark rows and columns, x7 / x5
    Resized10,  // 5/4 with dark rows and columns of the resizer's window, x7 / x5
};

// When raw mode drops the resizer (COrvCamera::NeutraliseProcessing).
enum class RawDrop : uint8_t {
    Never,
    Always,
    HdRoi2,
    HdRoiAbove1,
    KeepZoomAndSuper1024,
    KeepZoom,
    KeepZoomOrNoSuper1024,
};

// How a J-group frame of a download is stored, per sample (c: the frame's
// pixels with their dark columns and rows).
enum class DownloadBytes : uint8_t {
    ByFormat,  // 9c/8, 5c/4 or c by format and depth
    J3Early,   // firmware above 66: 5c/4, depth 10; else c, depth 8
    Packed10,  // 5c/4
    Twelve,    // 3c/2, depth 12
    NewGen10,  // new generation 5c/4; else c, or h (DC + L) for the wide variant
    Hd10,      // 5c/4; HD ROI 0 or 1 sizes the frame from the plain region
};

// --- What the port plug-ins read ----------------------------------------------

// The gain word a new-generation camera's tone curve is built with (the port's
// colour filter): the gain level as it is, or a rule of the camera's sensor
// clock, firmware and registers.
enum class ToneGain : uint8_t {
    AsSet,                         // the gain level as it is
    ExtraStepAbove230MHz,          // the extra gain step with a sensor clock above 230 MHz
    ExtraStepAbove200MHz,          // the extra gain step with a sensor clock above 200 MHz
    ZeroAbove170WithReg1111Clear,  // 0 on firmware above 170 while register 0x1111 is 0
    Zero,                          // always 0
};

// What a J camera merges itself when no firmware-information block says so, on
// firmware that merges at all.
enum class CameraMerges : uint8_t {
    None,
    Pairs,           // exposure pairs (exposure mode 3)
    PairsAndFrames,  // exposure pairs and the frames of exposure mode 2
};

// How the discovery of the Gigabit-Ethernet transports takes a reply that
// reports the model code as its camera type.
enum class DiscoveryList : uint8_t {
    NotListed,
    J,              // the J discovery lists it
    P,              // the P discovery lists it
    PWithLinkKind,  // the P discovery lists it; the reply's link kind may put it on the 10/100 link
};

// How a frame the camera processed itself (pipeline frames and decoded JPEG
// frames of the J read-out) is cut out of the transfer: one value per
// extraction rule and dark-column count (camera/models/j_processed_rules.h).
enum class JProcessedRow : uint8_t {
    Copy,           // the transfer is the image (no extraction)
    J4,             // the J4 extractions
    J3Wide,         // the J3S extraction, the J4 one at native geometry
    P5,             // the P5 window: plain copy, HD-window copy or the 32-column form
    Z5P5,           // the P5 window without the 32-column form
    Z5,             // past the Z5 dark columns, four rows down (none native)
    J10,            // past the J10 dark columns and the dark rows
    J10Window,      // as J10 with the rows of the transfer plan when not native
    J10NativeOnly,  // as J10 at native geometry, else the transfer is the image
    Z7,             // past the Z7 dark columns, two rows down (none native)
    TR7,            // as Z7 past the TR7 dark columns
    Z9,             // past the Z9 dark columns
    Z9Fixed,        // as Z9 past 32 dark columns
    Z16,            // past 32 dark columns, no dark rows in the conversion
    J6,             // the J6 extraction
    Hd,             // the HD windows: the J4 extraction native, else the plan's offsets
};

// How the rows that carry the camera's header in a processed frame are
// repaired (camera/models/j_processed_rules.h).
enum class JHeaderRows : uint8_t {
    Pairs,               // the first two rows from the next two, the last two from the two before
    Cascade,             // the header bytes of rows 1 and 0 from the row below (at zoom 100)
    CascadeHdRoiExempt,  // as Cascade, only with the current HD ROI index 2 or more
    CascadeExtra,        // as Cascade, with extra pixels of row 0 under noise reduction
    CascadeHdRoiExemptExtra,
    CascadeWholeRow,  // as Cascade; under noise reduction the whole row 0, with or without IRIG and AE
};

// The PCI-X read-out's rules of a board (camera/models/pcix_rules.h).
enum class PciXRow : uint8_t { None, W7, W14 };

// The D-family read-out's rules of a line (camera/models/d_read_rules.h).
enum class DReadRow : uint8_t { None, D3, D, D5 };

// How a line is calibrated for the current conditions (camera/models/current_cal_rules.h).
enum class CurrentCalRow : uint8_t { Qv, Qv3, Qv4, Qv5, Qv6, D3, D, D5, Text, J, J4, J6, P, P4, Z4Pad, Mini, PciX };

// How a model measures its pixel sensitivity under a flat field
// (camera/models/sensitivity_rules.h): the levels it records, the settings
// they run with and the progress they report.
enum class SensitivityRow : uint8_t {
    Qv0,        // no levels, 8-bit settings
    Qv3Single,  // the first QV3 boards: one level
    Qv3,
    Qv4,
    Qv5,
    Qv6,
    D3,
    D5,
    Text,      // the KF and BN cameras
    J3,        // two periods at a fixed exposure, then the ratio step
    Deep,      // no levels, 10-bit settings
    Deep8,     // no levels, 8-bit settings (the old-generation J4)
    J5,        // two periods with the DACs rewritten, then the ratio step
    J5Clocks,  // two periods of the J5 table of the clock speed
    P3,        // as J3
    P3Tables,  // the new-generation P3: the P3 tables
    P5,        // as J5
    P5Tables,  // two periods of the P5 table of the master clock
    Z5,        // no levels
    Z5Tables,  // as P5Tables, the period first widened
    J6,        // one level per step of the current window, with the shutter-line repair
    PciX,      // one level at the current pixel depth
};
