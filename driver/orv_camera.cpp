/*
 * Sets a camera object's starting state, frees the one buffer left to its destructor, and gathers
 * its members into the view that the sizing and timing computations take. Traits are resolved from
 * the identity words and stored, and View hands out that stored result, so ResolveTraits has to
 * run after those words are set and before anything relies on a view's traits. A view reaches the
 * port only through a function and context pair, so its user needs no knowledge of the port class.
 */
#include "driver/orv_camera.h"

#include <cstdlib>
#include <cstring>

#include "driver/xport.h"

namespace {

// 65536 stands for 1.0, so 1.5 would be 0x18000. In the row-major default matrix it fills entries
// 0, 4 and 8, the diagonal, which makes the identity matrix.
constexpr uint32_t kFixedOne = 0x10000;  // 1.0 in 16.16 fixed point

// Processing values of a camera that has never entered raw mode.
constexpr RAW_MODE_SAVE kRawModeDefaults{
    .nImgFormat = 2,
    .nPixDepth = 24,
    .nDynamicNr = 0,
    .nDynamicNr2 = 0,
    .nSharpen = 0,
    .nGammaWord = 0x000A000A,
    .nGammaLevelWord = 0x00400300,
    .nBrightness = 25,
    .nContrast = 10,
    .nHue = 180,
    .nSaturation = 10,
    .anColorMatrix = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne},
    .nImgZoom = 100,
    .nGaussFlt = 0,
    .nCiMode = 0,
    .nCiThr = 255,
    .nJpeg = 0,
    .nLut = 0,
    .bIrig = 0,
};

// The camera's port as the parameter source of its view.
int32_t ReadPortParameter(void* port, uint32_t id, uint32_t* value) {
    // The cast back is valid because View stores a CXPort pointer as the context. There is no null
    // test here: View installs this function only when a port is bound.
    return static_cast<CXPort*>(port)->GetPortParameter(id, value);
}

}  // namespace

// Every member starts at zero (pointers null), including those the first open
// fills; the few with other construction values are set below.
COrvCamera::COrvCamera()
    : m_nCamProcLevel(0),
      m_nShutterRow(-2),
      m_nLastCmpRatio(0),
      m_bCalibFmt2(0),
      m_nPcxSpeedLimit(100),
      m_pPort(nullptr),
      m_apWorkBuf{},
      m_apBkgBuf{},
      m_apBkgBuf2{},
      m_apPscBuf{},
      m_apCurBkgBuf{},
      m_pCurGainBuf(nullptr),
      m_apAdcOffsetBuf{},
      m_nCalRoiHeight(0),
      m_nCalRoiWidth(0),
      m_hQueueThread(nullptr),
      m_bQueueStop(0),
      m_hQueueSem(nullptr),
      m_pQueueHead(nullptr),
      m_pQueueTail(nullptr),
      m_CamFile{},
      m_DefSettings{},
      m_nEnumState(0),
      m_EnumItem{},
      m_nMemSize(0),
      m_nPortVersion(0),
      m_nParam1005(1),
      m_nFlashSize(0),
      m_nParam1009(0),
      m_nParam1054(0),
      m_bPlusChanged(0),
      m_nDarkCols(0),
      m_nDarkRows(0),
      m_nParam1057(0),
      m_nParam1059(0),
      m_bFirstGrab(0),
      m_bJ6Compressed(0),
      m_nIrigSyncPeriod(0),
      m_bFixedClockSpeed(0),
      m_bDarkAcquire(0),
      m_bRecording(0),
      m_bTriggerActive(0),
      m_bWriteDACs(0),
      m_bVendorDefaults(0),
      m_anDacCache{},
      m_nDacCheck10State(0),
      m_bVablAuto(0),
      m_nAdcState(-1),
      m_bAdcWriteHold(0),
      m_nCamState(QV_STATE_NONE),
      m_bRecordEnded(0),
      m_pfnProgress(nullptr),
      m_pProgressCtx(nullptr),
      m_nProgressCur(0),
      m_nProgressTotal(0),
      m_bAbortOp(0),
      m_pfnNotifyEx(nullptr),
      m_pNotifyExCtx(nullptr),
      m_pfnAnnounce(nullptr),
      m_pAnnounceCtx(nullptr),
      m_abFrameHeader{},
      m_nFrameAeSteps(0),
      m_bFrameTimeValid(0),
      m_nFrameMarker(0),
      m_pActiveBkgBuf(nullptr),
      m_pActiveGainBuf(nullptr),
      m_nActiveCalIndex(0),
      m_nCamInfo22(0),
      m_BorderData{},
      m_abSensorRegs{},
      m_bSensorRegsSynced(0),
      m_RawModeSave(kRawModeDefaults),
      m_RawWriter{},
      m_Stats{},
      m_anTimingWords{},
      m_anClockMul{1, 1, 1, 1},
      m_anClockDiv{1, 1, 1, 1},
      m_anExpPhaseOfs{},
      m_nPeriodPhase(0),
      m_apMultiPscBuf{},
      m_apRefBuf{},
      m_Xdr(),
      m_FwInfo{},
      m_nClockSpeedIdx(kClockSpeedNone),
      m_bCurCalAcquire(0),
      m_bAeChanged(1),
      m_bMTStartPending(0),
      m_bLive(0),
      m_bRawReadTimestamps(0),
      m_pXCalBuf(nullptr),
      m_nParam2002(0),
      m_nParam2003(0),
      m_nParam2004(0),
      m_hImg(nullptr),
      m_bSyncOutOverride(0),
      m_bDacSetsEqual(0),
      m_bNoRateTables(0),
      m_anBkgGain{},
      m_nParam2022(0),
      m_adColorMatrix{},
      m_anToneTable{},
      m_nParam2034(0),
      m_SegMgr(),
      m_bSegTableLoaded(0),
      m_bDiskListed(0),
      m_Lens(),
      m_bSsdConfigured(0),
      m_bSkipOrientation(0),
      m_Traits() {}

