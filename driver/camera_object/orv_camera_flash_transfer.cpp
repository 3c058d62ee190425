// The CamCfg file to and from the camera's flash: the camera lends the
// transfer (calibration/flash_transfer.*) its port's flash, the record
// directory of the oldest families, its progress callback and its abort
// request. The transfer runs on the caller's thread and takes no lock of its
// own; each port call takes what the port layer takes.
#include "calibration/flash_transfer.h"
#include "driver/camera_object/flash_records.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "platform/os_clock.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kOpenAnyLength = 0xFFFFFFFF;

}  // namespace

QV_ERROR COrvCamera::CopyFileToFlash(QvProgressCallback callback, void* context) {
    return TransferCalibration(true, callback, context);
}

QV_ERROR COrvCamera::CopyFileFromFlash(QvProgressCallback callback, void* context) {
    return TransferCalibration(false, callback, context);
}

QV_ERROR COrvCamera::TransferCalibration(bool toFlash, QvProgressCallback callback, void* context) {
    // What the transfer asks of this camera.
    class Port final : public CalibrationFlashPort {
    public:
        explicit Port(COrvCamera& cam) : cam_(cam) {}

        bool OpenImage(uint32_t mode, uint32_t& length) override {
            return cam_.m_pPort->OpenFlashMemory(mode, &length, kOpenAnyLength, 0) == PO_ERR_NONE;
        }
        bool WriteImageBlock(uint32_t where, uint32_t bytes, const uint8_t* data) override {
            return cam_.m_pPort->WriteFlashMemoryBlocks(where, bytes, const_cast<uint8_t*>(data)) == PO_ERR_NONE;
        }
        bool ReadImageBlock(uint32_t where, uint32_t bytes, uint8_t* data) override {
            const int32_t r = cam_.m_pPort->ReadFlashMemoryBlocks(where, bytes, data);
            return r == PO_ERR_NONE || r == PO_ERR_FLASH_BLOCK_WARNING;  // a warning still delivers the block
        }
        bool OpenDirectory() override { return cam_.OpenFlashMemory() == 1; }
        bool ReadDirectoryBlock(uint32_t address, uint8_t* block) override {
            return cam_.ReadOldFlashBlock(address, block);
        }
        bool WriteDirectoryBlock(uint32_t address, const uint8_t* block) override {
            return cam_.WriteOldFlashBlock(address, block);
        }
        // The record chain's own rule: the calibration record is the first
        // record, or there is none yet; it changes its size only when no
        // record follows it, and it stays within the flash.
        bool CalibrationRecordFits(uint32_t blocks) override {
            uint32_t address = 0;
            return cam_.PlaceOldFlashRecord(flash::kTypeCalibration, 0, blocks, address) == QV_ERR_NONE &&
                   address == flash::kFirstRecord;
        }
        void CloseFlash() override { cam_.m_pPort->CloseFlashMemory(); }
        void StartProgress(uint32_t total) override {
            cam_.m_Callbacks.m_nProgressCur = 1;
            cam_.m_Callbacks.m_nProgressTotal = total;
        }
        void Progress() override { cam_.CallbackProgress(); }
        bool AbortRequested() override { return cam_.m_Callbacks.m_bAbortOp.load() != 0; }
        void Pause(uint32_t ms) override { OS_Sleep(ms); }
        void Debug(const std::string& line) override { CXTrace::OutDebug("%s", line.c_str()); }

    private:
        COrvCamera& cam_;
    };

    m_Callbacks.m_pfnProgress = callback;
    m_Callbacks.m_pProgressCtx = context;
    m_Callbacks.m_bAbortOp = 0;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    const CalibrationFlashCamera camera{
        .form = m_Sensor.m_Traits.calFlash,
        .serial = m_Id.m_nSerialNo,
        .sensorType = m_Id.m_nSensorType,
        .capabilities = m_Id.m_nCapabilities,
        .firmware = m_Id.m_nFirmware,
        .processingLevel = m_Sensor.m_nCamProcLevel,
        .newGen = m_Id.m_bNewGen != 0,
        .calibFmt2 = m_Sensor.m_bCalibFmt2 != 0,
        .hasFlash = m_Id.m_bHasFlash != 0,
    };
    Port port(*this);
    return toFlash ? CopyCalibrationToFlash(camera, port) : CopyCalibrationFromFlash(camera, port);
}
