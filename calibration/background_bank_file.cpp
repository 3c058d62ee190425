/*
 * Checks that the selected background bank is complete, then hands pointers to its frames to the
 * calibration file writer, so nothing is written unless each slot holds the bytes the writer will
 * take.
 */
#include "calibration/background_bank_file.h"

#include <array>

#include "QvCalibrationFiles.h"

QV_ERROR SaveBackgroundBank(const CalibrationCamera& cam) {
    const CalibrationBanks& banks = cam.banks;
    const uint32_t frames = banks.backgrounds;
    if (frames == 0) return QV_ERR_NONE;
    if (frames > kCalSlots) return QV_ERR_FAILED;
    const bool bank2 = cam.calBank2 != 0;
    auto& bank = bank2 ? cam.cal.m_apBkgBuf2 : cam.cal.m_apBkgBuf;
    const uint32_t bytes = bank2 ? banks.frameBytes / 2 : banks.frameBytes;
    const uint32_t* sizes = banks.slotBytes ? banks.slotBytes->data() : nullptr;
    // The writer reads each frame's stored bytes from its slot: a slot that
    // holds fewer would be read past its end.
    std::array<void*, kCalSlots> buffers{};
    for (uint32_t i = 0; i < frames; ++i) {
        // A slot's own size takes precedence over the common one; without a size table, a
        // frameBytes of 2000 asks 1000 bytes of each second-bank slot.
        const size_t stored = sizes != nullptr ? sizes[i] : bytes;
        if (bank[i].Empty() || bank[i].Bytes() < stored) return QV_ERR_FAILED;
        buffers[i] = bank[i].Data();
    }
    const int written =
        WriteCamCfgFile(cam.id.serialNo, cam.id.modelCode, cam.Colour() ? 1 : 0, bank2 ? DIR_BKG2 : DIR_BKG,
                        buffers.data(), frames, bytes, banks.pixelDepth, sizes);
    return written != 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}
