// Legend: S the settings record whose window is converted; x, y, w, h its
// window before the conversion.
#include "calibration/calibration_roi.h"

#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "camera/size_rules.h"

namespace {

// The 1024 x 1024 sensors calibrate 1016 rows (8 dark rows) with 32 dark columns.
constexpr uint32_t kSensorRows = 1024;
constexpr uint32_t kCalibrationRows = 1016;
constexpr uint32_t kSensorColumns = 1024;
constexpr uint32_t kCalibrationDarkRows = 8;
constexpr uint32_t kCalibrationDarkCols = 32;
// The index that the window classes start at (0 and 1 are the resized window).
constexpr uint32_t kFirstIndexedRoi = 2;
// The first rows of a J10 sensor frame are not part of the image.
constexpr uint32_t kJ10TopRows = 8;

struct Window {
    uint32_t x, y, w, h;
};

Window WindowOf(const _CAMERA_SETTINGS& S) { return {S.nRoiX, S.nRoiY, S.nRoiWidth, S.nRoiHeight}; }

// Runs a converter that works from the window itself. The result starts as the input, so an output
// the converter leaves alone keeps the settings' value, and it is a separate object, so writing
// one output cannot disturb an input still to be read.
template <typename Convert>
Window Converted(const _CAMERA_SETTINGS& S, Convert convert) {
    const Window in = WindowOf(S);
    Window out = in;
    convert(in.x, in.y, in.w, in.h, out.x, out.y, out.w, out.h);
    return out;
}

// The counterpart for converters that work from a window index: they receive no input window, only
// outputs preloaded with the settings' values.
template <typename Convert>
Window Indexed(const _CAMERA_SETTINGS& S, uint32_t index, Convert convert) {
    Window out = WindowOf(S);
    convert(index, out.x, out.y, out.w, out.h);
    return out;
}

// The real window of the ratio families and of J10, shared by both operations;
// none for the other families.
std::optional<Window> RatioWindow(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    switch (cam.traits.roiFamily) {
    case RoiFamily::J10:
        // Indexes 0 and 1 mean the resized window, which is converted from its coordinates; from 2
        // on the index alone selects the window.
        return S.nHdRoi >= kFirstIndexedRoi ? Indexed(S, S.nHdRoi, J10IndexToRealROI)
                                            : Converted(S, J10ResizedToRealROI);
    case RoiFamily::Z7: return Converted(S, Z7ResizedToRealROI);
    case RoiFamily::TR7: return Converted(S, TR7ResizedToRealROI);
    case RoiFamily::TR7M: {
        // This converter takes the mini-window state as an extra first argument, so a lambda binds
        // it to fit the signature Converted calls.
        const bool mini = cam.TrMiniWindow();
        return Converted(
            S, [mini](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry, uint32_t& rw,
                      uint32_t& rh) { TR7MResizedToRealROI(mini, x, y, w, h, rx, ry, rw, rh); });
    }
    case RoiFamily::Z9:
    case RoiFamily::TR9M: return Converted(S, Z9ResizedToRealROI);
    // Listed one by one rather than under a default, so a compiler that checks enum switches can
    // point out a family added later.
    case RoiFamily::None:
    case RoiFamily::J6:
    case RoiFamily::J3:
    case RoiFamily::J8:
    case RoiFamily::J7:
    case RoiFamily::P5:
    case RoiFamily::J3S:
    case RoiFamily::J4:
    case RoiFamily::Z5: break;
    }
    return std::nullopt;
}

void Store(_CAMERA_SETTINGS& S, const Window& w) {
    S.nRoiX = w.x;
    S.nRoiY = w.y;
    S.nRoiWidth = w.w;
    S.nRoiHeight = w.h;
}

}  // namespace

