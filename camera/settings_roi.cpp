// Legend: S (s in the helpers) the settings record whose window is converted;
// x, y, w, h the window's column, row, width and height before a conversion;
// k the binning factor (the binning index + 1).
#include "camera/settings_roi.h"

#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "camera/size_rules.h"

namespace {

using sizes::kSensor1016Width;
using sizes::kSuper1024Width;
constexpr uint32_t kDarkCols1016 = 40, kExtraCols1016 = 8;  // a 1016-wide window
constexpr uint32_t kDarkColsNarrow = 32;                    // the 1016-wide read-out's dark columns
constexpr uint32_t kDarkColsWide = 64, kExtraColsWide = 32;
constexpr uint32_t kUnfoldAlign = 4;  // an unfolded position keeps a multiple of 4
constexpr uint32_t kBinning3x3 = 2;   // the binning the camera cannot do itself
constexpr uint32_t kSensorVariantNarrow = 1;

// The window of S and its binning index.
struct Window {
    // A reference, so Unfold edits the caller's record directly.
    _CAMERA_SETTINGS& s;
    uint32_t k() const { return s.nBinning + 1; }
    // The binned window given back in unbinned sensor rows and columns.
    void Unfold() {
        // k() reads nBinning each time, so the index must be cleared last. With index 2, k is 3
        // and a column of 10 becomes 30, aligned down to 28.
        s.nRoiX = roi::AlignDown(s.nRoiX * k(), kUnfoldAlign);
        s.nRoiY = roi::AlignDown(s.nRoiY * k(), kUnfoldAlign);
        s.nRoiWidth *= k();
        s.nRoiHeight *= k();
        s.nBinning = 0;
    }
};

// The width rule of the 1024 x 1024 sensors' new generation and real-size windows.
uint32_t WidthRule(const CameraView& cam, _CAMERA_SETTINGS& s) {
    // A 1016-wide window grows to 1024 and takes 40 dark columns, whatever the mode. The return
    // value is the dark column count; the width is changed as a side effect.
    if (s.nRoiWidth == kSensor1016Width) {
        s.nRoiWidth += kExtraCols1016;
        return kDarkCols1016;
    }
    if (cam.file.bSuper1024 != 0) return kDarkColsNarrow;
    // The 32 extra columns are sensor columns, so a binned width grows by its share: 32 unbinned,
    // 16 at binning index 1.
    s.nRoiWidth += kExtraColsWide / (s.nBinning + 1);
    return kDarkColsWide;
}

// The new generation's J4 rule: in super-1024 mode a 1016-wide window reads
// 1024 columns from column 0, else the width rule.
uint32_t J4NewRule(const CameraView& cam, _CAMERA_SETTINGS& s) {
    // Widths other than 1016 stay as they are in this mode, and the dark columns are 32 either
    // way.
    if (cam.file.bSuper1024 != 0 && !cam.RealSize()) {
        if (s.nRoiWidth == kSensor1016Width) {
            s.nRoiWidth = kSuper1024Width;
            s.nRoiX = 0;
        }
        return kDarkColsNarrow;
    }
    return WidthRule(cam, s);
}

// Runs a conversion whose outputs are the same fields as its inputs. The window is copied first,
// so that writing one output cannot change an input still to be read.
template <typename Convert>
void Ratio(_CAMERA_SETTINGS& s, Convert convert) {
    const uint32_t x = s.nRoiX, y = s.nRoiY, w = s.nRoiWidth, h = s.nRoiHeight;
    convert(x, y, w, h, s.nRoiX, s.nRoiY, s.nRoiWidth, s.nRoiHeight);
}

}  // namespace

