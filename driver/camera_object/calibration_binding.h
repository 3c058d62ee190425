// The camera object lent to the calibration procedures: its words as the
// CalibrationCamera they read and write, and its operations as the
// CalibrationServices they ask for. The camera's members make one for each
// operation; it lives no longer than the call.
#pragma once

#include "calibration/calibration_services.h"
#include "driver/camera_object/orv_camera.h"

// Tests only: with this variable set to a non-empty value other than "0",
// every calibration pause lasts 1 ms instead of its own time. The product
// never sets it.
inline constexpr char kShortPausesVariable[] = "QV_TEST_SHORT_PAUSES";

class CalibrationBinding final : public CalibrationServices {
public:
    explicit CalibrationBinding(COrvCamera& camera);
    CalibrationBinding(const CalibrationBinding&) = delete;
    CalibrationBinding& operator=(const CalibrationBinding&) = delete;

    CalibrationCamera& Camera() { return m_cam; }

    QV_ERROR WriteSettings() override;
    QV_ERROR SetParameter(QV_PARAM id, uint32_t value) override;
    QV_ERROR Record(uint32_t frames) override;
    QV_ERROR Wait(uint32_t timeoutMs) override;
    QV_ERROR ReadFrame(CalibrationReadOut readOut, int64_t addressOrIndex, void* buffer, uint32_t bufferBytes,
                       int32_t pairIndex, int32_t frameIndex) override;
    uint32_t ReadBufferBytes(CalibrationReadOut readOut, const _CAMERA_FILE& file) override;
    QV_ERROR GetAddressList(uint32_t frames, uint64_t* out) override;
    QV_ERROR OpenGrab(uint32_t frames) override;
    QV_ERROR CloseGrab() override;
    QV_ERROR EnableRawMode(uint32_t mode) override;
    QV_ERROR EraseMemory() override;
    void WriteClockSpeedRegisters(const _CAMERA_SETTINGS& settings) override;
    void SetBackgroundGainValue(uint32_t gain) override;
    int FindJ6ShutterLinePos(int width, int rows, int* lines) override;
    void SetOriginalROIForCalibration() override;
    bool AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) override;
    bool WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data) override;
    void Pause(uint32_t ms) override;
    bool AbortRequested() override;
    void StartProgress(uint32_t total) override;
    void Progress() override;
    void Notice(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) override;
    void Debug(const char* line) override;

private:
    COrvCamera& m_camera;
    CalibrationCamera m_cam;
};

// The pause a calibration step makes: its own, or 1 ms under the test setting.
uint32_t CalibrationPauseMs(uint32_t ms);
