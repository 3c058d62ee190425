// Acquisition-step programs of the recorder cameras: the program converted for
// the camera, sent with the port's step command, and the camera's program read
// back into the caller's record. The conversions are camera/step_program.*.
#include "camera/step_program.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"

namespace {

// Firmware up to this version takes the old block of 44-byte steps.
constexpr uint32_t kOldStepsLastFirmware = 150;

}  // namespace

QV_ERROR COrvCamera::ConfigureAcquisitionSteps(uint32_t flags, _ACQSTEP_CFG* program) {
    const CameraView cam = View();
    if (!cam.RunsRecorderDisk()) return QV_ERR_NOT_SUPPORTED;
    if (program == nullptr) return QV_ERR_BAD_PARAMETER;
    if (flags == 0) {
        *program = DefaultStepProgram(cam);
        return QV_ERR_NONE;
    }
    _PROGSTEPS_DATA block{};
    _PROGSTEPS_DATA_V1 oldBlock{};
    const bool oldForm = cam.id.firmware <= kOldStepsLastFirmware;
    block.nMagic = kStepsMagic;
    oldBlock.nMagic = kStepsMagicV1;
    block.nFlags = oldBlock.nFlags = StepRequestBits(flags);
    if ((flags & kStepFlagsConvert) != 0) {
        // Both forms hold kMaxProgramSteps steps; a longer program cannot be sent whole.
        if (program->nSteps > kMaxProgramSteps) return QV_ERR_BAD_PARAMETER;
        block.nFlags |= (program->nSteps << kStepsCountShift) & kStepsCountMask;
        for (uint32_t i = 0; i < program->nSteps; ++i)
            if (!EncodeStep(cam, program->aSteps[i], block.aSteps[i])) return QV_ERR_BAD_PARAMETER;
        if (oldForm) NewStepsToOldSteps(&oldBlock, &block);
    }
    bool sent = false;
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        sent = m_pPort->ConfigureSteps(oldForm ? static_cast<void*>(&oldBlock) : static_cast<void*>(&block)) == 0;
    }
    // The block holds the camera's answer, or what was sent with whatever part
    // of the answer arrived: the caller gets it either way.
    if ((flags & kStepFlagReadBack) != 0) {
        if (oldForm) OldStepsToNewSteps(&block, &oldBlock);
        ConvertStepStruct(&block, program);
    }
    return sent ? QV_ERR_NONE : QV_ERR_FAILED;
}

int COrvCamera::ConvertStepStruct(const _PROGSTEPS_DATA* block, _ACQSTEP_CFG* program) const {
    if (block == nullptr || program == nullptr) return 0;
    DecodeSteps(View(), *block, *program);
    return 0;
}