// Converts the window in place by the family's rule, then adds the dark rows where the family
// reads them, and reports what else the read-out must follow. S no longer holds the user's window
// afterwards, and a second call would convert it and add the dark rows again. darkCols stays empty
// when the family's branch sets no count, which is different from a count of 0.
SensorWindowChange ToSensorWindow(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const bool realSize = cam.RealSize();
    const bool newGen = cam.id.newGen != 0;
    const uint32_t index = S.nHdRoi;
    Window win{S};
    SensorWindowChange out;
    // Called after a branch has finished converting, because unfolding would multiply the dark
    // rows and a conversion would treat them as image rows.
    auto darkRows = [&] { S.nRoiHeight += cam.darkRows; };

    switch (cam.traits.settingsRoi) {
    case SettingsRoi::None: break;
    case SettingsRoi::J4:
        // The old generation reads 8-bit grey frames and bins 3 x 3 in the driver.
        if (!newGen) {
            S.nImgFormat = 0;
            S.nPixDepth = 8;
        }
        // Unfolding comes before the width rule, which divides its extra columns by the binning
        // factor still in the record.
        if (S.nBinning == kBinning3x3) win.Unfold();
        // Old cameras of variant 0 leave here with neither dark rows nor a dark column count.
        if (!newGen && cam.file.nSensorVariant == 0) break;
        // Old cameras above variant 1 get 40 dark columns with the width untouched; variant 1
        // shares the new generation's rule.
        if (!newGen && cam.file.nSensorVariant > kSensorVariantNarrow)
            out.darkCols = kDarkCols1016;
        else
            out.darkCols = J4NewRule(cam, S);
        darkRows();
        break;
    case SettingsRoi::J4Later:
        if (S.nBinning == kBinning3x3) win.Unfold();
        // The old generation gets the dark rows below but no dark column count.
        if (newGen) out.darkCols = J4NewRule(cam, S);
        darkRows();
        out.shutterLine = realSize;
        break;
    case SettingsRoi::J3S:
        if (realSize) {
            out.darkCols = WidthRule(cam, S);
        } else {
            // The size must be multiplied before nBinning is cleared, since k() would then return
            // 1. The ratio conversion therefore sees the unbinned size.
            S.nRoiWidth *= win.k();
            S.nRoiHeight *= win.k();
            S.nBinning = 0;
            Ratio(S, J3SResizedToRealROI);
            out.darkCols = kDarkColsNarrow;
        }
        darkRows();
        out.shutterLine = realSize;
        break;
    case SettingsRoi::J3:
        // When the index rule does not apply, the window passes through unchanged.
        if (!realSize && sizes::J3IndexRule(cam, S))
            J3IndexToRealROI(index, S.nRoiX, S.nRoiY, S.nRoiWidth, S.nRoiHeight);
        break;
    case SettingsRoi::J7:
    case SettingsRoi::J8: {
        const bool j7 = cam.traits.settingsRoi == SettingsRoi::J7;
        if (realSize) {
            out.darkCols = WidthRule(cam, S);
        } else {
            // Both conversions below work on an unbinned window, so any binning is unfolded here,
            // not just 3 x 3.
            if (S.nBinning != 0) win.Unfold();
            if (S.nHdZoom2R != 0) {
                // The copies serve the same purpose as in Ratio: the outputs overwrite the input
                // fields.
                const uint32_t x = S.nRoiX, y = S.nRoiY, w = S.nRoiWidth, h = S.nRoiHeight;
                (j7 ? J7ResizedToRealROI : J8ResizedToRealROI)(index, x, y, w, h, S.nRoiX, S.nRoiY, S.nRoiWidth,
                                                               S.nRoiHeight);
            } else {
                (j7 ? J7IndexToRealROI : J8IndexToRealROI)(index, S.nHdZoom, S.nHdZoomX, S.nHdZoomY, S.nRoiX, S.nRoiY,
                                                           S.nRoiWidth, S.nRoiHeight);
            }
            out.darkCols = kDarkColsNarrow;
        }
        darkRows();
        out.shutterLine = realSize;
        break;
    }
    // The conversion works in unbinned pixels, but the record keeps its binning. At index 1 a
    // width of 640 goes in as 1280, and the converted position and size are halved again
    // afterwards.
    case SettingsRoi::J6: {
        // The camera bins 2 x 2 itself; a 3 x 3 binning is read whole.
        if (S.nBinning == kBinning3x3) {
            S.nRoiWidth *= win.k();
            S.nRoiHeight *= win.k();
            S.nBinning = 0;
        }
        // Taken after the 3 x 3 case has cleared the binning, so that case divides by 1 below.
        const uint32_t k = win.k();
        J6ResizedToRealROI(newGen ? 1 : 0, realSize ? 1 : 0, S.nRoiWidth * k, S.nRoiHeight * k, S.nRoiX, S.nRoiY,
                           S.nRoiWidth, S.nRoiHeight);
        S.nRoiX /= k;
        S.nRoiY /= k;
        S.nRoiWidth /= k;
        S.nRoiHeight /= k;
        break;
    }
    case SettingsRoi::P5:
        // Indexes 0 and 1 keep the window as it is.
        if (!realSize && index > 1) P5IndexToRealROI(index, S.nRoiX, S.nRoiY, S.nRoiWidth, S.nRoiHeight);
        out.shutterLine = realSize;
        break;
    case SettingsRoi::Z5:
        if (!realSize) {
            S.nBinning = 0;
            // Indexes 0 and 1 convert the record's own window by ratio; higher ones take the
            // sensor window that belongs to the index.
            if (index <= 1)
                Ratio(S, Z5ResizedToRealROI);
            else
                Z5IndexToRealROI(index, S.nRoiX, S.nRoiY, S.nRoiWidth, S.nRoiHeight);
        }
        out.shutterLine = realSize;
        break;
    case SettingsRoi::Z7:
    case SettingsRoi::TR7:
    case SettingsRoi::Z9:
        if (!realSize) {
            // The binning index is dropped without multiplying the size by k, so the conversion
            // receives the width and height as the record holds them.
            S.nBinning = 0;
            if (cam.traits.settingsRoi == SettingsRoi::Z7)
                Ratio(S, Z7ResizedToRealROI);
            else if (cam.traits.settingsRoi == SettingsRoi::TR7)
                Ratio(S, TR7ResizedToRealROI);
            else
                Ratio(S, Z9ResizedToRealROI);
        }
        out.shutterLine = realSize;
        break;
    case SettingsRoi::TR7M:
        if (!realSize) {
            S.nBinning = 0;
            const bool mini = cam.TrMiniWindow();
            // Ratio passes just the eight window values, so the lambda carries the extra mini
            // argument along.
            Ratio(S, [mini](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry, uint32_t& rw,
                            uint32_t& rh) { TR7MResizedToRealROI(mini, x, y, w, h, rx, ry, rw, rh); });
        }
        out.shutterLine = realSize;
        break;
    case SettingsRoi::J10:
        if (!realSize) {
            S.nBinning = 0;
            if (index <= 1)
                Ratio(S, J10ResizedToRealROI);
            else
                J10IndexToRealROI(index, S.nRoiX, S.nRoiY, S.nRoiWidth, S.nRoiHeight);
        }
        // The dark rows are added in real size too, where the window itself is not converted.
        darkRows();
        out.shutterLine = realSize;
        break;
    case SettingsRoi::ShutterOnly: out.shutterLine = realSize; break;
    case SettingsRoi::DarkRows:
        darkRows();
        out.shutterLine = realSize;
        break;
    }
    return out;
}