// Works on a copy and leaves S unchanged. For J10 the rows above the image are added back: a
// converted y of 100 gives a native y of 108.
std::optional<RoiOrigin> NativeRoiOrigin(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const std::optional<Window> real = RatioWindow(cam, S);
    if (!real) return std::nullopt;
    const uint32_t top = cam.traits.roiFamily == RoiFamily::J10 ? kJ10TopRows : 0;
    return RoiOrigin{real->x, real->y + top};
}

// Changes S in place but leaves its index and zoom fields alone, so for the families converted
// from x, y, w and h a second call would start from the already converted window. Save the
// settings first if the old window is needed.
CalibrationGeometry ToCalibrationRoi(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const uint32_t index = S.nHdRoi;
    switch (cam.traits.roiFamily) {
    case RoiFamily::J4:
        // Only a height of exactly 1024 is cut, to 1016, which with the 8 dark rows makes 1024
        // again; a 512-row window keeps its height.
        if (S.nRoiHeight == kSensorRows) S.nRoiHeight = kCalibrationRows;
        return {.maxHeight = kCalibrationRows, .darkRows = kCalibrationDarkRows, .darkCols = kCalibrationDarkCols};
    case RoiFamily::J3S:
        Store(S, Converted(S, J3SResizedToRealROI));
        return {.maxWidth = kSensorColumns,
                .maxHeight = kCalibrationRows,
                .darkRows = kCalibrationDarkRows,
                .darkCols = kCalibrationDarkCols};
    case RoiFamily::J3:
        // When the rule does not hold, the window stays as the settings have it.
        if (sizes::J3IndexRule(cam, S)) Store(S, Indexed(S, index, J3IndexToRealROI));
        return {};
    case RoiFamily::J7:
    case RoiFamily::J8: {
        const bool j7 = cam.traits.roiFamily == RoiFamily::J7;
        // A nonzero nHdZoom2R selects the conversion from window coordinates, which still needs
        // the index; at zero the index and the three other zoom fields determine the window.
        if (S.nHdZoom2R != 0) {
            Store(S, Converted(S, [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,
                                      uint32_t& rw, uint32_t& rh) {
                      (j7 ? J7ResizedToRealROI : J8ResizedToRealROI)(index, x, y, w, h, rx, ry, rw, rh);
                  }));
        } else {
            Window out = WindowOf(S);
            (j7 ? J7IndexToRealROI : J8IndexToRealROI)(index, S.nHdZoom, S.nHdZoomX, S.nHdZoomY, out.x, out.y, out.w,
                                                       out.h);
            Store(S, out);
        }
        // darkRows is left absent, so the camera's own count stays in force.
        return {.maxWidth = kSensorColumns, .maxHeight = kSensorColumns, .darkCols = kCalibrationDarkCols};
    }
    case RoiFamily::J6: {
        Window out = WindowOf(S);
        // Only the width and height go in as inputs; x and y are just the starting values of the
        // outputs. newGen is reduced to 0 or 1 for the call.
        J6ResizedToRealROI(cam.id.newGen != 0 ? 1 : 0, 0, S.nRoiWidth, S.nRoiHeight, out.x, out.y, out.w, out.h);
        Store(S, out);
        return {};
    }
    case RoiFamily::P5:
        // Indexes 0 and 1 leave the window untouched here, unlike Z5 below, which converts it in
        // that case too.
        if (index >= kFirstIndexedRoi) Store(S, Indexed(S, index, P5IndexToRealROI));
        return {};
    case RoiFamily::Z5:
        Store(S, index >= kFirstIndexedRoi ? Indexed(S, index, Z5IndexToRealROI) : Converted(S, Z5ResizedToRealROI));
        return {};
    case RoiFamily::None:
    case RoiFamily::J10:
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::TR7M:
    case RoiFamily::Z9:
    case RoiFamily::TR9M:
        // RoiFamily::None yields no window, so S stays as it was. For J10 the stored y is the
        // converter's own, without the 8 rows NativeRoiOrigin adds.
        if (const std::optional<Window> real = RatioWindow(cam, S)) Store(S, *real);
        return {};
    }
    return {};
}