// Close and the creator release everything else first; only the X-calibration
// buffer, which Open may allocate, is freed here.
COrvCamera::~COrvCamera() {
    // The port binding is not deleted here, since its creator destroys it after Close.
    if (m_pXCalBuf != nullptr) {
        std::free(m_pXCalBuf);
        m_pXCalBuf = nullptr;
    }
}

// The result is a snapshot: changing an identity word or the sensor variant later leaves m_Traits
// as it was until this runs again.
void COrvCamera::ResolveTraits() {
    // The variant comes from the camera file, the other inputs from the enumeration words. Any
    // non-zero m_bNewGen counts as set.
    m_Traits = ResolveCameraTraits({.model = m_nModelCode,
                                    .subModel = m_nSubModel,
                                    .sensorVariant = m_CamFile.nSensorVariant,
                                    .hwRevision = m_nHwRevision,
                                    .firmware = m_nFirmware,
                                    .newGen = m_bNewGen != 0});
}

// Both spans point into this object's arrays without copying them, so a view must not outlive the
// camera, and later writes to those arrays show through it.
CameraView COrvCamera::View() const {
    // The high disk word is widened to 64 bits before the shift, because shifting a 32-bit value
    // by 32 is undefined; high 1 and low 0 give 4294967296 bytes. Without a bound port, the port
    // member is a default-constructed CameraPortParams.
    return CameraView{
        .id = {.modelCode = m_nModelCode,
               .subModel = m_nSubModel,
               .hwRevision = m_nHwRevision,
               .hwVersion = m_nHwVersion,
               .firmware = m_nFirmware,
               .sensorType = m_nSensorType,
               .interfaceType = m_nInterface,
               .memConfig = m_nMemConfig,
               .capabilities = m_nCapabilities,
               .color = m_bColor,
               .newGen = m_bNewGen,
               .hasFlash = m_bHasFlash,
               .noCompression = m_bNoCompression,
               .irigInput = m_bIrigInput,
               .diskSize = uint64_t{m_nDiskSizeHigh} << 32 | m_nDiskSizeLow},
        .traits = m_Traits,
        .file = m_CamFile,
        .fwInfo = std::span<const uint8_t, kFwInfoBytes>(m_FwInfo),
        .sensorRegs = std::span<const uint8_t, kSensorRegBytes>(m_abSensorRegs),
        .darkCols = m_nDarkCols,
        .darkRows = m_nDarkRows,
        .memSize = m_nMemSize,
        .expPhaseOfs = {m_anExpPhaseOfs[0], m_anExpPhaseOfs[1], m_anExpPhaseOfs[2], m_anExpPhaseOfs[3]},
        .noRateTables = m_bNoRateTables,
        .pcxSpeedLimit = m_nPcxSpeedLimit,
        .port =
            m_pPort != nullptr ? CameraPortParams{.context = m_pPort, .get = ReadPortParameter} : CameraPortParams{},
    };
}

// The leading :: selects the free function; the bare name would find this member, which takes no
// arguments. The view is built afresh on each call, so the size follows the members' current
// values.
uint32_t COrvCamera::ComputeSensorFrameSize() const { return ::ComputeSensorFrameSize(View()); }
