// Legend: s the settings record; P, Q its two pipeline flag words as they are
// rewritten; Bit(n) the word with bit n set.
#include "ports/common/pipeline_words.h"

#include "camera/camera_file.h"

namespace qvport {
namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

void SetBit(uint32_t& word, int n, bool on) { word = on ? word | Bit(n) : word & ~Bit(n); }

// Word 724 (P).
constexpr int kPipeNoiseRed = 0;       // background subtraction
constexpr int kPipeSensitivity = 1;    // pixel-sensitivity correction
constexpr int kPipeDepthOrResize = 4;  // mini resizer: deep pixels, or the resizer in use
constexpr int kPipeResizerLow = 6;     // mini resizer in use: bits 6 and 7
constexpr int kPipeResizerHigh = 7;
constexpr int kPipeJpeg = 10;  // mini resizer: JPEG on; others: cleared on colour
constexpr int kPipePlus = 11;
constexpr int kPipeResizer = 19;  // the camera resizer in use
constexpr int kPipeGreyFormat = 20;
constexpr int kPipeXdr = 23;
constexpr int kPipeMono = 24;
constexpr int kPipeFormat0or2 = 25;
constexpr int kPipeColour = 26;
constexpr int kPipeProductF = 30;
constexpr uint32_t kTrMiniColourCleared = 0xEEFFFBFFu;  // bits 10, 24 and 28
constexpr uint32_t kTrMiniResizerBits = 0x10000010u;    // bits 4 and 28
constexpr uint32_t kPipeKeptWhenOff = 0x1000u;          // what survives with the pipeline off
constexpr uint32_t kPipeOffBits = 0x5100400u;           // and what it is then
constexpr uint32_t kPipeGreyBits = 0x1100000u;          // bits 20 and 24
constexpr uint32_t kPipeMonoBits = 0x5000400u;          // bits 10, 24 and 26

// Word 872 (Q).
constexpr int kPipe2Xdr = 8;
constexpr int kPipe2GreyMark = 15;
constexpr int kPipe2On = 26;
constexpr uint32_t kPipe2Exdr = 0x4100u;  // bits 8 and 14

// Pixel depths at which the camera merges extended exposures by itself.
constexpr uint32_t kXdrDepthLow = 9, kXdrDepthHigh = 16, kXdrDepthAbove = 24;
constexpr uint32_t kDepth11 = 11, kDepth12 = 12, kDepthAbove30 = 30;
constexpr uint32_t kTrMiniDeepPixels = 16;

PipelineWords TrMiniWords(const PipelineCamera& cam, const _QV_SETTINGS& s) {
    uint32_t P = s.nPipeFlags;
    if ((P & kPipeInUse) == 0) return {0, 0};
    SetBit(P, kPipeSensitivity, s.bNoiseRed != 0 || s.bNoiseSens != 0);
    if (cam.colourSensor) {
        P &= kTrMiniColourCleared;
        if (s.nPixDepth > kTrMiniDeepPixels)
            P |= Bit(kPipeDepthOrResize);
        else if (P & (Bit(kPipeResizerLow) | Bit(kPipeResizerHigh)))
            P |= kTrMiniResizerBits;
        else
            P &= ~Bit(kPipeDepthOrResize);
        if (s.nJpeg != 0) P |= Bit(kPipeJpeg);
    } else {
        P |= Bit(kPipeMono);
        P &= ~Bit(kPipeDepthOrResize);
    }
    return {P, 0};
}

PipelineWords NewGenerationWords(const PipelineCamera& cam, const _QV_SETTINGS& s) {
    uint32_t P = s.nPipeFlags;
    uint32_t Q = s.nPipeFlags2;
    if ((P & kPipeInUse) == 0) {
        Q &= ~Bit(kPipe2On);
        P = (P & kPipeKeptWhenOff) | kPipeOffBits;
    } else {
        SetBit(P, kPipeNoiseRed, s.bNoiseRed != 0);
        SetBit(P, kPipeSensitivity, s.bNoiseSens != 0);
        SetBit(P, kPipePlus, s.bPlus != 0);
        if (cam.camXdr || cam.widePixels || cam.camExdr) {
            const uint32_t depth = s.nPixDepth;
            if (s.nExpMode == kExpModeXdr && s.bRawFormatReplaced != 0) {
                Q &= ~Bit(kPipe2Xdr);
                P &= ~Bit(kPipeXdr);
            } else if (s.nExpMode == kExpModeXdr) {
                P |= Bit(kPipeXdr);
                SetBit(Q, kPipe2Xdr, (depth >= kXdrDepthLow && depth <= kXdrDepthHigh) || depth > kXdrDepthAbove);
            } else if (s.nExpMode == kExpModeExdr) {
                Q |= kPipe2Exdr;
                P &= ~Bit(kPipeXdr);
            } else {
                P &= ~Bit(kPipeXdr);
                SetBit(Q, kPipe2Xdr,
                       cam.widePixels && (depth == kDepth11 || depth == kDepth12 || depth > kDepthAbove30));
            }
        }
        if (cam.colourSensor) {
            P &= ~Bit(kPipeJpeg);
            P |= Bit(kPipeColour);
            SetBit(P, kPipeFormat0or2, s.nImgFormat == 0 || s.nImgFormat == 2);
            if (s.nImgFormat <= 1) {
                P |= kPipeGreyBits;
                SetBit(Q, kPipe2GreyMark, (P & Bit(kPipeResizer)) != 0);
            } else {
                P &= ~kPipeGreyBits;
                Q &= ~Bit(kPipe2GreyMark);
            }
        } else {
            P |= kPipeMonoBits;
            SetBit(P, kPipeFormat0or2, s.nImgFormat == 0);
            P |= Bit(kPipeGreyFormat);
            Q &= ~Bit(kPipe2GreyMark);
        }
        Q |= Bit(kPipe2On);
    }
    if (cam.productF) P |= Bit(kPipeProductF);
    return {P, Q};
}

}  // namespace

PipelineWords ComputePipelineWords(const PipelineCamera& cam, const _QV_SETTINGS& s) {
    return cam.trMini ? TrMiniWords(cam, s) : NewGenerationWords(cam, s);
}

}  // namespace qvport
